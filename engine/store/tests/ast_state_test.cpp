/*
 * Checks how the engine works out which aiding it lacks, tells the host about it, and keeps a
 * 60-byte summary of the last good fix. The fake behind TestEngine supplies satellite states, the
 * fix and the tick, and collects the notices sent out, so a test sets inputs there and then counts
 * or decodes the notices. Need bits pass from the receiver state through a refresh or mode change
 * into a notice, sent when they differ from the last set. Summaries pass from the fix view into
 * stored memory and come back on request if the receiver time is close enough.
 */
#include "engine/store/ast_state.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/store/ast_checks.h"
#include "engine/store/ast_fix_summary.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_records.h"
#include "engine/store/tests/test_engine.h"

namespace {

// A receiver that lacks nothing.
void Fill_All(TestEngine& e) {
  for (int i = 0; i < 32; ++i) {
    e.fake.alm_state[i] = 1;
    e.fake.eph_state[i] = 1;
  }
  e.fake.utc = e.fake.iono = true;
  e.fake.have_fix = true;
  e.fake.fix.pos_valid = 1;
  // Class 6 is the lowest that needs no time aiding here; the need-bit cases show class 5 raising
  // 0x040.
  e.Set_Rx_Time(2300, 1000.0, 6);
  e.aid.bad_sv = 1;
}

// The values carry fractions and a negative heading on purpose, so that the packed record shows
// where truncation and wrapping take place. Grade 5 is stored as 1 at offset 12 and grade 4 as 0,
// while grade 3 gives no summary.
void Good_Fix(TestEngine& e, int grade = 5) {
  e.fake.have_fix = true;
  CoreFixView& f = e.fake.fix;
  f.pos_grade = grade;
  f.pos_valid = 1;
  f.week = 2300;
  f.tow = 345600.4;
  f.clock_bias = 0.0;
  f.tick = 90000;
  f.lat = 0.9;
  f.lon = -0.1;
  f.height = 123.9;
  f.summary_acc[0] = 5.0f;
  f.summary_acc[1] = 7.0f;
  f.summary_acc[2] = 12.7f;
  f.summary_acc[3] = 0.5f;
  f.out_speed = 10.0f;
  f.heading = -90.5f;
  f.hdop = 1.2f;
  e.fake.first_fix = 60000;
}

}  // namespace

TEST(AstState, ModeChangesNotifyOnce) {
  TestEngine e;
  // A mode out of range is refused with 0 and leaves the current mode alone.
  EXPECT_EQ(Core_Set_AGPS_Mode(&e.ctx, 3), 0);
  EXPECT_EQ(Core_Get_AGPS_Mode(&e.ctx), 0);
  EXPECT_EQ(Core_Set_AGPS_Mode(&e.ctx, 1), 1);
  // Setting the same mode again succeeds but sends nothing, so the notice count stays at one.
  // Going back to mode 0 further down is silent too.
  EXPECT_EQ(Core_Set_AGPS_Mode(&e.ctx, 1), 1);
  ASSERT_EQ(e.fake.notices.size(), 1u);
  EXPECT_EQ(e.fake.notices[0].code, 730);
  EXPECT_EQ(Le_Get_U16(e.fake.notices[0].data.data()), 0x16F);  // all but DGPS and acquisition
  EXPECT_EQ(e.ast.need_bits, 0x16F);
  EXPECT_EQ(Core_Set_AGPS_Mode(&e.ctx, 0), 1);
  EXPECT_EQ(e.fake.notices.size(), 1u);
}

// A first aiding session drops the receiver time only if its class is below 3 and there has been
// no first fix. The first_aiding flag is cleared in that same case and otherwise stays set, which
// is why valid_after serves for both checks.
TEST(AstState, FirstAidingInvalidatesAWeakReceiverTime) {
  struct Case {
    int cls;
    uint32_t first_fix;
    int valid_after;
  } cases[] = {{2, 0, 0}, {3, 0, 1}, {2, 5000, 1}};
  for (const auto& c : cases) {
    TestEngine e;
    e.Set_Rx_Time(2300, 10.0, c.cls);
    e.fake.first_fix = c.first_fix;
    e.ast.first_aiding = 1;
    e.ast.aided_time_tick = 77;
    Core_Set_AGPS_Mode(&e.ctx, 2);
    EXPECT_EQ(e.rx.valid, c.valid_after) << c.cls;
    EXPECT_EQ(e.ast.first_aiding, c.valid_after) << c.cls;
  }
}

