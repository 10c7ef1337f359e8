#include "engine/link/dsp_nav_doubt.h"

#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_reports.h"

namespace {
constexpr uint32_t kSecondsPerSubframe = 6;
constexpr uint32_t kCountsPerWeek = kSecondsPerWeek / kSecondsPerSubframe;
constexpr uint32_t kIodWord[kDspNavDoubtSubframes] = {7, 2, 9};  // words 8, 3 and 10
constexpr uint32_t kDataMask = 0xFFFFFFu;
constexpr uint32_t kFirstDataWord = 2;  // word 3

uint32_t WordAt(const uint8_t* p, uint32_t i) { return Dsp_Get_U32(p + kDspNavWordsAt + 4 * i); }

// The values of `a` (count na) also in `b` (count nb), into out; returns how many.
uint8_t Common(const uint32_t* a, uint8_t na, const uint32_t* b, uint8_t nb, uint32_t* out) {
  uint8_t n = 0;
  for (uint8_t i = 0; i < na; ++i)
    for (uint8_t k = 0; k < nb; ++k)
      if (a[i] == b[k]) {
        out[n++] = a[i];
        break;
      }
  return n;
}
}  // namespace

const DspNavKeptFrame* Dsp_Nav_Kept_Frame(const DspNavDoubts* doubts, uint32_t sv, uint32_t subframe, uint32_t count) {
  if (doubts == nullptr || sv < 1 || sv > static_cast<uint32_t>(kNumSv) || subframe < 1 ||
      subframe > kDspNavDoubtSubframes || count >= kCountsPerWeek)
    return nullptr;
  const DspNavKeptFrame& k = doubts->kept[sv - 1][subframe - 1];
  if (k.used == 0) return nullptr;
  const uint32_t apart = (count + kCountsPerWeek - k.count) % kCountsPerWeek;
  if (apart == 0 || apart > kDspNavDoubtMostCounts) return nullptr;
  if (subframe == 1 && count < k.count) return nullptr;  // the week turned between them
  return &k;
}

void Dsp_Keep_Nav_Frame(DspNavDoubts* doubts, const DspNavKeptFrame& frame) {
  if (frame.used == 0) return;
  const uint32_t words[2] = {WordAt(frame.start, 0), WordAt(frame.start, 1)};
  const uint32_t sv = frame.start[kDspNavWordSvAt];
  const uint32_t id = Nav_Get_Subframe_ID(words);
  if (sv < 1 || sv > static_cast<uint32_t>(kNumSv) || id < 1 || id > kDspNavDoubtSubframes) return;
  doubts->kept[sv - 1][id - 1] = frame;
}

int Dsp_Settle_Nav_Doubts(DspNavDoubts* doubts, uint8_t plain[kDspNavWordPayload], const DspNavWordDoubt& doubt) {
  uint32_t words[kDspNavWordCount];
  for (uint32_t i = 0; i < kDspNavWordCount; ++i) words[i] = WordAt(plain, i);
  const uint32_t sv = plain[kDspNavWordSvAt];
  const uint32_t id = Nav_Get_Subframe_ID(words);
  uint16_t mask = Dsp_Get_U16(plain + kDspNavWordMaskAt);
  if (sv < 1 || sv > static_cast<uint32_t>(kNumSv) || id < 1 || id > kDspNavDoubtSubframes) return 0;
  const uint32_t iod_at = kIodWord[id - 1];
  const uint32_t count = Nav_Get_HOW_TOW(words) / kSecondsPerSubframe;
  DspNavDoubtEntry& e = doubts->entries[sv - 1][id - 1];
  if ((mask >> iod_at) & 1u) {
    // Without its IOD word nothing ties this reception to another here; its readings are kept for
    // the navigation message, which files the subframe only under the issue around it.
    e = DspNavDoubtEntry{};
    e.used = 1;
    e.iod_in_doubt = 1;
    e.tow_count = count;
    e.doubt = doubt;
    return 0;
  }
  const uint32_t iod_word = words[iod_at] & kDataMask;
  const uint32_t apart = (count + kCountsPerWeek - e.tow_count) % kCountsPerWeek;
  const bool same =
      e.used != 0 && e.iod_in_doubt == 0 && e.iod_word == iod_word && apart > 0 && apart <= kDspNavDoubtMostCounts;
  DspNavDoubtEntry next{};
  next.used = 1;
  next.iod_word = iod_word;
  next.tow_count = count;
  next.doubt.reading_count = doubt.reading_count;
  std::memcpy(next.doubt.readings, doubt.readings, sizeof next.doubt.readings);
  int settled = 0;
  for (uint32_t w = kFirstDataWord; w < kDspNavWordCount; ++w) {
    if (((mask >> w) & 1u) == 0 || doubt.count[w] == 0) continue;
    uint32_t common[kDspNavDoubtValues];
    uint8_t n = 0;
    if (same && e.doubt.count[w] != 0)
      n = Common(doubt.values[w], doubt.count[w], e.doubt.values[w], e.doubt.count[w], common);
    if (n == 1) {
      Dsp_Put_U32(plain + kDspNavWordsAt + 4 * w, common[0]);
      mask = static_cast<uint16_t>(mask & ~(1u << w));
      ++settled;
      continue;
    }
    // Still in doubt: the values both receptions allow, or this one's alone when they share none
    // (the subframe's data changed under its IOD word, and the older values are of no use).
    const uint32_t* keep = n > 0 ? common : doubt.values[w];
    next.doubt.count[w] = n > 0 ? n : doubt.count[w];
    for (uint8_t k = 0; k < next.doubt.count[w]; ++k) next.doubt.values[w][k] = keep[k];
  }
  e = next;
  Dsp_Put_U16(plain + kDspNavWordMaskAt, mask);
  return settled;
}
