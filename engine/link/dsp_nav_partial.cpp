#include "engine/link/dsp_nav_partial.h"

#include <cstring>

#include "engine/link/dsp_packet.h"
#include "engine/link/dsp_reports.h"

namespace {
constexpr uint32_t kPlaces = kDspNavWordPayload + 1;  // the payload, then the check byte
constexpr uint32_t kCheckPlace = kDspNavWordPayload;
constexpr uint32_t kHeadBytes = kDspNavWordsAt;    // channel, word mask, SV, two spare bytes
constexpr uint32_t kUnits = 1 + kDspNavWordCount;  // the head, then each word
constexpr uint16_t kTelemetryAndHow = 0x3;         // mask bits of words 1 and 2
constexpr uint16_t kDataWords = 0x3FC;             // mask bits of words 3-10

uint32_t First(uint32_t unit) { return unit == 0 ? 0 : kHeadBytes + 4 * (unit - 1); }
uint32_t Size(uint32_t unit) { return unit == 0 ? kHeadBytes : 4; }

// What the readings that hold agree on, unit by unit.
struct Agreement {
  uint8_t bytes[kDspNavWordPayload] = {};
  uint8_t state[kUnits] = {};  // 0 no reading yet, 1 all readings give these bytes, 2 in doubt
  int readings = 0;
  bool check_lost = false;              // a reading that holds lost the check byte: nothing vouches for its payload
  DspNavWordDoubt doubt = {};           // each word's values over the readings (unit w + 1 is word w)
  bool unknown[kDspNavWordCount] = {};  // a word with an unknown byte or too many values
  bool readings_lost = false;           // a reading with an unknown byte, or too many to keep side by side
  uint8_t channel = 0;                  // the channel byte of the readings
  bool channels_differ = false;         // readings that give other channels
};

// Notes a reading's words 3-10 among the distinct readings kept side by side.
void NoteReading(Agreement* a, const uint8_t* plain) {
  uint32_t words[kDspNavDataWords];
  for (uint32_t k = 0; k < kDspNavDataWords; ++k) words[k] = Dsp_Get_U32(plain + First(k + 3));
  uint8_t& n = a->doubt.reading_count;
  for (uint8_t r = 0; r < n; ++r)
    if (std::memcmp(a->doubt.readings[r], words, sizeof words) == 0) return;
  if (n == kDspNavDoubtReadings) {
    a->readings_lost = true;
    return;
  }
  std::memcpy(a->doubt.readings[n++], words, sizeof words);
}

// Notes a value of word w among its readings' values.
void NoteValue(Agreement* a, uint32_t w, uint32_t value) {
  uint8_t& n = a->doubt.count[w];
  for (uint8_t k = 0; k < n; ++k)
    if (a->doubt.values[w][k] == value) return;
  if (n == kDspNavDoubtValues) {
    a->unknown[w] = true;
    return;
  }
  a->doubt.values[w][n++] = value;
}

void Agree(Agreement* a, const uint8_t* plain, const uint8_t* known) {
  if (a->readings == 0) a->channel = plain[0];
  a->channels_differ = a->channels_differ || plain[0] != a->channel;
  ++a->readings;
  bool all_whole = true;
  for (uint32_t u = 0; u < kUnits; ++u) {
    const uint32_t at = First(u), n = Size(u);
    bool whole = true;
    for (uint32_t i = 0; i < n; ++i) whole = whole && known[at + i] != 0;
    all_whole = all_whole && whole;
    if (u > 0) {
      if (whole) {
        NoteValue(a, u - 1, Dsp_Get_U32(plain + at));
      } else {
        a->unknown[u - 1] = true;
      }
    }
    if (!whole) {
      a->state[u] = 2;
    } else if (a->state[u] == 0) {
      std::memcpy(a->bytes + at, plain + at, n);
      a->state[u] = 1;
    } else if (a->state[u] == 1 && std::memcmp(a->bytes + at, plain + at, n) != 0) {
      a->state[u] = 2;
    }
  }
  if (all_whole) {
    NoteReading(a, plain);
  } else {
    a->readings_lost = true;
  }
}

// Whether a whole reading (descrambled) of a reception can be what the kept reception `k` was sent
// as: words 3-10 of the reading under k's own bytes before them, scrambled, and their check byte,
// of which what came of k is all but k.lost bytes.
bool AlsoReadingOf(const DspNavKeptFrame& k, const uint8_t* plain) {
  uint8_t sent[kPlaces];
  std::memcpy(sent, k.start, kDspNavKeptStart);
  std::memcpy(sent + kDspNavKeptStart, plain + kDspNavKeptStart, kDspNavWordPayload - kDspNavKeptStart);
  Dsp_Scramble(sent, kDspNavWordPayload);
  sent[kCheckPlace] = Dsp_Lost_Byte(k.head, sent, kDspNavWordPayload);
  const uint32_t came = kPlaces - k.lost;
  uint32_t j = 0;
  for (uint32_t i = 0; i < kPlaces && j < came; ++i)
    if (sent[i] == k.arrived[j]) ++j;
  return j == came;
}

// What one reading must be besides holding: of the burst's TOW count, of the SV its channel
// tracked, and a reading of the kept reception too (each when given).
struct Filter {
  const uint32_t* count;
  const DspNavKeptFrame* kept;
  const DspNavChannelSv* tracked;
};

bool Passes(const Filter& f, const uint8_t* plain) {
  if (f.count != nullptr && Dsp_Nav_Word_Count(plain) != *f.count) return false;
  if (f.tracked != nullptr && (plain[0] != f.tracked->channel || plain[kDspNavWordSvAt] != f.tracked->sv)) return false;
  return f.kept == nullptr || AlsoReadingOf(*f.kept, plain);
}

// One way the lost bytes can lie (lost_at: their places, ascending): the bytes that arrived in the
// other places, descrambled; a single lost payload byte is known from the check byte.
void Try(const uint8_t head[6], const uint8_t* arrived, uint32_t lost, const uint32_t lost_at[2], const Filter& f,
         Agreement* a) {
  uint8_t plain[kPlaces];
  uint8_t known[kPlaces];
  uint32_t k = 0, l = 0;
  for (uint32_t at = 0; at < kPlaces; ++at) {
    if (l < lost && lost_at[l] == at) {
      ++l;
      plain[at] = 0;
      known[at] = 0;
    } else {
      plain[at] = arrived[k++];
      known[at] = 1;
    }
  }
  if (lost == 1 && lost_at[0] != kCheckPlace) {
    plain[lost_at[0]] = Dsp_Lost_Byte(head, arrived, kPlaces - lost);
    known[lost_at[0]] = 1;
  }
  Dsp_Descramble(plain, kDspNavWordPayload);
  if (Dsp_Nav_Word_Reading_Holds(plain, known) == 0) return;
  if (lost == 1) {
    // One lost byte: the check byte told it, and the reading is whole.
    if (!Passes(f, plain)) return;
    Agree(a, plain, known);
    return;
  }
  // Two lost: the check byte tells their XOR (unless it is one of them), so each value of the
  // first makes one whole reading. Every whole reading is held to the rules in full; those that
  // hold are the ways the report can have been sent.
  const bool check_lost = lost_at[1] == kCheckPlace;
  const uint8_t both = check_lost ? 0 : Dsp_Lost_Byte(head, arrived, kPlaces - lost);
  uint8_t all[kDspNavWordPayload];
  std::memset(all, 1, sizeof all);
  for (uint32_t v = 0; v <= 0xFF; ++v) {
    uint8_t first = static_cast<uint8_t>(v);
    uint8_t second = static_cast<uint8_t>(both ^ v);
    Dsp_Descramble(&first, 1);
    Dsp_Descramble(&second, 1);
    plain[lost_at[0]] = first;
    if (!check_lost) plain[lost_at[1]] = second;
    if (Dsp_Nav_Word_Report_Holds(plain) == 0 || !Passes(f, plain)) continue;
    a->check_lost = a->check_lost || check_lost;
    Agree(a, plain, all);
  }
}

// Every way the lost bytes can lie, each reading that holds and passes the filter into a.
void ReadAll(const uint8_t head[6], const uint8_t* arrived, uint32_t lost, const Filter& f, Agreement* a) {
  uint32_t lost_at[2] = {};
  for (lost_at[0] = 0; lost_at[0] < kPlaces; ++lost_at[0]) {
    if (lost == 1) {
      Try(head, arrived, lost, lost_at, f, a);
      continue;
    }
    for (lost_at[1] = lost_at[0] + 1; lost_at[1] < kPlaces; ++lost_at[1]) Try(head, arrived, lost, lost_at, f, a);
  }
}

// The units the readings of a give alike, as a mask of words (bit w - 1: word w in doubt); the
// head's state apart.
uint16_t InDoubt(const Agreement& a) {
  uint16_t mask = 0;
  for (uint32_t w = 1; w <= kDspNavWordCount; ++w)
    if (a.state[w] != 1) mask = static_cast<uint16_t>(mask | (1u << (w - 1)));
  return mask;
}
}  // namespace

