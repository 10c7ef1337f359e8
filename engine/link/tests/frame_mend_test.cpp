// The mend of a navigation-word report that lost one or two bytes on the baseband's line: the lost
// byte comes from the check byte, its place from the words' parity; a frame that cannot be mended
// beyond doubt keeps the words every reading agrees on and flags the rest, or is dropped, and
// never costs the frame after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/link/dsp_frame_mend.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_port.h"
#include "engine/link/dsp_nav_doubt.h"
#include "engine/link/dsp_nav_partial.h"
#include "cmake/nav_test_paths.h"
#include "engine/link/tests/link_fixture.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/row_sample.h"

namespace frame_mend_test {

constexpr uint8_t kChannel = 5;
constexpr uint8_t kSv = 17;

// The ephemeris of an SV as broadcast (values of a real 2010 record, rounded).
NavEncEph Ephemeris() {
  NavEncEph e;
  e.sv = kSv;
  e.week = 1589;
  e.iodc = 37;
  e.iode = 37;
  e.toc = e.toe = 7200;
  e.af0 = -1.2e-4;
  e.af1 = -4.5e-12;
  e.tgd = -1.1e-8;
  e.crs = 46.3;
  e.delta_n = 4.6e-9;
  e.m0 = 1.21;
  e.cuc = 2.4e-6;
  e.e = 0.0135;
  e.cus = 7.9e-6;
  e.sqrt_a = 5153.65;
  e.cic = -1.3e-7;
  e.omega0 = -2.35;
  e.cis = 5.2e-8;
  e.i0 = 0.957;
  e.crc = 228.4;
  e.omega = -1.79;
  e.omega_dot = -8.1e-9;
  e.idot = 3.1e-10;
  return e;
}

// A channel's report of ten data words, as the baseband sends it (before scrambling).
std::vector<uint8_t> Report(const SubframeWords& sf) {
  std::vector<uint8_t> p(kDspNavWordPayload, 0);
  p[0] = kChannel;
  p[3] = kSv;
  for (int i = 0; i < 10; ++i) Dsp_Put_U32(&p[6 + 4 * i], sf.words[i]);
  return p;
}

// Subframes 1-3 of the ephemeris, subframe 1's HOW count `count` (5n + 1), under IODC `iodc`.
std::vector<std::vector<uint8_t>> Reports(uint32_t count = 1201, int iodc = 37) {
  NavEncSubframe three[3];
  NavEncEph e = Ephemeris();
  e.iodc = e.iode = iodc;
  NavEnc_Ephemeris(e, count, three);
  std::vector<std::vector<uint8_t>> out;
  for (const NavEncSubframe& s : three) {
    SubframeWords w{};
    EXPECT_EQ(NavEnc_Decode_Subframe(s, &w), 0);
    out.push_back(Report(w));
  }
  return out;
}

// What became of a short report: dropped, taken whole, or taken with some words flagged.
enum class Outcome { kDropped, kWhole, kInPart };

// The words of `got` not flagged in its mask are those of `sent`, flagged ones zero; the head
// bytes are sent's. Returns the number of words kept.
int KeptWordsAreSent(const uint8_t* got, const std::vector<uint8_t>& sent) {
  const uint16_t mask = Dsp_Get_U16(got + 1);
  EXPECT_EQ(got[0], sent[0]);
  EXPECT_EQ(got[3], sent[3]);
  int kept = 0;
  for (int w = 0; w < 10; ++w) {
    const uint8_t* g = got + 6 + 4 * w;
    if ((mask >> w) & 1u) {
      EXPECT_EQ(Dsp_Get_U32(g), 0u) << "flagged word " << w + 1;
      continue;
    }
    ++kept;
    EXPECT_EQ(std::memcmp(g, &sent[6 + 4 * w], 4), 0) << "word " << w + 1 << " kept but not as sent";
  }
  return kept;
}

class FrameMend : public ::testing::Test {
 protected:
  void SetUp() override { Dsp_Link_Init(&link, host.Io()); }
  // Feeds the frame and one behind it, or (at_burst_end) the frame and then a quiet line; what
  // became of the report, which when taken holds only words as `want` sent them.
  Outcome Take(const std::vector<uint8_t>& frame, const std::vector<uint8_t>& want, bool at_burst_end = false) {
    Dsp_Link_Init(&link, host.Io());
    Dsp_Set_Link_State(&link, kDspLinkRunning);
    if (prepare) prepare(&link);
    const uint32_t mended_before = link.frames_mended, in_part_before = link.frames_read_in_part;
    const uint32_t ends_before = link.frames_ends_mended, heads_before = link.frames_heads_mended;
    std::vector<uint8_t> s = frame;
    const auto next = MakeRxFrame(42, next_payload, true);
    if (!at_burst_end) s.insert(s.end(), next.begin(), next.end());
    Feed(&link, s);
    if (at_burst_end) Dsp_Line_Quiet(&link);
    Dsp_Process_Frames(&link);
    heads = link.frames_heads_mended - heads_before;
    if (!at_burst_end) {
      EXPECT_EQ(link.raw.ch42_flag, 1);  // the frame after a short one is never lost
      EXPECT_EQ(std::memcmp(link.raw.ch42, next_payload.data(), next_payload.size()), 0);
    }
    if ((link.raw.ch43_pending & (1u << kChannel)) == 0) return Outcome::kDropped;
    const uint8_t* got = link.raw.ch43[kChannel];
    if (Dsp_Get_U16(got + 1) == 0) {
      EXPECT_EQ(std::memcmp(got, want.data(), want.size()), 0);
      // A frame that lost a head byte and a byte after it counts both mends.
      const uint32_t mends = link.frames_mended - mended_before + (link.frames_ends_mended - ends_before);
      EXPECT_LE(mends, 1u);
      EXPECT_EQ(mends + heads > 0, frame.size() < want.size() + kDspFrameOverhead);
      return Outcome::kWhole;
    }
    kept = KeptWordsAreSent(got, want);
    EXPECT_EQ(link.frames_read_in_part - in_part_before, 1u);
    return Outcome::kInPart;
  }
  FakeHost host;
  DspLink link;
  int kept = 0;        // words kept by the last report taken in part
  uint32_t heads = 0;  // reports of the last Take taken with a head byte put back
  const std::vector<uint8_t> next_payload = {9, 8, 7, 6, 5};
  std::function<void(DspLink*)> prepare;  // what the link learnt before the frame, when set
};

TEST(FrameMendRules, WholeReportsHoldAndDamagedOnesDoNot) {
  for (const auto& report : Reports()) {
    EXPECT_EQ(Dsp_Nav_Word_Report_Holds(report.data()), 1);
    struct Spoil {
      const char* what;
      size_t at;
      uint8_t value;  // put in place
      uint8_t flip;   // or bits inverted
    };
    const Spoil spoils[] = {
        {"channel 16", 0, 16, 0},
        {"a flagged word", 1, 1, 0},
        {"SV 0", 3, 0, 0},
        {"SV 33", 3, 33, 0},
        {"a spare byte", 4, 1, 0},
        {"bits 24-31 of a word", 11, 1, 0},
        {"the preamble", 6, 0x8A, 0},
        {"the HOW's subframe ID", 12, 0, 0x04},
        {"the HOW's TOW count", 10, 0, 0x10},
        {"a solved bit of word 10", 44, 0, 0x01},
        {"a solved bit of the HOW", 12, 0, 0x02},
    };
    for (const Spoil& s : spoils) {
      std::vector<uint8_t> p = report;
      p[s.at] = s.flip != 0 ? static_cast<uint8_t>(p[s.at] ^ s.flip) : s.value;
      if (p == report) continue;
      EXPECT_EQ(Dsp_Nav_Word_Report_Holds(p.data()), 0) << s.what;
    }
  }
}

// The payload, with the byte at `at` gone.
std::vector<uint8_t> Without(std::vector<uint8_t> v, size_t at) {
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(at));
  return v;
}

