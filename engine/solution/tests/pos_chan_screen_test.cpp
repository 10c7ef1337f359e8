// Channel screening before and after the measurement updates. With a zero covariance the
// post-update residual is the innovation and its variance R minus the common part, so the
// normalised residual of a channel is innovation^2 / (R - common part).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/solution/pos_chan_screen.h"

namespace {

// Values sent through the hooks table by the screen under test.
std::vector<int>* g_screen_bits = nullptr;

struct Screen {
  std::unique_ptr<PosState> st = std::make_unique<PosState>();
  std::unique_ptr<PosEpochWork> w = std::make_unique<PosEpochWork>();
  std::unique_ptr<SvStateTable> svs = std::make_unique<SvStateTable>();
  ChanMeasSet cms{};
  SvFlagRec flags{};
  PosEngineEnv env{};
  EngineContext ctx{};
  CoreLinks links{};
  uint8_t eph_states[32] = {};
  std::vector<int> screen_bits;  // values sent through the hooks table

  Screen() {
    g_screen_bits = &screen_bits;
    links.send_screen_bit = [](EngineContext*, int on) { g_screen_bits->push_back(on); };
    ctx.links = &links;
    env.ctx = &ctx;
    for (int sv = 0; sv < 32; ++sv) {
      eph_states[sv] = 1;
      svs->sv[sv].source_kind = kSvSourceEphemeris;
    }
    for (int ch = 0; ch < kNumChannels; ++ch) st->chan_use[ch] = 1;
  }
  // A range channel on SV ch+1 whose normalised residual is s (R 100, no common part).
  void Range(int ch, float s, uint8_t level = 40) {
    KfMeasSet& pr = w->pr_set;
    w->sv[ch] = static_cast<uint8_t>(ch + 1);
    w->level[ch] = level;
    w->chan_state[ch] = 5;
    pr.usable[ch] = 1;
    ++pr.usable_count;
    pr.total_var[ch] = 100.0f;
    pr.residual[ch] = std::sqrt(s * 100.0f);
  }
  void Run() { Pos_Screen_Chan_Meas(0, eph_states, st.get(), w.get(), &flags, &env); }
};

struct MarkCase {
  const char* name;
  float worst;          // normalised residual of channel 0
  uint8_t worst_level;  // dB-Hz
  int strong;           // other channels above 34 dB-Hz
  double dx_north;      // m, position part of the error-state estimate
  bool marked;
};

TEST(PosChanScreen, HoldExaminesTheRangeClassAndMarksTheEpoch) {
  const MarkCase cases[] = {
      {"marked", 400.0f, 30, 5, 0.0, true},
      {"C/N0 of 33 dB-Hz", 400.0f, 33, 5, 0.0, true},
      {"C/N0 of 34 dB-Hz", 400.0f, 34, 5, 0.0, false},
      {"only four strong channels", 400.0f, 30, 4, 0.0, false},
      {"maximum of 100", 100.0f, 30, 5, 0.0, false},
      {"correction of 4999.9 m", 400.0f, 30, 5, 4999.9, true},
      {"correction of 5000 m", 400.0f, 30, 5, 5000.0, false},
  };
  for (const MarkCase& c : cases) {
    Screen s;
    s.st->stats_hold = 1;
    s.st->resid_countdown = 2;
    s.st->kf.dx[3] = c.dx_north;
    s.Range(0, c.worst, c.worst_level);
    for (int ch = 1; ch <= 5; ++ch) s.Range(ch, 1.0f, ch <= c.strong ? 40 : 30);
    s.Run();
    EXPECT_EQ(s.w->pr_set.update_state[0], c.marked ? 1 : 0) << c.name;
    EXPECT_EQ(s.flags.suspect[0], c.marked ? 1 : 0) << c.name;
    EXPECT_EQ(s.st->chan_use[0], c.marked ? 0 : 1) << c.name;
    if (c.marked) {
      EXPECT_EQ(s.env.diag.code[5], 11) << c.name;
    }
    for (int sv = 1; sv < 32; ++sv) EXPECT_EQ(s.flags.suspect[sv], 0) << c.name << " SV " << sv + 1;
    EXPECT_EQ(s.st->resid_countdown, 2) << c.name;  // below 2500: the count-down is left alone
    EXPECT_EQ(s.w->fix_mode, 0) << c.name;
  }
}

TEST(PosChanScreen, HoldCountDownAllowsOneSuspectEveryFifthEpoch) {
  struct Step {
    float worst;
    uint8_t before, after;
    bool allowed;
  } steps[] = {
      {3000.0f, 2, 1, false}, {3000.0f, 1, 0, false},
      {3000.0f, 0, 4, true},  {2000.0f, 4, 4, false},  // 2500 or less: no count
      {3000.0f, 4, 3, false}, {2.0e6f, 1, 4, true},    // above 1e6 already at 1
      {2.0e6f, 2, 1, false},
  };
  for (const Step& c : steps) {
    Screen s;
    s.st->stats_hold = 1;
    s.st->first_fix_tick = 0;  // no first fix: the range event fires at once
    s.st->resid_countdown = c.before;
    s.Range(0, c.worst, 40);  // strong: never marked
    for (int ch = 1; ch <= 5; ++ch) s.Range(ch, 1.0f);
    s.Run();
    EXPECT_EQ(s.st->resid_countdown, c.after) << c.worst << " from " << int(c.before);
    // The one suspect under the hold makes the whole fix suspect.
    EXPECT_EQ(s.w->fix_mode, c.allowed ? 2 : 0) << c.worst << " from " << int(c.before);
    EXPECT_EQ(s.flags.suspect[20], c.allowed ? 1 : 0) << c.worst << " from " << int(c.before);
    EXPECT_EQ(s.st->reset.flag, c.allowed ? 1 : 0) << c.worst << " from " << int(c.before);
    EXPECT_EQ(s.w->pr_set.update_state[0], c.allowed ? 2 : 0) << c.worst << " from " << int(c.before);
  }
}

TEST(PosChanScreen, LowCountSetsAndClearsTheScreeningBit) {
  struct Case {
    const char* name;
    uint8_t low_count;
    uint8_t flag_before;
    uint8_t dyn_mode;
    float inflation_before;
    float inflation;
    uint8_t flag_after;
    std::vector<int> sent;
  } cases[] = {
      {"6: inflation 50", 6, 0, 2, 0.0f, 50.0f, 0, {}},
      {"8: flag and bit set", 8, 0, 2, 0.0f, 50.0f, 1, {1}},
      {"8 above mode 4: inflation 10", 8, 0, 6, 0.0f, 10.0f, 1, {1}},
      {"back at 0: exactly 5", 0, 1, 2, 12.0f, 5.0f, 0, {0}},
      {"back at 0 from below 5", 0, 1, 2, 2.0f, 5.0f, 0, {0}},
      {"0 without the flag", 0, 0, 2, 12.0f, 12.0f, 0, {}},
      {"9 keeps the flag", 9, 1, 2, 0.0f, 0.0f, 1, {}},
  };
  for (const Case& c : cases) {
    Screen s;
    s.st->low_count = c.low_count;
    s.st->condition_flag = c.flag_before;
    s.st->dyn_mode = c.dyn_mode;
    s.w->inflation[0] = c.inflation_before;
    s.Run();
    EXPECT_FLOAT_EQ(s.w->inflation[0], c.inflation) << c.name;
    EXPECT_EQ(s.st->condition_flag, c.flag_after) << c.name;
    EXPECT_EQ(s.screen_bits, c.sent) << c.name;
  }
}

TEST(PosChanScreen, FixMode1FlagsEverySuspect) {
  Screen s;
  s.st->stats_hold = 0;
  s.st->first_fix_tick = 0;  // the range event fires at once
  s.Range(0, 400.0f);
  s.Range(1, 380.0f);  // 400 is not 1.1 x 380: no exclusion
  for (int ch = 2; ch <= 6; ++ch) s.Range(ch, 1.0f);
  s.Range(7, 20.0f);
  s.Run();
  EXPECT_EQ(s.w->fix_mode, 2);  // more than 2 suspects: the whole fix is suspect
  Screen t;
  t.st->first_fix_tick = 0;
  t.Range(0, 400.0f);
  t.Range(1, 380.0f);
  for (int ch = 2; ch <= 6; ++ch) t.Range(ch, 1.0f);
  t.w->chan_state[1] = 3;
  t.Run();
  EXPECT_EQ(t.w->fix_mode, 1);
  EXPECT_EQ(t.flags.suspect[0], 1);
  EXPECT_EQ(t.flags.suspect[1], 1);
  EXPECT_EQ(t.flags.req[0], 1);
  EXPECT_EQ(t.flags.req[1], 0);
  EXPECT_EQ(t.w->pr_set.update_state[0], 2);
  EXPECT_EQ(t.w->pr_set.update_state[1], 2);
  EXPECT_EQ(t.env.diag.code[5], 12);
  for (int ch = 2; ch <= 6; ++ch) EXPECT_EQ(t.flags.suspect[ch], 0) << ch;
  EXPECT_EQ(t.st->reset.flag, 1);
  EXPECT_EQ(Reset_Code(t.st->reset.reason), 61);
  // An SV on an extended ephemeris keeps its measurements.
  Screen x;
  x.st->first_fix_tick = 0;
  x.Range(0, 400.0f);
  x.Range(1, 380.0f);
  for (int ch = 2; ch <= 6; ++ch) x.Range(ch, 1.0f);
  x.eph_states[0] = 2;
  x.Run();
  EXPECT_EQ(x.w->fix_mode, 1);
  EXPECT_EQ(x.flags.suspect[0], 0);
  EXPECT_EQ(x.w->pr_set.update_state[0], 0);
  EXPECT_EQ(x.flags.suspect[1], 1);
}

struct BoostCase {
  const char* name;
  float elev;         // degrees
  uint8_t level;      // dB-Hz
  float range_innov;  // m
  int32_t source;
  bool flag31;
  bool leaves;
};

TEST(PosChanScreen, LowWeakRateChannelsAreJudgedHarder) {
  const BoostCase cases[] = {
      {"high", 20.0f, 25, -200.0f, kSvSourceEphemeris, false, false},
      {"16 degrees", 16.0f, 25, -200.0f, kSvSourceEphemeris, true, false},
      {"8 degrees", 8.0f, 25, -200.0f, kSvSourceEphemeris, true, true},
      {"8 degrees at 30 dB-Hz", 8.0f, 30, -200.0f, kSvSourceEphemeris, false, false},
      {"range innovation of -128", 8.0f, 25, -128.0f, kSvSourceEphemeris, false, false},
      {"almanac state", 8.0f, 25, -200.0f, kSvSourceAlmanac, false, false},
  };
  for (const BoostCase& c : cases) {
    Screen s;
    s.st->stats_hold = 0;
    s.st->first_fix_tick = 1000;
    s.w->tick = 60000;
    s.w->time_class = 9;
    KfMeasSet& rr = s.w->rr_set;
    // Four consistent rate channels: count B = 4, thresholds TA 6 and TB 36.
    for (int ch = 0; ch < 5; ++ch) {
      s.w->sv[ch] = static_cast<uint8_t>(ch + 1);
      s.w->level[ch] = 40;
      rr.usable[ch] = 1;
      rr.residual[ch] = 1.0f;
      rr.innov_var[ch] = 1.0f;
    }
    rr.usable_count = 5;
    // Channel 4: innovation 5 m/s, nA 5, nB 25 / 0.8 = 31.
    rr.residual[4] = 5.0f;
    rr.innov_var[4] = 5.0f;
    rr.var[4].extra = 4.2f;
    s.w->level[4] = c.level;
    s.w->pr_set.residual[4] = c.range_innov;
    s.st->elev[4].degrees = c.elev;
    s.svs->sv[4].source_kind = c.source;
    Pos_Screen_Innovations(s.st.get(), s.w.get(), s.eph_states, &s.cms, s.svs.get(), &s.flags, &s.env);
    EXPECT_EQ(s.env.diag.flag[31], c.flag31 ? 1 : 0) << c.name;
    EXPECT_EQ(rr.usable[4], c.leaves ? 0 : 1) << c.name;
    EXPECT_EQ(rr.update_state[4], c.leaves ? 7 : 0) << c.name;
    for (int ch = 0; ch < 4; ++ch) EXPECT_EQ(rr.usable[ch], 1) << c.name;
  }
}

}  // namespace