// Every case starts from a receiver that lacks nothing and changes one condition, so the expected
// value is the single bit for that condition, or 0 where the change must not matter.
TEST(AstState, NeedBits) {
  struct Case {
    const char* name;
    void (*change)(TestEngine&);
    uint16_t bits;
  } cases[] = {
      {"nothing needed", [](TestEngine&) {}, 0},
      {"23 almanacs",
       [](TestEngine& e) {
         // Clearing nine of 32 leaves 23 almanacs, which is too few and raises 0x001.
         e.fake.alm_state[0] = 0;
         e.fake.alm_state[1] = 0;
         e.fake.alm_state[2] = 0;
         e.fake.alm_state[3] = 0;
         e.fake.alm_state[4] = 0;
         e.fake.alm_state[5] = 0;
         e.fake.alm_state[6] = 0;
         e.fake.alm_state[7] = 0;
         e.fake.alm_state[8] = 0;
       },
       0x001},
      {"almanacs ignored in mode 2",
       [](TestEngine& e) {
         for (int& a : e.fake.alm_state) a = 0;
         e.ast.mode = 2;
         // Mode 2 asks for acquisition assistance, so it must be present here or 0x080 would hide
         // the result for the almanacs.
         e.fake.acq_assist = true;
       },
       0},
      {"no UTC", [](TestEngine& e) { e.fake.utc = false; }, 0x002},
      {"no ionosphere", [](TestEngine& e) { e.fake.iono = false; }, 0x004},
      {"5 ephemerides",
       [](TestEngine& e) {
         // State 2 does not count as an ephemeris for this purpose: 27 entries get it, which
         // leaves the five with state 1.
         for (int i = 5; i < 32; ++i) e.fake.eph_state[i] = 2;
       },
       0x008},
      {"DGPS with 5 SVs",
       [](TestEngine& e) {
         e.settings.dgps_mode = 1;
         e.fake.dgps_svs = 5;
       },
       0x010},
      {"DGPS with 6 SVs",
       [](TestEngine& e) {
         e.settings.dgps_mode = 1;
         e.fake.dgps_svs = 6;
       },
       0},
      {"no position", [](TestEngine& e) { e.fake.fix.pos_valid = 0; }, 0x020},
      {"time class 5", [](TestEngine& e) { e.rx.time_class = 5; }, 0x040},
      {"time not valid", [](TestEngine& e) { e.rx.valid = 0; }, 0x040},
      {"mode 2 without acquisition assistance", [](TestEngine& e) { e.ast.mode = 2; }, 0x080},
      {"no bad-SV assistance", [](TestEngine& e) { e.aid.bad_sv = 0; }, 0x100},
  };
  for (const auto& c : cases) {
    TestEngine e;
    Fill_All(e);
    c.change(e);
    EXPECT_EQ(Ast_Get_Need_Bits(&e.ctx), c.bits) << c.name;
  }
}

// A fix of grade 4 or mode 0 needs nothing, however much is missing. In mode 1 with two
// ephemerides the level is 6 if position or good time is also absent, and 5 if both are there.
// With all ephemerides, three satellites give level 2 and four give 0.
TEST(AstState, NeedLevel) {
  struct Case {
    const char* name;
    int mode;
    int grade;
    int eph;
    bool pos;
    int cls;
    int svs;
    int level;
  } cases[] = {
      {"mode 0", 0, 0, 0, false, 0, 0, 0},
      {"fix type 4", 1, 4, 0, false, 0, 0, 0},
      {"mode 2", 2, 3, 32, true, 9, 8, 2},
      {"ephemerides and position", 1, 3, 2, false, 9, 8, 6},
      {"ephemerides and time", 1, 3, 2, true, 4, 8, 6},
      {"ephemerides only", 1, 3, 2, true, 9, 8, 5},
      {"three satellites", 1, 3, 32, true, 9, 3, 2},
      {"nothing", 1, 3, 32, true, 9, 4, 0},
  };
  for (const auto& c : cases) {
    TestEngine e;
    Fill_All(e);
    e.ast.mode = static_cast<uint8_t>(c.mode);
    e.fake.fix.pos_grade = c.grade;
    for (int i = 0; i < 32; ++i) e.fake.eph_state[i] = i < c.eph ? 1 : 0;
    e.fake.fix.pos_valid = c.pos ? 1 : 0;
    e.rx.time_class = c.cls;
    e.fake.fix.sv_count = c.svs;
    EXPECT_EQ(Ast_Get_Need_Level(&e.ctx), c.level) << c.name;
  }
}