// A byte lost at each place of each report: the report comes through exactly as sent, or with
// the words in doubt flagged and every other word as sent, or not at all; never another. A loss
// in the head (a mark, the length, the id), the CR or the LF leaves the payload and its check
// byte whole, and it comes through as sent (a lost mark or length byte: its head put back); one
// in a field whose bytes no shift can imitate (channel, mask, SV, spare bytes, preamble) is
// mended; one in a data word costs that word at most. The frame after it arrives either way.
TEST_F(FrameMend, OneLostByteAtEachPlace) {
  constexpr size_t kPayload = 6;
  constexpr size_t kFoundByMarks = 4;  // a loss before this place leaves the frame unfound by its marks
  const size_t always[] = {0, 1, 2, 3, 4, 5, 6};
  for (const auto& report : Reports()) {
    const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
    ASSERT_EQ(frame.size(), kDspNavWordPayload + kDspFrameOverhead);
    EXPECT_EQ(Take(frame, report), Outcome::kWhole);
    EXPECT_EQ(heads, 0u);
    int mended = 0, in_part = 0;
    for (size_t at = 0; at < frame.size(); ++at) {
      const Outcome got = Take(Without(frame, at), report);
      const bool in_payload = at >= kPayload && at < kPayload + kDspNavWordPayload;
      const bool data_word = in_payload && at >= kPayload + 6 + 8;
      EXPECT_EQ(heads, at < kFoundByMarks ? 1u : 0u) << "lost byte at " << at;
      if (at < kPayload || at > kPayload + kDspNavWordPayload) {
        EXPECT_EQ(got, Outcome::kWhole) << "lost byte at " << at;
      }
      for (size_t f : always) {
        if (at == kPayload + f) {
          EXPECT_EQ(got, Outcome::kWhole) << "lost byte at " << at;
        }
      }
      if (data_word) {
        EXPECT_NE(got, Outcome::kDropped) << "lost byte at " << at;
      }
      mended += got == Outcome::kWhole ? 1 : 0;
      in_part += got == Outcome::kInPart ? 1 : 0;
    }
    std::printf("subframe %u: %d of %u payload places mended, %d read in part\n", (Dsp_Get_U32(&report[10]) >> 2) & 7,
                mended, kDspNavWordPayload, in_part);
  }
}

// Subframe 1 of a sound satellite (URA 0, health 0, IODC below 256, the reserved words 4-6 zero)
// holds word 3's code-on-L2 byte among zero bytes: a zero lost on either side of it read as sent
// and with that byte moved one place on, word 3's code-on-L2 bits at the reserved 00, and every
// reception left word 3 in doubt the same way. A byte lost anywhere in words 3-6 after the week's
// high byte (whose loss a week's own bits may leave in doubt) comes back whole, as sent, for each code a satellite
// sends (P code, C/A code) and weeks on both sides of a rollover.
TEST_F(FrameMend, ALostByteAroundSubframe1sWord3IsMendedWhole) {
  constexpr size_t kWord3At = 6 + kDspNavWordsAt + 4 * 2;  // frame place of word 3's first byte (week bits 9-2)
  const struct { int week, l2_codes; } rows[] = {{1589, 1}, {1994, 1}, {1994, 2}, {2047, 1}, {2048, 1}};
  for (const auto& row : rows) {
    NavEncSubframe three[3];
    NavEncEph e = Ephemeris();
    e.week = row.week;
    e.l2_codes = row.l2_codes;
    NavEnc_Ephemeris(e, 1201, three);
    SubframeWords w{};
    ASSERT_EQ(NavEnc_Decode_Subframe(three[0], &w), 0);
    const auto report = Report(w);
    const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
    for (size_t at = kWord3At + 1; at < kWord3At + 4 * 4; ++at)
      EXPECT_EQ(Take(Without(frame, at), report), Outcome::kWhole)
          << "week " << row.week << ", code " << row.l2_codes << ", lost byte at " << at;
  }
}

// The last report of a burst has no frame behind it to complete it when it lost a byte or two:
// the quiet line that follows completes it, and it comes out as one with a frame behind it does.
TEST_F(FrameMend, AShortReportAtTheEndOfItsBurstIsTakenWhenTheLineFallsQuiet) {
  const auto report = Reports()[0];
  const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
  int taken = 0;
  for (size_t a = 0; a < frame.size(); ++a) {
    const auto one = Without(frame, a);
    for (size_t b = a; b <= one.size(); ++b) {
      const auto cut = b < one.size() ? Without(one, b) : one;  // b == size: one byte lost only
      const Outcome followed = Take(cut, report);
      const int kept_followed = kept;
      const Outcome alone = Take(cut, report, true);
      EXPECT_EQ(alone, followed) << "lost bytes at " << a << ", " << b;
      if (alone == Outcome::kInPart) {
        EXPECT_EQ(kept, kept_followed) << "lost bytes at " << a << ", " << b;
      }
      taken += alone != Outcome::kDropped ? 1 : 0;
    }
  }
  EXPECT_GT(taken, 0);
  // A whole report at the end of its burst is taken at once; the quiet line changes nothing.
  const uint32_t dropped = link.frames_dropped;
  EXPECT_EQ(Take(frame, report, true), Outcome::kWhole);
  EXPECT_EQ(link.frames_dropped, dropped);
}

