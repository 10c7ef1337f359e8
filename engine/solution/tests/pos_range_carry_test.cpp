// Ranges carried over a lost channel report: the range run on by the channel's Doppler over the
// measured interval, its error budget, each refusal, and what the solution's view of an epoch
// takes from the channels whose reports were lost.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/solution/pos_range_carry.h"

namespace pos_range_carry_test {
namespace {

constexpr double kC = 299792458.0;
constexpr double kLambda = kC / 1575.42e6;
constexpr double kPr0 = 22000000.0;

PosCarryRec Rec(float doppler_hz) {
  PosCarryRec r{};
  r.sv = 5;
  r.settled = 1;
  r.level = 40;
  r.ref_level = 40;
  r.lock_byte = 100;
  r.grade = 15;
  r.week = 2000;
  r.tick = 50000;
  r.tow = 100.0;
  r.doppler = doppler_hz;
  r.pr = kPr0;
  return r;
}

PosCarryEpoch Epoch(uint32_t span_ms, double moved_s = 0.0) {
  PosCarryEpoch e{};
  e.tick = 50000 + span_ms;
  e.week = 2000;
  e.tow = 100.0 + span_ms * 0.001 + moved_s;
  e.settled = 1;
  e.fresh = 3;
  return e;
}

TEST(PosRangeCarry, RangeRunOnByItsDopplerOverTheMeasuredInterval) {
  // A satellite closing at 628 m/s (Doppler 3300 Hz).
  const float dop = 3300.0f;
  const double rate = -dop * kLambda;
  const struct {
    const char* name;
    PosCarryEpoch ep;
    double pr;
  } cases[] = {
      {"one second", Epoch(1000), kPr0 + rate},
      // The epochs' ticks 1084 ms apart (a late burst): taken as a second, the range was 53 m off.
      {"1084 ms", Epoch(1084), kPr0 + rate * 1.084},
      {"1500 ms", Epoch(1500), kPr0 + rate * 1.5},
      // A clock jump of a millisecond moves the time and every range of the epoch with it.
      {"a clock jump", Epoch(1000, -0.001), kPr0 + rate - 0.001 * kC},
  };
  for (const auto& c : cases) {
    const PosCarryRec rec = Rec(dop);
    double pr = 0.0;
    float range_var = 0.0f, rate_var = 0.0f;
    ASSERT_EQ(Pos_Carry_Range(&rec, &c.ep, 0.01f, &pr, &range_var, &rate_var), PosCarryRefusal::kCarried) << c.name;
    EXPECT_NEAR(pr, c.pr, 1e-3) << c.name;
    // The budget: a car's 8 m/s2 over the span, on the range and on the Doppler as a rate.
    const double span = (c.ep.tick - rec.tick) * 0.001;
    EXPECT_NEAR(std::sqrt(range_var), 4.0 * span * span, 0.01) << c.name;
    EXPECT_NEAR(std::sqrt(rate_var), 8.0 * span, 0.01) << c.name;
  }
}

// A clock jump between the two epochs (the measurement stage asked for one when the ranges left
// 18 000-27 000 km) moves the time and every range measured against it. Each row is a satellite
// whose report came whole at both epochs of a simulated receiver under 1.8 % loss both ways (sky
// at 44 S, 1999): the range carried from the first epoch stands where the second measured it.
TEST(PosRangeCarry, AClockJumpMovesTheCarriedRangeWithTheMeasuredOnes) {
  const struct {
    const char* name;
    uint32_t tick0;
    double tow0, pr0;
    float doppler0;
    uint32_t tick1;
    double tow1, pr1;
  } cases[] = {
      {"SV 12, a 5 ms jump", 101525, 604567.549, 27641256.092, -667.059f, 102525, 604568.544, 26142420.769},
      {"SV 19, a 5 ms jump", 101525, 604567.549, 28051753.968, -272.031f, 102525, 604568.544, 26552843.503},
      {"SV 9, a 26 ms jump", 135525, 604601.547, 29356759.043, -3177.575f, 136525, 604602.521, 21562759.834},
      {"SV 16, a 26 ms jump", 135525, 604601.547, 31347378.881, -3224.650f, 136525, 604602.521, 23553388.606},
      {"SV 23, a 26 ms jump", 135525, 604601.547, 31149088.008, -723.024f, 136525, 604602.521, 23354621.761},
  };
  for (const auto& c : cases) {
    PosCarryRec rec = Rec(c.doppler0);
    rec.week = 1023;
    rec.tick = c.tick0;
    rec.tow = c.tow0;
    rec.pr = c.pr0;
    PosCarryEpoch ep{};
    ep.tick = c.tick1;
    ep.week = 1023;
    ep.tow = c.tow1;
    ep.settled = 1;
    ep.fresh = 3;
    double pr = 0.0;
    float rv = 0.0f, vv = 0.0f;
    ASSERT_EQ(Pos_Carry_Range(&rec, &ep, 0.01f, &pr, &rv, &vv), PosCarryRefusal::kCarried) << c.name;
    // Well within the range's own budget (4 m at 1 s).
    EXPECT_NEAR(pr, c.pr1, 0.5) << c.name;
  }
}

TEST(PosRangeCarry, AcrossTheWeeksTurn) {
  PosCarryRec rec = Rec(-1000.0f);
  rec.week = 1999;
  rec.tow = 604799.5;
  PosCarryEpoch ep = Epoch(1000);
  ep.week = 2000;
  ep.tow = 0.5;
  double pr = 0.0;
  float rv = 0.0f, vv = 0.0f;
  ASSERT_EQ(Pos_Carry_Range(&rec, &ep, 0.0f, &pr, &rv, &vv), PosCarryRefusal::kCarried);
  EXPECT_NEAR(pr, kPr0 + 1000.0 * kLambda, 1e-3);
}

TEST(PosRangeCarry, Refusals) {
  const struct {
    const char* name;
    void (*edit)(PosCarryRec*, PosCarryEpoch*);
    PosCarryRefusal want;
  } cases[] = {
      {"no report kept", [](PosCarryRec* r, PosCarryEpoch*) { r->sv = 0; }, PosCarryRefusal::kNoReport},
      {"time unsettled now", [](PosCarryRec*, PosCarryEpoch* e) { e->settled = 0; }, PosCarryRefusal::kTimeUnsettled},
      {"time unsettled at the kept report", [](PosCarryRec* r, PosCarryEpoch*) { r->settled = 0; },
       PosCarryRefusal::kTimeUnsettled},
      {"two fresh ranges", [](PosCarryRec*, PosCarryEpoch* e) { e->fresh = 2; }, PosCarryRefusal::kFewFresh},
      {"after the first fix, four fresh",
       [](PosCarryRec*, PosCarryEpoch* e) {
         e->fix_given = 1;
         e->fresh = 4;
       },
       PosCarryRefusal::kFixGiven},
      {"after the first fix, three fresh", [](PosCarryRec*, PosCarryEpoch* e) { e->fix_given = 1; },
       PosCarryRefusal::kCarried},
      {"the report of this epoch", [](PosCarryRec*, PosCarryEpoch* e) { e->tick = 50000; }, PosCarryRefusal::kSpan},
      {"a report after the epoch", [](PosCarryRec*, PosCarryEpoch* e) { e->tick = 49000; }, PosCarryRefusal::kSpan},
      {"1501 ms old",
       [](PosCarryRec*, PosCarryEpoch* e) {
         e->tick = 51501;
         e->tow = 101.501;
       },
       PosCarryRefusal::kSpan},
      {"a clock jump of 2 ms", [](PosCarryRec*, PosCarryEpoch* e) { e->tow += 0.002; }, PosCarryRefusal::kCarried},
      {"a clock jump of 50 ms", [](PosCarryRec*, PosCarryEpoch* e) { e->tow -= 0.05; }, PosCarryRefusal::kCarried},
      {"time set 51 ms back", [](PosCarryRec*, PosCarryEpoch* e) { e->tow -= 0.051; }, PosCarryRefusal::kTimeMoved},
      {"time set 2.5 ms on", [](PosCarryRec*, PosCarryEpoch* e) { e->tow += 0.0025; }, PosCarryRefusal::kTimeMoved},
      {"time set 7.01 ms on", [](PosCarryRec*, PosCarryEpoch* e) { e->tow += 0.00701; }, PosCarryRefusal::kTimeMoved},
      {"time set a second on", [](PosCarryRec*, PosCarryEpoch* e) { e->tow += 1.0; }, PosCarryRefusal::kTimeMoved},
      {"the week learnt between the epochs", [](PosCarryRec* r, PosCarryEpoch*) { r->week = 0; },
       PosCarryRefusal::kTimeMoved},
      {"time of week not a number", [](PosCarryRec*, PosCarryEpoch* e) { e->tow = NAN; }, PosCarryRefusal::kTimeMoved},
  };
  for (const auto& c : cases) {
    PosCarryRec rec = Rec(-1000.0f);
    PosCarryEpoch ep = Epoch(1000);
    c.edit(&rec, &ep);
    double pr = -1.0;
    float rv = -1.0f, vv = -1.0f;
    EXPECT_EQ(Pos_Carry_Range(&rec, &ep, 0.01f, &pr, &rv, &vv), c.want) << c.name;
    if (c.want != PosCarryRefusal::kCarried) {
      EXPECT_EQ(pr, -1.0) << c.name << ": a refused range is handed nothing";
    }
  }
}

// An epoch's set: channels 0-3 on SVs 1-4 with whole ranges, time settled.
ChanMeasSet Set(uint32_t tick) {
  ChanMeasSet s{};
  s.valid = 1;
  s.tick = tick;
  s.week = 2000;
  s.tow = 100.0 + (tick - 50000) * 0.001;
  s.time_set_state = kCarrySettledTimeSet;
  s.time_class = 11;
  for (int ch = 0; ch < 4; ++ch) {
    s.sv[ch] = static_cast<uint8_t>(ch + 1);
    s.grade[ch] = 15;
    s.level[ch] = 40;
    s.ref_level[ch] = 40;
    s.lock_byte[ch] = 100;
    s.lock_count[0][ch] = s.lock_count[1][ch] = s.lock_count[2][ch] = 500;
    s.pseudorange[ch] = kPr0 + 1000.0 * ch;
    s.doppler[ch] = -500.0f;
    s.carrier_phase[ch] = 1.0e6;
  }
  return s;
}

struct Rig {
  PosCarryRec recs[kNumChannels] = {};
  uint8_t eph[32] = {1, 1, 1, 1, 1};
  ChanMeasSet view{};
  float rv[kNumChannels] = {}, vv[kNumChannels] = {};
  int Run(const ChanMeasSet& s, uint8_t fix_given = 0) {
    std::memset(&view, 0xA5, sizeof view);
    return Pos_Carry_Lost_Ranges(recs, &s, eph, fix_given, &view, rv, vv);
  }
};

TEST(PosRangeCarry, LostReportCarriedIntoTheSolutionsView) {
  Rig rig;
  ASSERT_EQ(rig.Run(Set(50000)), 0);
  ChanMeasSet s = Set(51000);
  s.sv[3] = 0;  // channel 3's report lost
  s.grade[3] = 0;
  s.pseudorange[3] = 0.0;
  ASSERT_EQ(rig.Run(s), 1);
  EXPECT_EQ(rig.view.sv[3], 4);
  EXPECT_NEAR(rig.view.pseudorange[3], kPr0 + 3000.0 + 500.0 * kLambda, 1e-3);
  EXPECT_EQ(rig.view.grade[3], kCarryMaxGrade) << "no carrier of this epoch";
  EXPECT_EQ(rig.view.carrier_phase[3], 0.0);
  EXPECT_EQ(rig.view.lock_count[2][3], 0);
  EXPECT_GT(rig.rv[3], 0.0f);
  EXPECT_GT(rig.vv[3], 0.0f);
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(rig.view.pseudorange[ch], s.pseudorange[ch]) << ch;
    EXPECT_EQ(rig.rv[ch], 0.0f) << ch;
  }
  // Lost again: the range is carried from the last measured report only, now two seconds old.
  s = Set(52000);
  s.sv[3] = 0;
  EXPECT_EQ(rig.Run(s), 0);
}

TEST(PosRangeCarry, WhatIsNotCarried) {
  const struct {
    const char* name;
    void (*edit)(Rig*, ChanMeasSet* first, ChanMeasSet* lost);
  } cases[] = {
      {"the satellite on another channel this epoch",
       [](Rig*, ChanMeasSet*, ChanMeasSet* s) {
         s->sv[5] = 4;
         s->grade[5] = 15;
         s->pseudorange[5] = kPr0 + 3000.0;
       }},
      {"no ephemeris", [](Rig* r, ChanMeasSet*, ChanMeasSet*) { r->eph[3] = 0; }},
      {"a weak range kept nothing", [](Rig*, ChanMeasSet* f, ChanMeasSet*) { f->grade[3] = 9; }},
      {"a part-millisecond range kept nothing", [](Rig*, ChanMeasSet* f, ChanMeasSet*) { f->pseudorange[3] = 1000.0; }},
      {"the time unsettled at the report", [](Rig*, ChanMeasSet* f, ChanMeasSet*) { f->time_class = 8; }},
      {"two fresh ranges", [](Rig*, ChanMeasSet*, ChanMeasSet* s) { s->sv[2] = 0; }},
      {"after the first fix, four fresh",
       [](Rig*, ChanMeasSet*, ChanMeasSet* s) {
         s->sv[5] = 9;
         s->grade[5] = 15;
         s->pseudorange[5] = kPr0;
         s->valid = 2;  // marks the row: run with the first fix given
       }},
  };
  for (const auto& c : cases) {
    Rig rig;
    rig.eph[8] = 1;
    ChanMeasSet first = Set(50000);
    ChanMeasSet lost = Set(51000);
    lost.sv[3] = 0;
    c.edit(&rig, &first, &lost);
    rig.Run(first);
    const uint8_t given = lost.valid == 2 ? 1 : 0;
    EXPECT_EQ(rig.Run(lost, given), 0) << c.name;
    EXPECT_EQ(rig.rv[3], 0.0f) << c.name;
    EXPECT_EQ(rig.view.sv[3], 0xA5) << c.name << ": the view is left alone";
  }
}

// Channels whose reports were lost this epoch, not the sky: each kept a whole report lately of a
// satellite no channel reports now. The rows are what the link and the sky leave of four channels
// that reported whole ranges at 50 s.
TEST(PosRangeCarry, ReportsLostOnTheWay) {
  const struct {
    const char* name;
    uint32_t tick;                     // ms, the epoch
    void (*edit)(ChanMeasSet* epoch);  // from four channels reporting
    int lost;
  } cases[] = {
      {"every report lost", 51000, [](ChanMeasSet* s) { std::memset(s->sv, 0, sizeof s->sv); }, 4},
      {"every report lost, the last ones 5 s old", 55000, [](ChanMeasSet* s) { std::memset(s->sv, 0, sizeof s->sv); },
       4},
      {"every report lost, the last ones 5.001 s old", 55001,
       [](ChanMeasSet* s) { std::memset(s->sv, 0, sizeof s->sv); }, 0},
      {"one report came, three lost", 51000, [](ChanMeasSet* s) { s->sv[1] = s->sv[2] = s->sv[3] = 0; }, 3},
      {"every channel reported, none with a range (the sky lost)", 51000,
       [](ChanMeasSet* s) {
         for (int ch = 0; ch < 4; ++ch) {
           s->grade[ch] = 3;
           s->pseudorange[ch] = 0.0;
         }
       },
       0},
      {"a lost channel's satellite reported on another channel", 51000,
       [](ChanMeasSet* s) {
         s->sv[2] = s->sv[3] = 0;
         s->sv[6] = 4;
       },
       1},
      {"reports of the same tick", 50000, [](ChanMeasSet* s) { std::memset(s->sv, 0, sizeof s->sv); }, 0},
  };
  for (const auto& c : cases) {
    Rig rig;
    ASSERT_EQ(rig.Run(Set(50000)), 0) << c.name;
    ChanMeasSet s = Set(c.tick);
    c.edit(&s);
    EXPECT_EQ(Pos_Lost_Report_Count(rig.recs, &s, kLostReportSpanMs), c.lost) << c.name;
  }
  // A channel whose last report was weak or partial kept nothing: its loss says nothing of the link.
  Rig rig;
  ChanMeasSet first = Set(50000);
  first.grade[0] = 9;
  first.pseudorange[1] = 1000.0;
  rig.Run(first);
  ChanMeasSet s = Set(51000);
  std::memset(s.sv, 0, sizeof s.sv);
  EXPECT_EQ(Pos_Lost_Report_Count(rig.recs, &s, kLostReportSpanMs), 2);
}

}  // namespace
}  // namespace pos_range_carry_test
