// Channel programme bytes for hand-built plans.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/program/dsp_chan_prog.h"
#include "engine/trace/dbg_trace_lines.h"
#include "engine/link/dsp_link.h"
#include "engine/link/tests/link_fixture.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navmsg/sv_state_table.h"
#include "engine/sbas/sbas_geo_sel.h"

namespace {

using Words = std::vector<uint16_t>;

class ChanProg : public ::testing::Test {
 protected:
  // The input holds pointers to the fixture's plan and control state, so a test can go on editing
  // both until it sends. The GEO selection is not attached here; a test that wants one sets in.geo
  // itself.
  void SetUp() override {
    Dsp_Link_Init(&link, host.Io());
    Acq_Clear_Plan(&plan);
    ctl.state_value = -1;
    in.plan = &plan;
    in.ctl = &ctl;
    in.mode_flags = 0x01;
    in.solution_flag = 1;
  }
  // Splits the bytes the link wrote back into packets, each as its type byte and its payload
  // words, so that the tests compare words instead of raw frames.
  std::vector<std::pair<uint8_t, Words>> Sent() const {
    std::vector<std::pair<uint8_t, Words>> out;
    const auto& w = host.written;
    // A frame without payload takes 9 bytes: 6 before the words and 3 after them. A shorter
    // remainder ends the walk.
    for (size_t i = 0; i + 9 <= w.size();) {
      const size_t len = w[i + 2] | (w[i + 3] << 8);
      Words words;
      // The length at offset 2 counts the whole frame, low byte first. With a length of 13, k
      // takes 6 and 8, giving two words, and the last three bytes stay out.
      for (size_t k = 6; k + 1 < len - 3; k += 2)
        words.push_back(static_cast<uint16_t>(w[i + k] | (w[i + k + 1] << 8)));
      out.emplace_back(w[i + 4], words);
      i += len;
    }
    return out;
  }
  FakeHost host;
  DspLink link;
  AcqSearchPlan plan{};
  DspCtlState ctl{};
  SbasGeoSel geo{};
  ChanProgInput in{};
};

// Even with no slot in use the header and both lists go out. A selected GEO adds an entry packet,
// raises the header's count to 1 and appears in list 0.
TEST_F(ChanProg, NoActiveChannel) {
  struct Case {
    const char* name;
    uint8_t geo_prn;
    uint16_t count;
    size_t packets;  // header, lists 0 and 1 (+ the GEO entry)
  } cases[] = {{"no GEO", 0, 0, 3}, {"selected GEO", 129, 1, 4}};
  for (const Case& c : cases) {
    // The fake host accumulates what is written, so without this the second case would also see
    // the first case's packets.
    host.written.clear();
    geo = SbasGeoSel{};
    geo.prn = c.geo_prn;
    // Set in both cases, so the PRN alone decides whether the GEO is sent.
    geo.geometry_done = 1;
    in.geo = &geo;
    plan.doppler_centre = -300;
    plan.doppler_half = 4000;
    Dsp_Send_Chan_Prog_From(&link, &in);
    const auto s = Sent();
    ASSERT_EQ(s.size(), c.packets) << c.name;
    EXPECT_EQ(s[0].first, 1);
    EXPECT_EQ(s[0].second, (Words{static_cast<uint16_t>(-300), 0, 4000, 0, 0, 0, 0, c.count})) << c.name;
    EXPECT_EQ(s.back().first, 3);
    EXPECT_EQ(s.back().second, (Words{1, 0})) << c.name;  // list 1 empty
    // Counted from the end because the GEO's entry packet sits between the header and the lists:
    // list 0 is packet 1 without it and packet 2 with it.
    const auto& list0 = s[s.size() - 2];
    if (c.geo_prn != 0) {
      EXPECT_EQ(list0.second, (Words{0, 1, 129})) << c.name;
    } else {
      EXPECT_EQ(list0.second, (Words{0, 0})) << c.name;
    }
  }
}

// Follows one occupied slot through all four packets, with values whose halves and bytes differ so
// that a swapped order would show.
TEST_F(ChanProg, OneSlotAndLists) {
  CodeTimingRec& r = plan.slots[2];
  r.tick = 0x00012345;
  r.valid = 1;
  r.sv = 7;
  r.eph_state = 1;
  r.confidence = 3;
  r.doppler_window = 150;
  r.doppler = -1234;
  r.code_window = 4;
  r.period_count = 0x00ABCDEF;
  r.chip_count = 0x00123456;
  // The map is indexed by SV number less one: SV 7 at index 6 points to slot 2.
  plan.slot_map[6] = 2;
  plan.used_slots = 1;
  plan.direct[0] = 7;
  plan.direct_count = 1;
  plan.candidate[0] = 3;
  plan.candidate[1] = 9;
  plan.candidate_count = 2;
  plan.doppler_half = 3000;
  SvStateTable svs{};
  // With an ephemeris as its source the SV keeps its dwell of 4, which the expected entry below
  // carries unchanged.
  svs.sv[6].source_kind = kSvSourceEphemeris;
  in.svs = &svs;
  in.list0[0] = 7;
  in.n0 = 1;
  in.list1[0] = 3;
  in.list1[1] = 9;
  in.n1 = 2;
  Dsp_Send_Chan_Prog_From(&link, &in);
  const auto s = Sent();
  ASSERT_EQ(s.size(), 4u);
  // Tick and period count travel high word first: 0x00012345 becomes 0x0001, 0x2345. The last word
  // is the number of active channels.
  EXPECT_EQ(s[0].second, (Words{0, 0, 3000, 0x0001, 0x2345, 0x00AB, 0xCDEF, 1}));
  // Bytes: SV, code phase high half first, Doppler, window, dwell, mode, flags.
  const uint8_t want[14] = {7, 0x12, 0x00, 0x56, 0x34, 0x2E, 0xFB, 150, 0, 4, 0, 0x83, 0, 0};
  Words ww;
  // The SV takes a single byte, so the fields after it straddle the words: the first word is
  // 0x1207, SV 7 below the first code phase byte. Doppler -1234 is 0xFB2E, hence 0x2E before 0xFB.
  for (int i = 0; i < 7; ++i) ww.push_back(static_cast<uint16_t>(want[2 * i] | want[2 * i + 1] << 8));
  EXPECT_EQ(s[1].first, 2);
  EXPECT_EQ(s[1].second, ww);
  EXPECT_EQ(s[2].second, (Words{0, 1, 7}));
  // A list packet holds the list's number, its count, then the SVs.
  EXPECT_EQ(s[3].second, (Words{1, 2, 3, 9}));
}

// The dwell depends on source, elevation and level together. At level 3 an almanac SV's 40 becomes
// 15 at 5 degrees but 156 at 10, so the result can also exceed the entry's value; at level 1 the
// 200 stays.
TEST_F(ChanProg, DwellOfAlmanacSvs) {
  struct Case {
    int source, elev, level;
    uint16_t dwell, want;
  } cases[] = {
      {kSvSourceEphemeris, 5, 3, 4, 4},   {kSvSourceAlmanac, 5, 3, 40, 15}, {kSvSourceAlmanac, 10, 3, 40, 156},
      {kSvSourceAlmanac, 5, 1, 200, 200}, {kSvSourceNone, -99, 2, 512, 15},
  };
  for (const Case& c : cases) {
    SvStateTable svs{};
    SvAzElTable az{};
    // Source and elevation sit at SV number less one, so index 4 belongs to the entry's SV 5.
    svs.sv[4].source_kind = c.source;
    az.elev[4] = static_cast<int8_t>(c.elev);
    ctl.level = static_cast<uint8_t>(c.level);
    CodeTimingRec e{};
    e.sv = 5;
    e.code_window = c.dwell;
    EXPECT_EQ(Ctl_Calc_Dwell(&e, &svs, &az, &ctl), c.want) << c.source << " " << c.elev << " " << c.level;
  }
}

// The optional third argument receives a copy of what was programmed, for the trace. It keeps the
// plan's slot positions instead of packing the entries as sent.
TEST_F(ChanProg, RecordOfTheProgrammeSent) {
  CodeTimingRec& r = plan.slots[5];
  r.tick = 4000;
  r.valid = 1;
  r.sv = 12;
  r.doppler = 321;
  r.doppler_window = 900;
  r.code_window = 30;
  r.period_count = 77;
  r.chip_count = 1000;
  plan.slot_map[11] = 5;
  plan.direct[0] = 12;
  plan.direct_count = 1;
  plan.candidate[0] = 2;
  plan.candidate_count = 1;
  plan.doppler_centre = -50;
  plan.doppler_half = 2000;
  geo.prn = 131;
  geo.geometry_done = 1;
  in.geo = &geo;
  // The search lists the builder chose for this epoch.
  in.list0[0] = 12;
  in.n0 = 1;
  in.list1[0] = 2;
  in.n1 = 1;
  DbgChanProg rec;
  // Filled with a non-zero pattern so that the zeros expected below, in the unused slots and
  // behind the end of list 1, prove that the sender wrote them.
  std::memset(&rec, 0x5A, sizeof rec);
  Dsp_Send_Chan_Prog_From(&link, &in, &rec);
  EXPECT_EQ(rec.header.freq_offset, -50);
  EXPECT_EQ(rec.header.window, 2000);
  EXPECT_EQ(rec.header.time, 4000u);
  EXPECT_EQ(rec.header.value20, 77u);
  EXPECT_EQ(rec.header.active_count, 2);  // the slot and the GEO
  // Entries sit at their slot; the GEO is not one of them.
  for (int c = 0; c < 16; ++c) EXPECT_EQ(rec.active[c], c == 5 ? 1 : 0) << c;
  EXPECT_EQ(rec.entries[5].sv, 12);
  EXPECT_EQ(rec.entries[5].code_phase, 1000u);
  EXPECT_EQ(rec.entries[5].doppler, 321);
  EXPECT_EQ(rec.entries[5].window, 900);
  // The GEO counts in the header's active_count but not here: the recorded list 0 holds just SV
  // 12.
  EXPECT_EQ(rec.list_count[0], 1);
  EXPECT_EQ(rec.lists[0][0], 12);
  EXPECT_EQ(rec.list_count[1], 1);
  EXPECT_EQ(rec.lists[1][0], 2);
  EXPECT_EQ(rec.lists[1][1], 0);
}

}  // namespace