int Dsp_Read_Nav_Word_Frame_In_Part(const uint8_t head[6], const uint8_t* arrived, uint32_t lost,
                                    uint8_t out[kDspNavWordPayload], DspNavWordDoubt* doubt, const uint32_t* count,
                                    const DspNavDoubts* doubts, DspNavKeptFrame* keep, const DspNavChannelSv* tracked) {
  const uint16_t id = static_cast<uint16_t>(head[4] | (head[5] << 8));
  const uint32_t len = static_cast<uint32_t>(head[2] | (head[3] << 8));
  if (head[0] != kDspMark0 || head[1] != kDspMark1 || id != kDspIdBase + kDspNavWordChannel ||
      len != kDspNavWordPayload + kDspFrameOverhead || lost < 1 || lost > kDspNavWordMostLost) {
    return 0;
  }
  Agreement a;
  ReadAll(head, arrived, lost, Filter{count, nullptr, nullptr}, &a);
  // A head in doubt (its SV byte lost, and another byte whose value the check byte ties to it):
  // the readings of the SV the channel tracked, when every reading gives that channel.
  const DspNavChannelSv* own = nullptr;
  if (a.readings > 0 && a.state[0] != 1 && tracked != nullptr && !a.channels_differ && a.channel == tracked->channel) {
    Agreement of_sv;
    ReadAll(head, arrived, lost, Filter{count, nullptr, tracked}, &of_sv);
    if (of_sv.readings > 0) {
      a = of_sv;
      own = tracked;
    }
  }
  if (a.readings == 0 || a.state[0] != 1) return 0;
  uint16_t mask = InDoubt(a);
  if ((mask & kTelemetryAndHow) != 0) return 0;
  // Words 3-10 in doubt: the readings that are readings of the SV's kept reception of the
  // subframe too, when there are any (none: the words changed since, and this one stands alone).
  bool vouched = false;
  if ((mask & kDataWords) != 0) {
    const uint32_t words[2] = {Dsp_Get_U32(a.bytes + First(1)), Dsp_Get_U32(a.bytes + First(2))};
    const uint32_t now = Dsp_Nav_Word_Count(a.bytes);
    const DspNavKeptFrame* other =
        Dsp_Nav_Kept_Frame(doubts, a.bytes[kDspNavWordSvAt], Nav_Get_Subframe_ID(words), now);
    if (other != nullptr) {
      Agreement both;
      ReadAll(head, arrived, lost, Filter{count, other, own}, &both);
      if (both.readings > 0) {
        a = both;
        mask = InDoubt(a);
        vouched = true;
      }
    }
    if (keep != nullptr && (mask & kDataWords) != 0) {
      *keep = DspNavKeptFrame{};
      keep->used = 1;
      keep->lost = static_cast<uint8_t>(lost);
      keep->count = now;
      std::memcpy(keep->head, head, sizeof keep->head);
      std::memcpy(keep->arrived, arrived, kPlaces - lost);
      std::memcpy(keep->start, a.bytes, sizeof keep->start);
    }
  }
  for (uint32_t w = 1; w <= kDspNavWordCount; ++w)
    if ((mask >> (w - 1)) & 1u) std::memset(a.bytes + First(w), 0, Size(w));
  // A frame one byte short that reads whole is the full mend's to judge, as is one whose check
  // byte may be lost, unless another reception vouches for its words; a report without any data
  // word is of no use.
  if (mask == 0 && (lost == 1 || a.check_lost) && !vouched) return 0;
  if ((mask & kDataWords) == kDataWords) return 0;
  if (doubt != nullptr) {
    *doubt = DspNavWordDoubt{};
    for (uint32_t w = 0; w < kDspNavWordCount; ++w) {
      if (((mask >> w) & 1u) == 0 || a.unknown[w]) continue;
      doubt->count[w] = a.doubt.count[w];
      for (uint8_t k = 0; k < a.doubt.count[w]; ++k) doubt->values[w][k] = a.doubt.values[w][k];
    }
    if (!a.readings_lost && mask != 0) {
      doubt->reading_count = a.doubt.reading_count;
      std::memcpy(doubt->readings, a.doubt.readings, sizeof doubt->readings);
    }
  }
  a.bytes[kDspNavWordMaskAt] = static_cast<uint8_t>(mask);
  a.bytes[kDspNavWordMaskAt + 1] = static_cast<uint8_t>(mask >> 8);
  Dsp_Scramble(a.bytes, kDspNavWordPayload);
  std::memcpy(out, a.bytes, kDspNavWordPayload);
  return 1;
}