// Two bytes lost at every pair of places of the payload and check byte: the report is dropped,
// keeps only words as sent, or comes back whole as sent. Where one of the two stood at a place
// whose byte the rules fix (the word mask, a spare byte, the preamble, a word's bits 24-31), the
// check byte tells the other: the report comes back whole where no other pair of places holds.
// A pair that takes the check byte is never made whole (nothing vouches for the payload).
TEST_F(FrameMend, TwoLostBytesAtEachPairOfPlaces) {
  constexpr size_t kPayload = 6;
  const auto fixed = [](size_t at) {
    const size_t p = at - kPayload;
    return p == 1 || p == 2 || p == 4 || p == 5 || p == 6 || (p >= 6 && (p - 6) % 4 == 1);
  };
  for (const auto& report : Reports()) {
    const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
    int pairs = 0, taken = 0, words = 0, fixed_pairs = 0, fixed_whole = 0, whole = 0;
    for (size_t a = kPayload; a <= kPayload + kDspNavWordPayload; ++a) {
      for (size_t b = a + 1; b <= kPayload + kDspNavWordPayload; ++b) {
        ++pairs;
        const Outcome got = Take(Without(Without(frame, b), a), report);
        const bool check_lost = b == kPayload + kDspNavWordPayload;
        if (check_lost) {
          EXPECT_NE(got, Outcome::kWhole) << a << " and the check byte";
        }
        if (!check_lost && (fixed(a) || fixed(b))) {
          ++fixed_pairs;
          fixed_whole += got == Outcome::kWhole ? 1 : 0;
        }
        whole += got == Outcome::kWhole ? 1 : 0;
        if (got != Outcome::kInPart) continue;
        ++taken;
        words += kept;
      }
    }
    std::printf("subframe %u: %d of %d pairs whole (%d of %d with a fixed place), %d read in part, %.1f words kept\n",
                (Dsp_Get_U32(&report[10]) >> 2) & 7, whole, pairs, fixed_whole, fixed_pairs, taken,
                taken > 0 ? static_cast<double>(words) / taken : 0.0);
    EXPECT_GT(fixed_whole, fixed_pairs / 3);
    EXPECT_GT(taken + whole, pairs / 2);
  }
}

// A report that lost a payload byte and its CR or its LF too reads as one that lost the payload
// byte only: its check byte in place, then its CR and the next frame's first byte, or its LF. It
// comes through as that one does: exactly as sent, in part, or not at all; and the frame after it
// arrives.
TEST_F(FrameMend, ALostPayloadByteWithItsCrOrLfIsMendedAsAlone) {
  constexpr size_t kPayload = 6;
  for (const auto& report : Reports()) {
    const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
    const size_t cr = frame.size() - 2, lf = frame.size() - 1;
    int whole = 0;
    for (size_t at = kPayload; at < kPayload + kDspNavWordPayload; ++at) {
      const Outcome alone = Take(Without(frame, at), report);
      for (const size_t end : {cr, lf}) {
        const Outcome got = Take(Without(Without(frame, end), at), report);
        EXPECT_EQ(got, alone) << "lost byte at " << at << " and the " << (end == cr ? "CR" : "LF");
        whole += got == Outcome::kWhole ? 1 : 0;
      }
    }
    EXPECT_GT(whole, 0);
  }
}

// A byte lost next to an equal one, or two places that both give a report which holds (a byte
// lost next to another, which put back one place early swaps the two): no whole report is made up.
// Straight on the mender: the head of another channel or length is not mended.
TEST_F(FrameMend, DoubtfulFramesAreNotMadeWhole) {
  const auto report = Reports()[0];
  const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
  int doubtful = 0;
  for (size_t q = 6; q + 1 < kDspNavWordPayload; ++q) {
    std::vector<uint8_t> swapped = report;
    std::swap(swapped[q], swapped[q + 1]);
    if (swapped == report || Dsp_Nav_Word_Report_Holds(swapped.data()) == 0) continue;
    ++doubtful;
    EXPECT_NE(Take(Without(frame, 6 + q + 1), report), Outcome::kWhole) << "payload bytes " << q << " and " << q + 1;
  }
  EXPECT_GT(doubtful, 0);  // the fixture has such places

  const size_t check_at = frame.size() - 3;
  EXPECT_NE(Take(Without(frame, check_at), report), Outcome::kWhole) << "check byte lost";
  // Two head bytes lost, or an id byte and a byte of the payload: nothing tells where each stood.
  // A length byte and a spare byte of the payload: the head is put back and the check byte tells
  // the spare byte.
  const struct {
    size_t first, second;
    Outcome want;
  } pairs[] = {{0, 1, Outcome::kDropped}, {2, 3, Outcome::kDropped},  {1, 4, Outcome::kDropped},
               {4, 5, Outcome::kDropped}, {4, 13, Outcome::kDropped}, {2, 11, Outcome::kWhole},
               {0, 10, Outcome::kWhole}};
  for (const auto& row : pairs)
    EXPECT_EQ(Take(Without(Without(frame, row.second), row.first), report), row.want)
        << row.first << " and " << row.second;
  EXPECT_EQ(Take(Without(Without(Without(frame, 40), 30), 20), report), Outcome::kDropped) << "three lost";

  const auto short_frame = Without(frame, 30);
  uint8_t out[kDspNavWordPayload];
  uint8_t check = 0;
  uint8_t head[6];
  std::memcpy(head, short_frame.data(), 6);
  EXPECT_EQ(Dsp_Mend_Nav_Word_Frame(head, short_frame.data() + 6, out, &check), 1);
  EXPECT_EQ(Dsp_Read_Nav_Word_Frame_In_Part(head, short_frame.data() + 6, 3, out), 0);
  head[4] = 41;
  EXPECT_EQ(Dsp_Mend_Nav_Word_Frame(head, short_frame.data() + 6, out, &check), 0);
  EXPECT_EQ(Dsp_Read_Nav_Word_Frame_In_Part(head, short_frame.data() + 6, 1, out), 0);
  head[4] = kDspNavWordChannel;
  head[2] = static_cast<uint8_t>(head[2] + 1);
  EXPECT_EQ(Dsp_Mend_Nav_Word_Frame(head, short_frame.data() + 6, out, &check), 0);
  EXPECT_EQ(Dsp_Read_Nav_Word_Frame_In_Part(head, short_frame.data() + 6, 1, out), 0);
}