TEST(AstState, RefreshNotifiesChangesOnly) {
  TestEngine e;
  Fill_All(e);
  Ast_Refresh(&e.ctx);  // mode 0: nothing
  EXPECT_TRUE(e.fake.notices.empty());
  e.ast.mode = 1;
  Ast_Refresh(&e.ctx);
  Ast_Refresh(&e.ctx);
  // The bits are still 0, equal to what was last recorded, so entering mode 1 alone causes no
  // notice.
  EXPECT_TRUE(e.fake.notices.empty());  // still 0
  e.fake.iono = false;
  Ast_Refresh(&e.ctx);
  Ast_Refresh(&e.ctx);
  ASSERT_EQ(e.fake.notices.size(), 1u);
  // Two refreshes after the ionosphere was lost give one notice, since the second finds the bits
  // unchanged.
  EXPECT_EQ(Le_Get_U16(e.fake.notices[0].data.data()), 0x004);
}

// Reads the stored record back by byte offset, so it fixes the little-endian layout as well as the
// values. Angles change from radians to degrees and the tow from seconds to milliseconds. Height
// 123.9 and the third accuracy 12.7 are cut to 123 and 12, not rounded.
TEST(AstFixSummary, ThreeDimensionalFixIsStored) {
  TestEngine e;
  Good_Fix(e);
  ASSERT_EQ(Ast_Store_Fix_Summary(&e.ctx), 1);
  uint8_t bytes[60];
  ASSERT_EQ(Nv_Load_Fix_Summary(&e.nv, bytes), 1);
  EXPECT_EQ(Le_Get_U32(bytes + 0), 0xA5C0u);
  EXPECT_EQ(Le_Get_U32(bytes + 4), 2300u);
  EXPECT_EQ(Le_Get_U32(bytes + 8), 345600400u);
  EXPECT_EQ(Le_Get_U32(bytes + 12), 1u);
  EXPECT_DOUBLE_EQ(Le_Get_F64(bytes + 16), 0.9 * 180.0 / M_PI);
  EXPECT_DOUBLE_EQ(Le_Get_F64(bytes + 24), -0.1 * 180.0 / M_PI);
  EXPECT_EQ(Le_Get_I32(bytes + 32), 123);
  EXPECT_EQ(Le_Get_F32(bytes + 36), 5.0f);
  EXPECT_EQ(Le_Get_F32(bytes + 40), 7.0f);
  EXPECT_EQ(Le_Get_U32(bytes + 44), 12u);
  EXPECT_EQ(Le_Get_F32(bytes + 48), 0.5f);
  EXPECT_EQ(Le_Get_U16(bytes + 52), 67);
  // 10 m/s x 3.6 = 36 km/h.
  EXPECT_EQ(Le_Get_U16(bytes + 54), 36);   // 10 m/s
  // The sum is 269.5, and the fraction is cut off.
  EXPECT_EQ(Le_Get_U16(bytes + 56), 269);  // -90.5 + 360
  EXPECT_EQ(Le_Get_U16(bytes + 58), 0);
}

