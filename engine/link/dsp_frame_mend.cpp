#include "engine/link/dsp_frame_mend.h"

#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/base/nav_records.h"
#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_reports.h"
#include "engine/navmsg/word_parity.h"

namespace {
constexpr uint32_t kSpareOffset = 4;   // two spare bytes
constexpr uint32_t kPreambleByte = 0;  // a field's bits 23-16 (the baseband's word order: 23-16, 31-24, 7-0, 15-8)
constexpr uint32_t kTopByte = 1;       // its bits 31-24
constexpr uint32_t kPreamble = 0x8B;   // bits 23-16 of the telemetry word
constexpr uint32_t kHowWord = 1;       // index of the HOW
constexpr uint32_t kLastWord = kDspNavWordCount - 1;
constexpr uint32_t kD29D30 = 0x3;       // low two parity bits: D29, D30
constexpr uint32_t kMaxSubframeId = 5;  // subframes of a frame
constexpr uint32_t kSecondsPerSubframe = 6;
constexpr uint32_t kCountsPerWeek = kSecondsPerWeek / kSecondsPerSubframe;  // TOW counts in a week

constexpr uint32_t kClockWord = 2;  // subframe 1's word 3: week, code on L2, URA, health, IODC
constexpr uint32_t kL2CodeShift = 12;
constexpr uint32_t kL2CodeMask = 0x3;
constexpr uint32_t kL2CodeReserved = 0;

uint32_t Word(const uint8_t* p, uint32_t i) { return Dsp_Get_U32(p + kDspNavWordsAt + 4 * i); }
}  // namespace

uint8_t Dsp_Lost_Byte(const uint8_t head[6], const uint8_t* arrived, uint32_t n) {
  uint8_t x = static_cast<uint8_t>(head[2] ^ head[3] ^ head[4] ^ head[5]);
  for (uint32_t i = 0; i < n; ++i) x = static_cast<uint8_t>(x ^ arrived[i]);
  return x;
}

void Dsp_Short_Candidate(const uint8_t* arrived, uint32_t n, uint8_t lost, uint32_t at, uint8_t* out) {
  if (at >= n) {
    std::memcpy(out, arrived, n);
    return;
  }
  std::memcpy(out, arrived, at);
  out[at] = lost;
  std::memcpy(out + at + 1, arrived + at, n - 1 - at);
}

namespace {
// The report's rules where its bytes are known; the code-on-L2 rule only when asked (it tells a
// reading from another; a report that came whole is not refused by it).
int Holds(const uint8_t payload[kDspNavWordPayload], const uint8_t known[kDspNavWordPayload], bool l2_rule) {
  const uint8_t* p = payload;
  const auto has = [known](uint32_t at) { return known == nullptr || known[at] != 0; };
  const auto has_all = [&has](uint32_t at, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i)
      if (!has(at + i)) return false;
    return true;
  };
  if (has(0) && p[0] >= kDspChannels) return 0;
  if ((has(kDspNavWordMaskAt) && p[kDspNavWordMaskAt] != 0) ||
      (has(kDspNavWordMaskAt + 1) && p[kDspNavWordMaskAt + 1] != 0))
    return 0;
  if (has(kDspNavWordSvAt) && (p[kDspNavWordSvAt] < 1 || p[kDspNavWordSvAt] > kNumSv)) return 0;
  if ((has(kSpareOffset) && p[kSpareOffset] != 0) || (has(kSpareOffset + 1) && p[kSpareOffset + 1] != 0)) return 0;
  uint32_t words[kDspNavWordCount];
  bool whole[kDspNavWordCount];
  for (uint32_t i = 0; i < kDspNavWordCount; ++i) {
    const uint32_t at = kDspNavWordsAt + 4 * i;
    if (has(at + kTopByte) && p[at + kTopByte] != 0) return 0;
    whole[i] = has_all(at, 4);
    words[i] = whole[i] ? Word(p, i) : 0;
  }
  if (has(kDspNavWordsAt + kPreambleByte) && p[kDspNavWordsAt + kPreambleByte] != kPreamble) return 0;
  if (whole[kHowWord]) {
    // The HOW's TOW count is that of the next subframe's start, and a frame of five subframes
    // starts on a count that is a multiple of five: the count tells the subframe's ID.
    const uint32_t id = Nav_Get_Subframe_ID(words);
    const uint32_t count = Nav_Get_HOW_TOW(words) / kSecondsPerSubframe;
    if (count >= kCountsPerWeek || id != (count + kMaxSubframeId - 1) % kMaxSubframeId + 1) return 0;
    // Subframe 1's code-on-L2 field (word 3, bits 13-12) is never the reserved 00.
    if (l2_rule && id == 1 && whole[kClockWord] &&
        ((words[kClockWord] >> kL2CodeShift) & kL2CodeMask) == kL2CodeReserved)
      return 0;
  }
  // The previous subframe's word 10 ends with D29 = D30 = 0; the chain is followed as far as the
  // words are whole.
  uint32_t d29 = 0, d30 = 0;
  for (uint32_t i = 0; i < kDspNavWordCount && whole[i]; ++i) {
    const uint32_t parity = Nav_Calc_Parity(d29, d30, words[i]);
    if ((i == kHowWord || i == kLastWord) && (parity & kD29D30) != 0) return 0;
    d29 = (parity >> 1) & 1u;
    d30 = parity & 1u;
  }
  return 1;
}

}  // namespace