// Line noise that inverts bytes in pairs leaves the check byte holding. A report that came whole
// with a run of four bytes inverted (at every place of its payload) is dropped, and the frame after
// it arrives; one the baseband sent with words flagged, and a subframe 1 with its code on L2 at
// 00, come through as sent.
TEST_F(FrameMend, AWholeReportWithBytesInvertedInPairsIsDropped) {
  for (const auto& report : Reports()) {
    const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
    for (size_t at = 0; at + 4 <= kDspNavWordPayload; ++at) {
      auto noisy = frame;
      for (size_t i = 0; i < 4; ++i)
        noisy[kDspHeadBytes + at + i] = static_cast<uint8_t>(~noisy[kDspHeadBytes + at + i]);
      EXPECT_EQ(Take(noisy, report), Outcome::kDropped) << "payload bytes " << at << "-" << at + 3 << " inverted";
    }
    auto flagged = report;
    flagged[kDspNavWordMaskAt] = 0x18;  // words 4 and 5 failed their parity at the baseband
    std::memset(&flagged[kDspNavWordsAt + 4 * 3], 0xA5, 8);
    Dsp_Link_Init(&link, host.Io());
    Dsp_Set_Link_State(&link, kDspLinkRunning);
    Feed(&link, MakeRxFrame(kDspNavWordChannel, flagged, true));
    Dsp_Process_Frames(&link);
    EXPECT_NE(link.raw.ch43_pending & (1u << kChannel), 0u);
    EXPECT_EQ(std::memcmp(link.raw.ch43[kChannel], flagged.data(), flagged.size()), 0);
  }
  NavEncSubframe three[3];
  NavEncEph e = Ephemeris();
  e.l2_codes = 0;
  NavEnc_Ephemeris(e, 1201, three);
  SubframeWords w{};
  ASSERT_EQ(NavEnc_Decode_Subframe(three[0], &w), 0);
  const auto reserved = Report(w);
  EXPECT_EQ(Take(MakeRxFrame(kDspNavWordChannel, reserved, true), reserved), Outcome::kWhole);
}

// One reception of a report that lost the byte at `at` of its frame, on a link that keeps what it
// learnt from the receptions before: the report taken (descrambled), or nothing.
std::vector<uint8_t> Receive(DspLink* link, const std::vector<uint8_t>& report, size_t at) {
  std::vector<uint8_t> s = Without(MakeRxFrame(kDspNavWordChannel, report, true), at);
  const auto next = MakeRxFrame(42, {9, 8, 7, 6, 5}, true);
  s.insert(s.end(), next.begin(), next.end());
  link->raw.ch43_pending = 0;
  Feed(link, s);
  Dsp_Process_Frames(link);
  if ((link->raw.ch43_pending & (1u << kChannel)) == 0) return {};
  return std::vector<uint8_t>(link->raw.ch43[kChannel], link->raw.ch43[kChannel] + kDspNavWordPayload);
}

uint16_t Flagged(const std::vector<uint8_t>& got) { return got.empty() ? 0x3FF : Dsp_Get_U16(&got[1]); }

// A lost byte that leaves words in doubt between a few readings (a byte next to subframe 1's run of
// zero bytes: words 3-7), in two receptions of a subframe 30 s apart under one IOD word, at every
// pair of such places: the second keeps each word whose readings in both have one value in common,
// as sent, and never a word that was not sent. Two hours and more after the first, the second
// reception is read as if alone; under another IOD word it keeps only words as sent.
TEST(FrameMendRules, ASecondReceptionSettlesWordsInDoubt) {
  const auto first = Reports(1201), second = Reports(1206), other_iod = Reports(1196, 38), late = Reports(1201 + 1205);
  FakeHost host;
  DspLink link;
  int doubtful = 0, pairs = 0, settled = 0, words = 0;
  for (size_t s = 0; s < 3; ++s) {
    std::vector<size_t> places;  // where a lost byte leaves data words flagged
    for (size_t at = 6; at < 6 + kDspNavWordPayload; ++at) {
      Dsp_Link_Init(&link, host.Io());
      const auto alone = Receive(&link, second[s], at);
      if (!alone.empty() && (Flagged(alone) & 0x3FC) != 0) places.push_back(at);
    }
    doubtful += static_cast<int>(places.size());
    for (size_t a : places) {
      for (size_t b : places) {
        Dsp_Link_Init(&link, host.Io());
        const auto alone = Receive(&link, second[s], b);
        Dsp_Link_Init(&link, host.Io());
        Receive(&link, first[s], a);
        const auto got = Receive(&link, second[s], b);
        ASSERT_FALSE(got.empty());
        KeptWordsAreSent(got.data(), second[s]);
        EXPECT_EQ(Flagged(got) & ~Flagged(alone), 0) << "subframe " << s + 1 << ": " << a << ", " << b;
        ++pairs;
        const int now_kept = __builtin_popcount(Flagged(alone) & ~Flagged(got));
        settled += now_kept > 0 ? 1 : 0;
        words += now_kept;
        Dsp_Link_Init(&link, host.Io());
        Receive(&link, late[s], a);
        EXPECT_EQ(Receive(&link, second[s], b), alone) << "subframe " << s + 1 << ": " << a << ", " << b;
        // A reception of another issue settles no word by its values; read against it as it came,
        // the second keeps only words as sent (a reading both can be, when the first lost its IOD
        // byte, is the one sent here).
        Dsp_Link_Init(&link, host.Io());
        Receive(&link, other_iod[s], a);
        const auto after_other = Receive(&link, second[s], b);
        ASSERT_FALSE(after_other.empty());
        KeptWordsAreSent(after_other.data(), second[s]);
        EXPECT_EQ(Flagged(after_other) & ~Flagged(alone), 0) << "subframe " << s + 1 << ": " << a << ", " << b;
      }
    }
  }
  std::printf("%d places leave words in doubt; of %d pairs, %d settle %d words\n", doubtful, pairs, settled, words);
  EXPECT_GT(settled, pairs / 20);
}