// The 50 is added when there is no first fix, when the fix comes 400 ticks after the first one but
// not at 500, or when HDOP is 5.1. It goes to three of the accuracies; acc3 keeps its whole value
// of 12.
TEST(AstFixSummary, AccuracyWidenedForEarlyOrPoorFixes) {
  struct Case {
    uint32_t first;
    uint32_t tick;
    float hdop;
    bool widened;
  } cases[] = {
      {0, 90000, 1.0f, true},
      {89600, 90000, 1.0f, true},
      {89500, 90000, 1.0f, false},
      {1000, 90000, 5.1f, true},
  };
  for (const auto& c : cases) {
    TestEngine e;
    Good_Fix(e);
    e.fake.first_fix = c.first;
    e.fake.fix.tick = c.tick;
    e.fake.fix.hdop = c.hdop;
    AstFixSummary rec;
    ASSERT_EQ(Ast_Make_Fix_Summary(&e.ctx, &rec), 1);
    const float add = c.widened ? 50.0f : 0.0f;
    EXPECT_EQ(rec.acc1, 5.0f + add);
    EXPECT_EQ(rec.acc2, 7.0f + add);
    EXPECT_EQ(rec.acc3, 12u);
    EXPECT_EQ(rec.acc4, 0.5f + add);
  }
}

TEST(AstFixSummary, FixTypeThreeStoresNothing) {
  TestEngine e;
  Good_Fix(e, 3);
  AstFixSummary rec;
  EXPECT_EQ(Ast_Make_Fix_Summary(&e.ctx, &rec), 0);
  EXPECT_EQ(Ast_Make_Fix_Summary(&e.ctx, nullptr), 0);
  // Ast_Epoch is what stores the summary in normal running, so a grade 3 epoch must leave the
  // memory empty and the grade 4 epoch below must fill it.
  Ast_Epoch(&e.ctx);
  uint8_t bytes[60];
  EXPECT_EQ(Nv_Load_Fix_Summary(&e.nv, bytes), 0);
  Good_Fix(e, 4);
  Ast_Epoch(&e.ctx);
  EXPECT_EQ(Nv_Load_Fix_Summary(&e.nv, bytes), 1);
  EXPECT_EQ(Le_Get_U32(bytes + 12), 0u);
}

TEST(AstFixSummary, StoredFixOfferedWithinAnHour) {
  struct Case {
    double age;
    int cls;
    int offered;
  } cases[] = {
      {3600.0, 6, 1}, {3601.0, 6, 0}, {-3600.0, 6, 1}, {-3601.0, 6, 0}, {0.0, 1, 0},
  };
  for (const auto& c : cases) {
    TestEngine e;
    Good_Fix(e);
    ASSERT_EQ(Ast_Store_Fix_Summary(&e.ctx), 1);
    // Receiver time: the record's time plus age, taken 2 s before the current tick.
    e.fake.tick = 50000;
    // The check has to carry the receiver time forward by the 2 s between tick 48000 and 50000.
    // Without that step an age of 3601 s would look like 3599 s and be offered, and -3600 s would
    // look like -3602 s and be refused.
    e.Set_Rx_Time(2300, 345600.4 + c.age - 2.0, c.cls);
    e.rx.tick = 48000;
    AstFixSummary rec;
    EXPECT_EQ(Ast_Check_Stored_Fix(&e.ctx, &rec), c.offered) << c.age;
    // The record is filled in even when it is not offered, so the return value alone decides
    // whether it may be used.
    EXPECT_EQ(rec.marker, 0xA5C0u);
  }
}

TEST(AstChecks, TimeAndPositionReportedOnce) {
  TestEngine e;
  Good_Fix(e);
  e.Set_Rx_Time(2300, 1000.0, 11);
  e.rx.tick = 20000;
  // Carried 10 s forward to tick 20000, the aid reads 1000.5 against a receiver time of 1000.0.
  e.time_aid = TimeAidRecord{2300, 990.5, 0.1f, 10000};  // 10 s earlier, 0.5 s apart
  e.aid.pos_input = 1;
  e.aid.lat = e.fake.fix.lat;
  e.aid.lon = e.fake.fix.lon;
  // Latitude and longitude match the fix, so the height alone makes up the reported 123.4.
  e.aid.height = e.fake.fix.height + 123.4;
  Ast_Check_Reports(&e.ctx);
  // One report each for time and position, the position last, as last_report shows. Both check
  // flags then drop to 0, which keeps the second call silent.
  EXPECT_EQ(e.aid_input.reports, 2u);
  EXPECT_EQ(e.ast.time_check, 0);
  EXPECT_EQ(e.ast.pos_check, 0);
  EXPECT_EQ(std::string(e.aid_input.last_report).rfind("$PNVQ013,CHK,Loc,Dif_m,123.4*", 0), 0u)
      << e.aid_input.last_report;
  Ast_Check_Reports(&e.ctx);
  EXPECT_EQ(e.aid_input.reports, 2u);
}