int Dsp_Nav_Word_Reading_Holds(const uint8_t payload[kDspNavWordPayload], const uint8_t known[kDspNavWordPayload]) {
  return Holds(payload, known, true);
}

int Dsp_Nav_Word_Report_Sound(const uint8_t payload[kDspNavWordPayload]) {
  uint8_t known[kDspNavWordPayload];
  std::memset(known, 1, sizeof known);
  const uint16_t mask = static_cast<uint16_t>(payload[kDspNavWordMaskAt] | (payload[kDspNavWordMaskAt + 1] << 8));
  known[kDspNavWordMaskAt] = known[kDspNavWordMaskAt + 1] = 0;
  for (uint32_t i = 0; i < kDspNavWordCount; ++i)
    if (((mask >> i) & 1u) != 0) std::memset(known + kDspNavWordsAt + 4 * i, 0, 4);
  return Holds(payload, known, false);
}

int Dsp_Nav_Word_Report_Holds(const uint8_t payload[kDspNavWordPayload]) {
  return Dsp_Nav_Word_Reading_Holds(payload, nullptr);
}

uint32_t Dsp_Nav_Word_Count(const uint8_t payload[kDspNavWordPayload]) {
  uint32_t words[kDspNavWordCount];
  for (uint32_t i = 0; i < kDspNavWordCount; ++i) words[i] = Word(payload, i);
  return Nav_Get_HOW_TOW(words) / kSecondsPerSubframe;
}

int Dsp_Mend_Nav_Word_Frame(const uint8_t head[6], const uint8_t* arrived, uint8_t out[kDspNavWordPayload],
                            uint8_t* check, const uint32_t* count) {
  const uint16_t id = static_cast<uint16_t>(head[4] | (head[5] << 8));
  const uint32_t len = static_cast<uint32_t>(head[2] | (head[3] << 8));
  if (head[0] != kDspMark0 || head[1] != kDspMark1 || id != kDspIdBase + kDspNavWordChannel ||
      len != kDspNavWordPayload + kDspFrameOverhead) {
    return 0;
  }
  const uint8_t lost = Dsp_Lost_Byte(head, arrived, kDspNavWordPayload);
  uint8_t found[kDspNavWordPayload];
  int places = 0;
  bool check_lost = false;
  // The lost byte at each place of the payload, then the check byte itself lost (the payload
  // whole as it arrived): a report the latter makes whole is not taken, since nothing vouches for
  // it, but it makes a mend elsewhere doubtful.
  for (uint32_t at = 0; at <= kDspNavWordPayload; ++at) {
    uint8_t candidate[kDspNavWordPayload];
    Dsp_Short_Candidate(arrived, kDspNavWordPayload, lost, at, candidate);
    uint8_t plain[kDspNavWordPayload];
    std::memcpy(plain, candidate, sizeof plain);
    Dsp_Descramble(plain, kDspNavWordPayload);
    if (Dsp_Nav_Word_Report_Holds(plain) == 0) continue;
    if (count != nullptr && Dsp_Nav_Word_Count(plain) != *count) continue;
    // Two places that give the same bytes (the lost byte inside a run of equal ones) are one mend.
    if (places > 0 && std::memcmp(found, candidate, sizeof found) == 0) continue;
    if (++places > 1) return 0;
    std::memcpy(found, candidate, sizeof found);
    check_lost = at == kDspNavWordPayload;
  }
  if (places != 1 || check_lost) return 0;
  *check = arrived[kDspNavWordPayload - 1];  // read before out, which may be the same buffer, is written
  std::memcpy(out, found, sizeof found);
  return 1;
}