// A report read in part keeps its readings side by side: every one agrees with the words kept, the
// report sent is one of them, and a flagged word's values are those its readings give. A reception
// whose IOD word is itself in doubt is kept with its readings for the navigation message (which
// knows the issue from the subframes around it) and settles nothing: the next reception, its IOD
// word whole, is read as if alone.
TEST(FrameMendRules, AReportReadInPartKeepsItsReadingsSideBySide) {
  constexpr uint32_t kIodAt[3] = {7, 2, 9};  // words 8, 3 and 10
  const auto first = Reports(1201), second = Reports(1206);
  int kept = 0, iod_in_doubt = 0;
  for (size_t s = 0; s < 3; ++s) {
    const auto frame = MakeRxFrame(kDspNavWordChannel, first[s], true);
    std::vector<std::vector<size_t>> losses;
    for (size_t a = 6; a <= 6 + kDspNavWordPayload; ++a) {
      losses.push_back({a});
      for (size_t b = a + 1; b <= 6 + kDspNavWordPayload; b += 5) losses.push_back({a, b});
    }
    for (const auto& lost : losses) {
      auto arrived = frame;
      for (size_t k = lost.size(); k-- > 0;) arrived = Without(arrived, lost[k]);
      uint8_t head[6];
      std::memcpy(head, frame.data(), 6);
      uint8_t out[kDspNavWordPayload];
      DspNavWordDoubt doubt{};
      if (Dsp_Read_Nav_Word_Frame_In_Part(head, arrived.data() + 6, static_cast<uint32_t>(lost.size()), out, &doubt) !=
          1)
        continue;
      Dsp_Descramble(out, kDspNavWordPayload);
      const uint16_t mask = Dsp_Get_U16(out + kDspNavWordMaskAt);
      if (mask == 0 || doubt.reading_count == 0) continue;
      ++kept;
      bool sent_among = false;
      for (uint32_t r = 0; r < doubt.reading_count; ++r) {
        bool sent = true;
        for (uint32_t w = 2; w < kDspNavWordCount; ++w) {
          const uint32_t value = doubt.readings[r][w - 2];
          const uint32_t as_sent = Dsp_Get_U32(&first[s][kDspNavWordsAt + 4 * w]);
          sent = sent && value == as_sent;
          if (((mask >> w) & 1u) == 0) {
            EXPECT_EQ(value, Dsp_Get_U32(out + kDspNavWordsAt + 4 * w)) << "subframe " << s + 1 << " word " << w + 1;
          } else if (doubt.count[w] != 0) {
            const uint32_t* v = doubt.values[w];
            EXPECT_NE(std::find(v, v + doubt.count[w], value), v + doubt.count[w]) << "word " << w + 1;
          }
        }
        sent_among = sent_among || sent;
      }
      EXPECT_TRUE(sent_among) << "subframe " << s + 1 << ", lost at " << lost[0];

      // Kept on the link as the SV's last reception of the subframe.
      DspNavDoubts doubts{};
      Dsp_Settle_Nav_Doubts(&doubts, out, doubt);
      const DspNavDoubtEntry& e = doubts.entries[kSv - 1][s];
      EXPECT_EQ(e.used, 1);
      EXPECT_EQ(e.doubt.reading_count, doubt.reading_count);
      EXPECT_EQ(std::memcmp(e.doubt.readings, doubt.readings, sizeof doubt.readings), 0);
      const bool iod_flagged = (mask >> kIodAt[s]) & 1u;
      EXPECT_EQ(e.iod_in_doubt, iod_flagged ? 1 : 0);
      if (!iod_flagged) continue;
      ++iod_in_doubt;
      // A second reception with the same words in doubt and its IOD word whole settles nothing by it.
      uint8_t again[kDspNavWordPayload];
      for (size_t i = 0; i < kDspNavWordPayload; ++i) again[i] = second[s][i];
      uint16_t again_mask = static_cast<uint16_t>(mask & ~(1u << kIodAt[s]));
      for (uint32_t w = 0; w < kDspNavWordCount; ++w)
        if ((again_mask >> w) & 1u) Dsp_Put_U32(again + kDspNavWordsAt + 4 * w, 0);
      Dsp_Put_U16(again + kDspNavWordMaskAt, again_mask);
      EXPECT_EQ(Dsp_Settle_Nav_Doubts(&doubts, again, doubt), 0) << "subframe " << s + 1 << ", lost at " << lost[0];
      EXPECT_EQ(Dsp_Get_U16(again + kDspNavWordMaskAt), again_mask);
    }
  }
  std::printf("%d reports read in part kept their readings, %d of them with the IOD word in doubt\n", kept,
              iod_in_doubt);
  EXPECT_GT(iod_in_doubt, 0);  // the fixture has such places
}