TEST(AstChecks, TimeDifference) {
  TestEngine e;
  e.Set_Rx_Time(2300, 1000.0, 11);
  e.rx.tick = 20000;
  e.time_aid = TimeAidRecord{2300, 990.5, 0.1f, 10000};
  Ast_Check_Reports(&e.ctx);
  EXPECT_EQ(std::string(e.aid_input.last_report).rfind("$PNVQ013,CHK,Time,Dif_sec,0.500000000*", 0), 0u)
      << e.aid_input.last_report;
  TestEngine weak;
  // Class 10 is too weak for the comparison. The check stays pending with time_check at 1 rather
  // than being used up.
  weak.Set_Rx_Time(2300, 1000.0, 10);
  weak.time_aid = TimeAidRecord{2300, 990.5, 0.1f, 10000};
  Ast_Check_Reports(&weak.ctx);
  EXPECT_EQ(weak.aid_input.reports, 0u);
  EXPECT_EQ(weak.ast.time_check, 1);
}

// Walks through the four requests on one engine, so the order matters: each step relies on the
// state left by those before it. A request can return 0 and still be answered with 733, as happens
// with too few measurements or a grade 3 fix.
TEST(AstRequests, SummaryRequestsNotifyTheHost) {
  TestEngine e;
  Fill_All(e);
  Good_Fix(e);
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, Msg(485).b.data(), Msg(485).b.size()), 0);
  ASSERT_EQ(e.fake.notices.size(), 1u);
  EXPECT_EQ(e.fake.notices[0].code, 731);
  ASSERT_EQ(e.fake.notices[0].data.size(), 60u);
  EXPECT_EQ(Le_Get_U32(e.fake.notices[0].data.data()), 0xA5C0u);
  EXPECT_EQ(
      std::string(e.aid_input.last_report).rfind("$PNVQ013,Tick,1000,TTFF,60000,FixTime,90000,HACC,5,HDOP,1.2", 0), 0u)
      << e.aid_input.last_report;

  // Four measurement entries are enough for notice 732; with three the answer is 733.
  e.fake.meas_entries = 4;
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, Msg(486).b.data(), Msg(486).b.size()), 0);
  EXPECT_EQ(e.fake.notices.back().code, 732);
  e.fake.meas_entries = 3;
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, Msg(486).b.data(), Msg(486).b.size()), 0);
  EXPECT_EQ(e.fake.notices.back().code, 733);

  // The reply sends the recorded bits as they are. Working them out again would give 0 here,
  // because this receiver lacks nothing.
  e.ast.need_bits = 0x48;
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, Msg(487).b.data(), Msg(487).b.size()), 0);
  EXPECT_EQ(e.fake.notices.back().code, 730);
  EXPECT_EQ(Le_Get_U16(e.fake.notices.back().data.data()), 0x48);

  const size_t before = e.fake.notices.size();
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, Msg(488).b.data(), Msg(488).b.size()), 2);  // nothing stored yet
  EXPECT_EQ(e.fake.notices.size(), before);
  Ast_Epoch(&e.ctx);
  // The fix is at 345600.4, so this puts the receiver 99.6 s after it, within the hour. The
  // earlier time of 1000.0 lies days away and would have the stored fix refused.
  e.Set_Rx_Time(2300, 345700.0, 6);
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, Msg(488).b.data(), Msg(488).b.size()), 0);
  EXPECT_EQ(e.fake.notices.back().code, 731);

  Good_Fix(e, 3);
  EXPECT_EQ(Host_Handle_Aiding(&e.ctx, Msg(485).b.data(), Msg(485).b.size()), 0);
  EXPECT_EQ(e.fake.notices.back().code, 733);
}