// Over the broadcast records of a whole day (each SV's first three subframes), a byte lost at any
// place of the frame, and two at a spread of pairs of places: the mender gives back the very
// payload sent or nothing, a reading in part only words as sent. The sanitizer builds take every
// eighth record.
TEST(FrameMendRules, ADaysBroadcastRecordsAreMendedExactlyOrNotAtAll) {
  RinexNavFile nav;
  std::string error;
  ASSERT_TRUE(Rinex_Read_Nav(std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n", &nav, &error)) << error;
  ASSERT_GT(nav.eph.size(), 100u);
  int places = 0, mended = 0, in_part = 0, pairs = 0, pairs_in_part = 0;
  uint32_t pick = 1;  // a fixed spread of pairs
  const size_t stride = rowsample::Sampling() ? 8 : 1;
  for (size_t record = 0; record < nav.eph.size(); record += stride) {
    const RinexNavEph& r = nav.eph[record];
    NavEncEph e;
    NavEnc_From_Rinex(r, &e);
    NavEncSubframe three[3];
    NavEnc_Ephemeris(e, static_cast<uint32_t>(5 * (static_cast<int>(r.toe) / 30) + 1), three);
    for (const NavEncSubframe& sf : three) {
      SubframeWords w{};
      ASSERT_EQ(NavEnc_Decode_Subframe(sf, &w), 0);
      std::vector<uint8_t> report = Report(w);
      report[0] = static_cast<uint8_t>(r.prn % 16);
      report[3] = static_cast<uint8_t>(r.prn);
      ASSERT_EQ(Dsp_Nav_Word_Report_Holds(report.data()), 1) << "SV " << r.prn;
      std::vector<uint8_t> sent = report;
      Dsp_Scramble(sent.data(), kDspNavWordPayload);
      const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
      const auto read_in_part = [&](const std::vector<uint8_t>& short_frame, uint32_t lost) {
        uint8_t out[kDspNavWordPayload];
        if (Dsp_Read_Nav_Word_Frame_In_Part(short_frame.data(), short_frame.data() + 6, lost, out) == 0) return false;
        Dsp_Descramble(out, kDspNavWordPayload);
        EXPECT_GT(KeptWordsAreSent(out, report), 0);
        return true;
      };
      for (size_t at = 2; at + 2 < frame.size(); ++at) {
        const auto short_frame = Without(frame, at);
        uint8_t out[kDspNavWordPayload];
        uint8_t check = 0;
        ++places;
        if (Dsp_Mend_Nav_Word_Frame(short_frame.data(), short_frame.data() + 6, out, &check) == 0) {
          in_part += read_in_part(short_frame, 1) ? 1 : 0;
          continue;
        }
        ++mended;
        ASSERT_EQ(std::vector<uint8_t>(out, out + kDspNavWordPayload), sent) << "SV " << r.prn << ", lost " << at;
        ASSERT_EQ(check, frame[frame.size() - 3]);
      }
      for (int n = 0; n < 12; ++n) {
        pick = pick * 1103515245u + 12345u;
        const size_t a = 6 + (pick >> 8) % (kDspNavWordPayload + 1);
        const size_t b = 6 + (pick >> 20) % (kDspNavWordPayload + 1);
        if (a == b) continue;
        ++pairs;
        pairs_in_part += read_in_part(Without(Without(frame, std::max(a, b)), std::min(a, b)), 2) ? 1 : 0;
      }
    }
  }
  std::printf("%d of %d one-byte losses mended, %d read in part; %d of %d two-byte losses read in part\n", mended,
              places, in_part, pairs_in_part, pairs);
  EXPECT_GT(in_part, 0);
  EXPECT_GT(pairs_in_part, pairs / 2);
}

// SV 18's subframe 3 as the simulated baseband sent it under 2 % loss, descrambled. It lost two
// bytes: the zero above word 3's data (frame place 21) and a byte of word 5 (place 30). Word 3's
// next byte is a zero too, so a reading that puts the first loss in the HOW, shifting the HOW's
// last bytes into word 3, holds every rule of the report as well: the HOW was in doubt and the
// report lost whole.
const std::vector<uint8_t> kSv18Subframe3 = {0x03, 0x00, 0x00, 0x12, 0x00, 0x00, 0x8b, 0x00, 0x00, 0x00, 0x81, 0x00,
                                             0x8f, 0x8e, 0x00, 0x00, 0x2e, 0x08, 0x68, 0x00, 0x67, 0xc7, 0xff, 0x00,
                                             0x27, 0xf8, 0x1c, 0x00, 0xc7, 0x71, 0x19, 0x00, 0x0c, 0x00, 0x39, 0x00,
                                             0x0f, 0x1d, 0xff, 0x00, 0x81, 0xa8, 0x54, 0x00, 0x03, 0x00};
constexpr size_t kSv18LostFirst = 21, kSv18LostSecond = 30;

// Every SV's report of one burst is of the same subframe: the TOW count of another report of the
// burst tells the reading sent from one whose HOW holds its rules with another count. With the
// count the report is read in part, its HOW and telemetry word certain and every word kept as
// sent; without it, or with a count no reading gives, nothing is taken. (The shifted reading gives
// the count after: a count must be the burst's own, never one a subframe away.)
TEST(FrameMendRules, TheBurstsTowCountTellsTheReadingSent) {
  ASSERT_EQ(kSv18Subframe3.size(), kDspNavWordPayload);
  ASSERT_EQ(Dsp_Nav_Word_Report_Holds(kSv18Subframe3.data()), 1);
  const uint32_t count = Dsp_Nav_Word_Count(kSv18Subframe3.data());
  const auto frame = MakeRxFrame(kDspNavWordChannel, kSv18Subframe3, true);
  const auto cut = Without(Without(frame, kSv18LostSecond), kSv18LostFirst);
  const struct {
    const char* what;
    bool given;
    uint32_t count;
    int want;
  } rows[] = {
      {"no count", false, 0, 0},
      {"the burst's count", true, count, 1},
      {"the count before", true, count - 1, 0},
  };
  for (const auto& row : rows) {
    uint8_t out[kDspNavWordPayload] = {};
    const int got =
        Dsp_Read_Nav_Word_Frame_In_Part(cut.data(), cut.data() + 6, 2, out, nullptr, row.given ? &row.count : nullptr);
    ASSERT_EQ(got, row.want) << row.what;
    if (got == 0) continue;
    Dsp_Descramble(out, kDspNavWordPayload);
    EXPECT_EQ(Dsp_Get_U16(out + kDspNavWordMaskAt) & 0x3, 0) << "telemetry word and HOW certain";
    EXPECT_GE(KeptWordsAreSent(out, kSv18Subframe3), 6) << row.what;
  }
}

// Through the frame layer: a report whose HOW was certain (another SV's, whole) gives its burst's
// count. SV 18's damaged report of the same burst, after it or before it (held until the count is
// known), is read in part when the count is forgotten: at the burst's timing report, the next
// burst's status report, or a report of a channel that reported since (a burst after whose status
// and timing reports were lost). A report of a burst without a certain HOW is dropped.
TEST_F(FrameMend, AReportOfTheSameBurstSettlesAReadingsHow) {
  std::vector<uint8_t> other = kSv18Subframe3;
  other[0] = 4;
  other[3] = 7;
  const auto whole = MakeRxFrame(kDspNavWordChannel, other, true);
  other[0] = kSv18Subframe3[0];
  const auto same_channel = MakeRxFrame(kDspNavWordChannel, other, true);
  const auto frame = MakeRxFrame(kDspNavWordChannel, kSv18Subframe3, true);
  const auto damaged = Without(Without(frame, kSv18LostSecond), kSv18LostFirst);
  const auto status = MakeRxFrame(40, {0, 0x12, 0x34, 0x56, 0x78, 1, 2, 3}, true);
  const auto timing = MakeRxFrame(kDspTimingChannel, {0x12, 0x34, 0x56, 0x78, 9, 8, 7, 6, 5, 4}, true);
  const auto subtime = MakeRxFrame(42, next_payload, true);
  const struct {
    const char* what;
    std::vector<std::vector<uint8_t>> stream;
    bool taken;
  } rows[] = {
      {"after a whole report of its burst", {whole, damaged, subtime, timing}, true},
      {"after a status report and a whole one", {status, whole, damaged, subtime, timing}, true},
      {"before the whole report", {damaged, whole, subtime, timing}, true},
      {"before the whole report, the next burst's status", {damaged, whole, subtime, status}, true},
      {"alone in its burst", {damaged, subtime, timing}, false},
      {"after the next burst's status report", {whole, timing, status, damaged, subtime, timing}, false},
      {"after the burst's timing report", {whole, timing, damaged, subtime, timing}, false},
      {"after a report of its own channel", {whole, same_channel, damaged, subtime, timing}, false},
  };
  for (const auto& row : rows) {
    Dsp_Link_Init(&link, host.Io());
    Dsp_Set_Link_State(&link, kDspLinkRunning);
    std::vector<uint8_t> s;
    for (const auto& f : row.stream) s.insert(s.end(), f.begin(), f.end());
    const uint32_t in_part_before = link.frames_read_in_part;
    Feed(&link, s);
    Dsp_Process_Frames(&link);
    const bool with_whole = std::find(row.stream.begin(), row.stream.end(), whole) != row.stream.end();
    EXPECT_EQ((link.raw.ch43_pending >> 4) & 1u, with_whole ? 1u : 0u) << row.what << ": the whole report is taken";
    ASSERT_EQ(link.frames_read_in_part - in_part_before, row.taken ? 1u : 0u) << row.what;
    if (row.taken) {
      EXPECT_GE(KeptWordsAreSent(link.raw.ch43[3], kSv18Subframe3), 6) << row.what;
    }
  }
}

// SV 2's subframe 1 as the simulated baseband sent it under 1.8 % loss (TOW count 100761),
// descrambled: its words 4-7 are zero but for one byte, and so are many bytes around them.
const std::vector<uint8_t> kSv2Subframe1 = {0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x8b, 0x00, 0x00, 0x00, 0xc4, 0x00,
                                            0x87, 0xcc, 0xff, 0x00, 0x00, 0xd0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xdb, 0x00, 0x8c, 0x00,
                                            0x00, 0x00, 0x00, 0x00, 0x18, 0x00, 0x22, 0x00, 0x6b, 0x23};

// The report with its HOW's TOW count set to `count` (its subframe ID kept: a count of the same
// subframe) and the bits solved for parity set again, and with `changes` applied to its payload
// bytes first (word 10's solved bits set again too).
std::vector<uint8_t> Sent(std::vector<uint8_t> report, uint32_t count,
                          std::vector<std::pair<size_t, uint8_t>> changes = {}) {
  for (const auto& c : changes) report[c.first] = c.second;
  constexpr size_t kHowAt = kDspNavWordsAt + 4, kWord10At = kDspNavWordsAt + 36;
  const uint32_t how = (count << 7) | (Dsp_Get_U32(&report[kHowAt]) & 0x7Cu);
  const uint32_t word10 = Dsp_Get_U32(&report[kWord10At]) & ~0x3u;
  for (uint32_t h = 0; h < 4; ++h) {
    for (uint32_t t = 0; t < 4; ++t) {
      Dsp_Put_U32(&report[kHowAt], how | h);
      Dsp_Put_U32(&report[kWord10At], word10 | t);
      if (Dsp_Nav_Word_Report_Holds(report.data()) == 1) return report;
    }
  }
  ADD_FAILURE() << "no solved bits hold";
  return report;
}

// One reception of a report that lost the bytes at `lost` (frame places) on a link that keeps
// what it learnt from the receptions before, in a burst whose TOW count another SV's whole report
// told first: the report taken (descrambled), or nothing.
std::vector<uint8_t> ReceiveCut(DspLink* link, const std::vector<uint8_t>& report, std::vector<size_t> lost) {
  std::vector<uint8_t> other = report;
  other[0] = 4;
  other[3] = 7;
  std::vector<uint8_t> s = MakeRxFrame(kDspNavWordChannel, other, true);
  std::vector<uint8_t> frame = MakeRxFrame(kDspNavWordChannel, report, true);
  std::sort(lost.begin(), lost.end());
  for (size_t k = lost.size(); k-- > 0;) frame = Without(frame, lost[k]);
  s.insert(s.end(), frame.begin(), frame.end());
  const auto timing = MakeRxFrame(kDspTimingChannel, {0x12, 0x34, 0x56, 0x78, 9, 8, 7, 6, 5, 4}, true);
  s.insert(s.end(), timing.begin(), timing.end());
  link->raw.ch43_pending = 0;
  Feed(link, s);
  Dsp_Process_Frames(link);
  const uint8_t channel = report[0];
  if ((link->raw.ch43_pending & (1u << channel)) == 0) return {};
  return std::vector<uint8_t>(link->raw.ch43[channel], link->raw.ch43[channel] + kDspNavWordPayload);
}

// Two lost bytes among subframe 1's zero bytes leave every data word in doubt (thousands of readings
// hold), and the report is lost whole alone, in every reception. Read against the SV's reception of
// the subframe before, kept as it came, only the readings that are readings of both count: with
// their lost bytes apart the one left is the report sent, taken whole. A reception kept from the
// week before (subframe 1's word 3 holds the week, which turns under one IODC), two hours and more
// before, of another issue, or of the same count, tells nothing: the report is read as if alone.
TEST(FrameMendRules, TwoReceptionsReadInPartTellTheReportSent) {
  const uint32_t count = Dsp_Nav_Word_Count(kSv2Subframe1.data());
  ASSERT_EQ(count, 100761u);
  constexpr size_t kIodcAt = kDspNavWordsAt + 4 * 7;                        // word 8's IODC byte
  const std::vector<size_t> first_lost = {36, 37}, second_lost = {37, 46};  // as on the simulated line
  const struct {
    const char* what;
    std::vector<uint8_t> first;  // the reception before, or none
    std::vector<uint8_t> second;
    bool whole;  // the second comes back whole, as sent
  } rows[] = {
      {"alone", {}, Sent(kSv2Subframe1, count + 5), false},
      {"after the reception 30 s before", Sent(kSv2Subframe1, count), Sent(kSv2Subframe1, count + 5), true},
      {"after one of the same count", Sent(kSv2Subframe1, count), Sent(kSv2Subframe1, count), false},
      {"after one 30 s later", Sent(kSv2Subframe1, count + 5), Sent(kSv2Subframe1, count), false},
      {"after one two hours before", Sent(kSv2Subframe1, count - 1205), Sent(kSv2Subframe1, count), false},
      {"after one just under two hours before", Sent(kSv2Subframe1, count - 1195), Sent(kSv2Subframe1, count), true},
      {"after one of the week before", Sent(kSv2Subframe1, 100796), Sent(kSv2Subframe1, 1), false},
      {"after one of another issue", Sent(kSv2Subframe1, count, {{kIodcAt, 0x8d}}), Sent(kSv2Subframe1, count + 5),
       false},
  };
  for (const auto& row : rows) {
    FakeHost host;
    DspLink link;
    Dsp_Link_Init(&link, host.Io());
    Dsp_Set_Link_State(&link, kDspLinkRunning);
    if (!row.first.empty()) {
      EXPECT_TRUE(ReceiveCut(&link, row.first, first_lost).empty()) << row.what << ": the first alone is lost";
    }
    const auto got = ReceiveCut(&link, row.second, second_lost);
    if (!row.whole) {
      EXPECT_TRUE(got.empty()) << row.what;
      continue;
    }
    ASSERT_FALSE(got.empty()) << row.what;
    EXPECT_EQ(got, row.second) << row.what;
  }
}

// Two receptions of each of subframes 1-3, 30 s apart, each with two bytes lost at a spread of
// pairs of places: the second, read against the first kept, is taken whenever alone it is, with
// no word flagged that alone it kept, and only words as sent; more come back whole than alone.
// After a reception of another issue (its IOD bytes changed) the second still keeps only words as
// sent.
TEST(FrameMendRules, AReceptionReadAgainstTheOneBeforeKeepsOnlyWordsSent) {
  const auto first = Reports(1201), second = Reports(1206), other_iod = Reports(1201, 38);
  FakeHost host;
  DspLink link;
  const auto Start = [&] {  // a link that holds nothing from the receptions before
    Dsp_Link_Init(&link, host.Io());
    Dsp_Set_Link_State(&link, kDspLinkRunning);
    link.nav_doubts = DspNavDoubts{};
  };
  int pairs = 0, whole_alone = 0, whole = 0, narrowed = 0;
  uint32_t pick = 7;
  for (size_t s = 0; s < 3; ++s) {
    for (int n = 0; n < 160; ++n) {
      std::vector<size_t> lost[2];
      for (auto& l : lost) {
        do {
          pick = pick * 1103515245u + 12345u;
          l = {6 + (pick >> 8) % (kDspNavWordPayload + 1), 6 + (pick >> 20) % (kDspNavWordPayload + 1)};
        } while (l[0] == l[1]);
      }
      Start();
      const auto alone = ReceiveCut(&link, second[s], lost[1]);
      Start();
      ReceiveCut(&link, first[s], lost[0]);
      const auto got = ReceiveCut(&link, second[s], lost[1]);
      const std::string where = "subframe " + std::to_string(s + 1) + ", lost " + std::to_string(lost[0][0]) + "/" +
                                std::to_string(lost[0][1]) + " then " + std::to_string(lost[1][0]) + "/" +
                                std::to_string(lost[1][1]);
      ++pairs;
      if (!alone.empty()) {
        ASSERT_FALSE(got.empty()) << where;
      }
      if (!got.empty()) {
        KeptWordsAreSent(got.data(), second[s]);
        EXPECT_EQ(Flagged(got) & ~Flagged(alone), 0) << where;
      }
      whole_alone += !alone.empty() && Flagged(alone) == 0 ? 1 : 0;
      whole += !got.empty() && Flagged(got) == 0 ? 1 : 0;
      narrowed += Flagged(got) != Flagged(alone) ? 1 : 0;

      Start();
      ReceiveCut(&link, other_iod[s], lost[0]);
      const auto after_other = ReceiveCut(&link, second[s], lost[1]);
      if (!after_other.empty()) KeptWordsAreSent(after_other.data(), second[s]);
    }
  }
  std::printf("%d pairs of receptions: %d second ones whole alone, %d after the first; %d narrowed\n", pairs,
              whole_alone, whole, narrowed);
  EXPECT_GT(whole, whole_alone);
}

// A report that lost its SV byte and one byte more, the check byte telling only the two values
// together, names no SV of its own. Its channel's measurement report of an epoch of the last few
// seconds before the burst was made while the subframe came in, and names the SV: the report comes
// back as sent (a byte of subframe 1's run of zero words lost, as in a capture), or keeps only
// words as sent, and never another SV. A measurement report of the burst's own epoch or later,
// more than 4 s before it, of another channel, of the program's run before the processor started
// it again, or a burst whose time is not known, tells nothing: the report is dropped, as alone.
TEST_F(FrameMend, TheSvItsChannelTrackedNamesALostSvByte) {
  constexpr uint32_t kBurstMs = 200000;
  constexpr size_t kSvPlace = 6 + kDspNavWordSvAt;
  constexpr size_t kZeroPlace = 6 + 6 + 4 * 4 + 1;  // a byte of subframe 1's word 5, zero
  struct Case {
    const char* name;
    bool burst_timed;
    uint8_t channel;
    uint32_t before_ms;
    Outcome want;
    bool program_started = false;  // the processor started its program since the measurement report
  };
  const Case cases[] = {
      {"an epoch before", true, kChannel, 1000, Outcome::kWhole},
      {"four seconds before", true, kChannel, 4000, Outcome::kWhole},
      {"five seconds before", true, kChannel, 5000, Outcome::kDropped},
      {"the burst's own epoch", true, kChannel, 0, Outcome::kDropped},
      {"an epoch after", true, kChannel, static_cast<uint32_t>(-1000), Outcome::kDropped},
      {"another channel", true, kChannel + 1, 1000, Outcome::kDropped},
      {"no burst time", false, kChannel, 1000, Outcome::kDropped},
      {"the program started since", true, kChannel, 1000, Outcome::kDropped, true},
  };
  const auto report = Reports()[0];
  ASSERT_EQ(report[kZeroPlace - 6], 0);
  const auto frame = MakeRxFrame(kDspNavWordChannel, report, true);
  const auto lost = Without(Without(frame, kZeroPlace), kSvPlace);
  for (const Case& c : cases) {
    prepare = [&c](DspLink* l) {
      DspChanTrack& t = l->chan_tracks[c.channel];
      t.valid = 1;
      t.sv = kSv;
      t.time = kBurstMs - c.before_ms;
      if (c.program_started) Dsp_Forget_Tick(l);
      l->raw.ch40_flag = c.burst_timed ? 1 : 0;
      Dsp_Put_U32(l->raw.ch40 + 1, kBurstMs);
    };
    EXPECT_EQ(Take(lost, report), c.want) << c.name;
  }

  // The SV byte and any other byte of the payload or the check byte lost: never a word or an SV
  // other than sent, never less than alone; most come back whole.
  int whole = 0, whole_alone = 0, pairs = 0;
  for (size_t at = kSvPlace + 1; at <= 6 + kDspNavWordPayload; ++at) {
    for (const auto& r : Reports()) {
      const auto f = Without(Without(MakeRxFrame(kDspNavWordChannel, r, true), at), kSvPlace);
      prepare = nullptr;
      const Outcome alone = Take(f, r);
      const int kept_alone = alone == Outcome::kInPart ? kept : alone == Outcome::kWhole ? 10 : 0;
      prepare = [](DspLink* l) {
        l->chan_tracks[kChannel].valid = 1;
        l->chan_tracks[kChannel].sv = kSv;
        l->chan_tracks[kChannel].time = kBurstMs - 1000;
        l->raw.ch40_flag = 1;
        Dsp_Put_U32(l->raw.ch40 + 1, kBurstMs);
      };
      const Outcome got = Take(f, r);
      const int kept_got = got == Outcome::kInPart ? kept : got == Outcome::kWhole ? 10 : 0;
      EXPECT_GE(kept_got, kept_alone) << "second byte at " << at;
      whole += got == Outcome::kWhole ? 1 : 0;
      whole_alone += alone == Outcome::kWhole ? 1 : 0;
      ++pairs;
    }
  }
  std::printf("SV byte and another lost: %d of %d whole (alone %d)\n", whole, pairs, whole_alone);
  EXPECT_GT(whole, pairs / 2);
}

}  // namespace frame_mend_test
