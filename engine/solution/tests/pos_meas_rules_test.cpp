// Start check, slow-speed mode, per-channel deweighting rules and clustered negative
// residuals of the measurement consistency passes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/solution/pos_meas_model.h"
#include "engine/solution/pos_meas_rules.h"
#include "engine/solution/pos_select_chans.h"

namespace {

void Usable(KfMeasSet* s, int ch, float resid, float total) {
  s->usable[ch] = 1;
  ++s->usable_count;
  s->residual[ch] = resid;
  s->total_var[ch] = total;
  s->var[ch].base = total;
  s->var[ch].extra = 0.0f;
}

TEST(PosMeasRules, StartCheck) {
  const struct {
    int synced;   // channels synchronised and counted (state above 10)
    float resid;  // residual of channel 0
    float total;  // its total
    uint8_t ext;  // SV 1 on an extended ephemeris
    uint8_t state_before;
    uint8_t result;
    uint8_t state_after;
    float total_after;
  } cases[] = {
      {4, 10.0f, 500.0f, 0, 0, 0, 1, 70.0f},      // lowered; four counted: state 6 stays
      {3, 10.0f, 500.0f, 0, 0, 0, 10, 70.0f},     // fewer than four: done
      {4, 70000.0f, 500.0f, 0, 0, 1, 1, 500.0f},  // far pseudorange
      {4, 10.0f, 500.0f, 1, 0, 0, 1, 500.0f},     // extended ephemeris kept
      {4, 10.0f, 60.0f, 0, 0, 0, 1, 60.0f},       // already below 70
      {4, 10.0f, 500.0f, 0, 5, 0, 5, 500.0f},     // state 5 or above: nothing
  };
  for (const auto& c : cases) {
    ChanMeasSet cms{};
    PosEpochWork w{};
    uint8_t eph[32] = {};
    eph[0] = c.ext ? 2 : 1;
    for (int ch = 0; ch < c.synced; ++ch) {
      cms.sync[ch] = 1;
      w.chan_state[ch] = 12;
      w.sv[ch] = static_cast<uint8_t>(ch + 1);
    }
    Usable(&w.pr_set, 0, c.resid, c.total);
    uint8_t result = 9, state = c.state_before;
    Pos_Run_Start_Check(&cms, eph, &w, &result, &state);
    SCOPED_TRACE(testing::Message() << c.synced << " " << c.resid << " " << c.total);
    EXPECT_EQ(result, c.result);
    // A lowered channel moves the state to 6, which four counted channels keep.
    const uint8_t expect_state = (c.state_after == 1 && c.total_after == 70.0f) ? 6 : c.state_after;
    EXPECT_EQ(state, expect_state);
    EXPECT_FLOAT_EQ(w.pr_set.total_var[0], c.total_after);
  }
}

// A far range in the window's last epoch (a clock still unsettled after an aided start) used
// to keep the result at 1 for good, and with it every later fix at mode 1.
TEST(PosMeasRules, StartCheckVerdictEndsWithItsWindow) {
  ChanMeasSet cms{};
  PosEpochWork w{};
  uint8_t eph[32] = {};
  for (int ch = 0; ch < 5; ++ch) {
    cms.sync[ch] = 1;
    w.chan_state[ch] = 12;
    w.sv[ch] = static_cast<uint8_t>(ch + 1);
    eph[ch] = 1;
    Usable(&w.pr_set, ch, 899360.0f, 60.0f);
  }
  uint8_t result = 0, state = 0;
  Pos_Start_Check_Window(true, &cms, eph, &w, &result, &state);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(state, 1);
  Pos_Start_Check_Window(false, &cms, eph, &w, &result, &state);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(state, 1);                                             // the state is the check's history and stays
  Pos_Start_Check_Window(false, &cms, eph, &w, nullptr, nullptr);  // no records: nothing
}

TEST(PosMeasRules, SlowSpeedMode) {
  struct Step {
    float speed;
    float hacc;
    uint32_t fix_counter;
    uint8_t pos_hold;
    uint8_t mode;
    uint8_t epochs;
  };
  const Step steps[] = {
      {1.0f, 10.0f, 20, 0, 1, 1},  // on
      {1.0f, 15.0f, 20, 0, 1, 2},  // stays on with a worse accuracy
      {1.0f, 10.0f, 20, 1, 0, 3},  // position hold with few slow epochs: off
      {2.7f, 10.0f, 20, 0, 0, 0},  // speed reaches 2.7: off
      {0.3f, 10.0f, 20, 0, 1, 0},  // slow but not walking: on, count 0
      {0.3f, 10.0f, 0, 0, 0, 0},   // no fix counter: off
      {1.0f, 10.0f, 15, 0, 0, 1},  // fix counter must exceed 15
  };
  PosStepMemory m{};
  for (const Step& s : steps) {
    Pos_Update_Slow_Mode(s.speed, s.hacc, s.fix_counter, s.pos_hold, &m);
    EXPECT_EQ(m.slow_mode, s.mode) << s.speed << " " << s.hacc << " " << s.fix_counter;
    EXPECT_EQ(m.slow_epochs, s.epochs) << s.speed;
  }
  PosStepMemory h{};
  for (int i = 0; i < 12; ++i) Pos_Update_Slow_Mode(1.0f, 10.0f, 20, 1, &h);
  EXPECT_EQ(h.slow_epochs, 10);
  EXPECT_EQ(h.slow_mode, 1);  // ten slow epochs keep it on under the hold
}

struct RuleRig {
  ChanMeasSet cms{};
  PosState st{};
  PosEpochWork w{};
  PosEngineEnv env{};
  PosChanRuleIn in{};
  RuleRig() {
    for (int ch = 0; ch < 8; ++ch) {
      Usable(&w.pr_set, ch, 1.0f, 25.0f);
      Usable(&w.rr_set, ch, 0.1f, 1.0f);
      w.sv[ch] = static_cast<uint8_t>(ch + 1);
      w.level[ch] = 40;
      st.elev[ch].degrees = 45.0f;
      st.model_source[ch] = 1;
      cms.lock_byte[ch] = 100;
    }
    in.hacc_prev = 10.0f;
    in.vacc_prev = 20.0f;
  }
};

TEST(PosMeasRules, ChannelRules) {
  enum Kind { kNone, kRaised, kDropped, kTier };
  const struct {
    const char* name;
    void (*setup)(RuleRig*);
    Kind kind;
    float total;
  } cases[] = {
      {"quiet", [](RuleRig*) {}, kNone, 25.0f},
      {"almanac far low, many usable",
       [](RuleRig* r) {
         r->w.pr_set.residual[0] = 400.0f;
         r->st.model_source[0] = 2;
         r->st.elev[0].degrees = 15.0f;
       },
       kDropped, 25.0f},
      {"almanac far low, few usable",
       [](RuleRig* r) {
         r->w.pr_set.residual[0] = 400.0f;
         r->st.model_source[0] = 2;
         r->st.elev[0].degrees = 15.0f;
         r->w.pr_set.usable_count = 5;
       },
       kRaised, 3e8f},
      {"weak long-tracked low channel at speed",
       [](RuleRig* r) {
         r->w.level[0] = 18;
         r->st.elev[0].degrees = 20.0f;
         r->w.lock_count[0][0] = r->w.lock_count[1][0] = 700;  // counters 1 and 2
         r->in.vacc_prev = 95.0f;
         r->w.sol.speed = 3.0f;
       },
       kDropped, 25.0f},
      {"vehicle with a short lock",
       [](RuleRig* r) {
         r->in.vehicle_flag = 1;
         r->cms.lock_byte[0] = 63;
       },
       kRaised, 3e8f},
      {"signal status byte",
       [](RuleRig* r) {
         r->cms.status_byte5[0] = static_cast<uint8_t>(-60);
         r->w.pr_set.residual[0] = 200.0f;
       },
       kRaised, 3e8f},
      {"signal status byte on an almanac state",
       [](RuleRig* r) {
         r->cms.status_byte5[0] = static_cast<uint8_t>(-60);
         r->w.pr_set.residual[0] = 200.0f;
         r->st.model_source[0] = 2;
       },
       kNone, 25.0f},
      {"status bit with a strong signal", [](RuleRig* r) { r->w.status_bits[0] = 1; }, kRaised, 3e8f},
      {"slow mode, residual -65",
       [](RuleRig* r) {
         r->in.slow_mode = 1;
         r->w.pr_set.residual[0] = -65.0f;
       },
       kTier, 20000.0f},
      {"slow mode, residual +120 (inside)",
       [](RuleRig* r) {
         r->in.slow_mode = 1;
         r->w.pr_set.residual[0] = 120.0f;
       },
       kNone, 25.0f},
  };
  for (const auto& c : cases) {
    RuleRig r;
    c.setup(&r);
    const int dropped = Pos_Apply_Chan_Rules(0, r.in, &r.cms, &r.st, &r.w, &r.env);
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dropped, c.kind == kDropped ? 1 : 0);
    EXPECT_EQ(r.w.pr_set.usable[0], c.kind == kDropped ? 0 : 1);
    EXPECT_FLOAT_EQ(r.w.pr_set.total_var[0], c.total);
  }
}

TEST(PosMeasRules, RepeatedDropsHoldTheChannelOff) {
  RuleRig r;
  r.w.level[0] = 18;
  r.st.elev[0].degrees = 20.0f;
  r.w.lock_count[0][0] = r.w.lock_count[1][0] = 700;  // counters 1 and 2
  r.in.vacc_prev = 95.0f;
  r.w.sol.speed = 3.0f;
  for (int i = 0; i < 4; ++i) {
    r.w.pr_set.usable[0] = 1;
    Pos_Apply_Chan_Rules(0, r.in, &r.cms, &r.st, &r.w, &r.env);
  }
  EXPECT_EQ(r.st.drop_holdoff[0], 15);  // 6, 12, 18, then 24 > 18
  EXPECT_EQ(r.st.drop_count[0], 0);
}

TEST(PosMeasRules, WeakRangeRates) {
  const struct {
    float q;
    int weak;
    float total_before;
    float total_after;
  } cases[] = {
      {9.0f, 1, 1.0f, 30.0f},                 // beyond 8: the cap (weak below half)
      {9.0f, 4, 1.0f, 20.0f},                 // many weak: cap 20
      {5.0f, 1, 1.0f, 1.0f + 4 * 2 * 0.05f},  // d = 5: (d-1)(d-3) x 0.05
      {5.0f, 1, 29.8f, 30.0f},                // the sum would reach the cap
      {2.0f, 1, 1.0f, 1.0f},
      {9.0f, 0, 1.0f, 1.0f},  // no weak range rates
  };
  for (const auto& c : cases) {
    RuleRig r;
    r.w.rr_set.residual[0] = c.q;
    r.w.rr_set.total_var[0] = c.total_before;
    r.w.track_level[0] = 45;  // 5 above the level
    Pos_Apply_Rate_Rules(0, c.weak, 10.0f, &r.st, &r.w);
    EXPECT_NEAR(r.w.rr_set.total_var[0], c.total_after, 1e-5f) << c.q << " " << c.weak;
  }
  RuleRig r;
  r.w.rr_set.residual[0] = 5.0f;
  r.w.lock_count[1][0] = 200;                      // counter 2
  Pos_Apply_Rate_Rules(0, 0, 70.0f, &r.st, &r.w);  // early lock, poor previous fix
  EXPECT_FLOAT_EQ(r.w.rr_set.total_var[0], 150.0f);
}

// Tracking counter n is lock_count[n - 1]; counter 3 (index 2) takes part in none of these rules.
TEST(PosMeasRules, RulesReadTrackingCountersOneAndTwo) {
  enum Rule { kAlmanac, kReflection, kRateCap };
  const struct {
    Rule rule;
    uint16_t counter[3];  // tracking counters 1, 2, 3
    bool fires;
  } cases[] = {
      {kAlmanac, {500, 500, 5000}, true},   // counters 1 and 2 below 1000
      {kAlmanac, {5000, 500, 500}, false},  // counter 1 too high
      {kAlmanac, {500, 5000, 500}, false},  // counter 2 too high
      {kReflection, {700, 700, 0}, true},   // counters 1 and 2 above 639
      {kReflection, {0, 700, 700}, false},  // counter 1 short
      {kReflection, {700, 0, 700}, false},  // counter 2 short
      {kRateCap, {0, 200, 0}, true},        // counter 2 within 150-349
      {kRateCap, {200, 0, 200}, false},    {kRateCap, {0, 400, 200}, false},
  };
  for (const auto& c : cases) {
    RuleRig r;
    for (int k = 0; k < 3; ++k) r.w.lock_count[k][0] = c.counter[k];
    SCOPED_TRACE(testing::Message() << c.rule << ": " << c.counter[0] << " " << c.counter[1] << " " << c.counter[2]);
    if (c.rule == kRateCap) {
      r.w.rr_set.residual[0] = 5.0f;
      Pos_Apply_Rate_Rules(0, 0, 70.0f, &r.st, &r.w);
      EXPECT_FLOAT_EQ(r.w.rr_set.total_var[0], c.fires ? 150.0f : 1.0f);
      continue;
    }
    if (c.rule == kAlmanac) {
      r.w.pr_set.residual[0] = 400.0f;
      r.st.model_source[0] = 2;
      r.st.elev[0].degrees = 15.0f;
    } else {
      r.w.level[0] = 18;
      r.st.elev[0].degrees = 20.0f;
      r.in.vacc_prev = 95.0f;
      r.w.sol.speed = 3.0f;
    }
    EXPECT_EQ(Pos_Apply_Chan_Rules(0, r.in, &r.cms, &r.st, &r.w, &r.env), c.fires ? 1 : 0);
    EXPECT_EQ(r.w.pr_set.usable[0], c.fires ? 0 : 1);
  }
}

TEST(PosMeasRules, ClusteredNegativeResiduals) {
  const struct {
    float resid[6];
    bool close_in_sky;
    float total0;  // channel 0 after
    float total1;  // channel 1 after
    int done;
  } cases[] = {
      {{-30, 5, 5, 5, 5, 5}, false, 20 * 10.005f, 10.001f, 1},  // one negative: 20 x the total at the cut
      {{-30, -25, 5, 5, 5, 5}, true, 3e8f, 3e8f, 2},            // two negatives side by side in the sky
      {{-30, 40, 45, 5, 5, 5}, false, 10.0f, 10.001f, 0},       // two positives: no cluster
      {{5, 5, 5, 5, 5, 5}, false, 10.0f, 10.001f, 0},
  };
  for (const auto& c : cases) {
    PosState st{};
    PosEpochWork w{};
    SvAzElTable azel{};
    for (int sv = 0; sv < 32; ++sv) {
      azel.elev[sv] = static_cast<int8_t>(10 + sv);
      azel.azim[sv] = static_cast<int16_t>(sv * 40 % 360);
    }
    if (c.close_in_sky) {
      azel.elev[1] = static_cast<int8_t>(azel.elev[0] + 2);
      azel.azim[1] = static_cast<int16_t>(azel.azim[0] + 10);
    }
    for (int ch = 0; ch < 6; ++ch) {
      Usable(&w.pr_set, ch, c.resid[ch], 10.0f + static_cast<float>(ch) * 1e-3f);
      w.sv[ch] = static_cast<uint8_t>(ch + 1);
    }
    w.sol.speed = 1.5f;
    w.fix_mode = 3;
    w.tick = 100000;
    st.first_fix_tick = 1000;
    const int done = Pos_Deweight_Neg_Cluster(&azel, 20.0f, &st, &w);
    SCOPED_TRACE(testing::Message() << c.resid[0] << " " << c.resid[1] << " " << c.resid[2]);
    EXPECT_EQ(done, c.done);
    EXPECT_NEAR(w.pr_set.total_var[0], c.total0, 0.05f);
    EXPECT_NEAR(w.pr_set.total_var[1], c.total1, 0.05f);
  }
}

TEST(PosMeasRules, ClusterCheckNeedsWalkingSpeed) {
  for (float speed : {0.6f, 3.0f}) {
    PosState st{};
    PosEpochWork w{};
    for (int ch = 0; ch < 6; ++ch) Usable(&w.pr_set, ch, ch == 0 ? -30.0f : 5.0f, 10.0f);
    w.sol.speed = speed;
    w.fix_mode = 3;
    w.tick = 100000;
    st.first_fix_tick = 1000;
    EXPECT_EQ(Pos_Deweight_Neg_Cluster(nullptr, 20.0f, &st, &w), 0) << speed;
  }
}

}  // namespace

namespace {

TEST(PosSelectChans, StrongFlagsAndLevelThresholds) {
  const struct {
    int32_t state;
    uint8_t level;
    int16_t status;
    int8_t elev;
    uint8_t strong;
    uint8_t threshold;
  } cases[] = {
      {9, 36, 0, 47, 1, 43},   // reference 46: strong from 36 dB-Hz; 47 degrees: 46 - 1 - 2
      {9, 35, 0, 48, 0, 44},   // below the strong level; 48 degrees: 46 - 2
      {8, 45, 0, 20, 0, 34},   // channel state below 9; 46 - 10 - 2
      {12, 45, 1, -6, 0, 26},  // status bit 0 set; 46 - 18 - 2
      {12, 45, 0, -7, 1, 44},
  };
  PosNavData nav{};
  SvStateTable svs{};
  EngineSettings settings{};
  SvAzElTable azel{};
  SvFlagRec flags{};
  ChanMeasSet cms{};
  PosState st{};
  PosEpochWork w{};
  PosEngineEnv env{};
  st.window_chan = 46;
  st.window_base_tick = 1000;
  w.tick = 1000;
  w.excluded_chan = 0xFF;
  int ch = 0;
  for (const auto& c : cases) {
    w.sv[ch] = static_cast<uint8_t>(ch + 1);
    w.chan_state[ch] = c.state;
    w.level[ch] = c.level;
    cms.status_word[ch] = c.status;
    azel.elev[ch] = c.elev;
    ++ch;
  }
  Pos_Select_Chans(2, &nav, 1, &svs, &settings, &azel, &flags, &cms, &st, &w, &env);
  for (int k = 0; k < ch; ++k) {
    EXPECT_EQ(w.strong[k], cases[k].strong) << k;
    EXPECT_EQ(w.level_thr[k], cases[k].threshold) << k;
  }
}

// Rates weighed against a good previous fix: one far off it is set aside, one doubted weighed
// less. When most are far off, the filter's velocity is what is wrong (it went on at 5 m/s
// through dead reckoning while the car drove 55 m/s): its speed is then contradicted, and every
// rate is kept to take it back (set aside, they left a car coasting through a bend without a
// fix for two minutes).
TEST(PosMeasRules, RatesWeighedAgainstTheFix) {
  constexpr float kGood = 0.25f;  // a locked carrier's rate variance, m^2/s^2
  constexpr float kAside = POS_RATE_SET_ASIDE_VAR;
  const struct {
    const char* what;
    std::vector<float> resid;  // m/s, one channel each
    std::vector<float> after;  // total variance after
    bool contradicted;
  } cases[] = {
      {"all agree", {0.3f, -0.2f, 0.1f, 0.4f}, {kGood, kGood, kGood, kGood}, false},
      {"one far among four", {0.3f, -12.0f, 0.1f, 0.4f}, {kGood, kAside, kGood, kGood}, false},
      {"two far among four", {0.3f, -12.0f, 9.0f, 0.4f}, {kGood, kAside, kAside, kGood}, false},
      {"one doubted", {0.3f, 6.0f, 0.1f}, {kGood, kGood + 360.0f, kGood}, false},
      {"speed lost: most far off", {44.3f, -18.0f, -39.3f, -0.1f}, {kGood, kGood, kGood, kGood}, true},
      {"speed lost: all far off", {10.5f, -32.4f, -31.2f}, {kGood, kGood, kGood}, true},
      {"no rates", {}, {}, false},
  };
  for (const auto& c : cases) {
    KfMeasSet rr{};
    for (size_t ch = 0; ch < c.resid.size(); ++ch) Usable(&rr, static_cast<int>(ch), c.resid[ch], kGood);
    EXPECT_EQ(Pos_Weigh_Rates_Against_Fix(&rr), c.contradicted) << c.what;
    for (size_t ch = 0; ch < c.after.size(); ++ch)
      EXPECT_FLOAT_EQ(rr.total_var[ch], c.after[ch]) << c.what << " ch " << ch;
  }
}

}  // namespace

namespace pos_clock_ms_test {

// Ranges dropped for lying a millisecond off: the receiver's clock when enough of them agree and
// none is left; a channel's own slip otherwise.
TEST(PosMeasRules, RangesAMillisecondOffTogetherAreTheClock) {
  constexpr float kMs = 299792.458f;
  const struct {
    const char* what;
    std::vector<float> off;  // residuals of the ranges dropped a millisecond off (m)
    int left;                // ranges still usable
    int want;
  } cases[] = {
      {"nine ranges a millisecond long", std::vector<float>(9, -kMs), 0, -1},
      {"four a millisecond short, spread 600 m", {kMs - 300, kMs + 300, kMs, kMs + 100}, 0, 1},
      {"three: a channel's slips, not the clock", {-kMs, -kMs, -kMs}, 0, 0},
      {"four, one range left", std::vector<float>(4, -kMs), 1, 0},
      {"long and short together", {-kMs, -kMs, kMs, kMs}, 0, 0},
      {"four 5 km apart", {-kMs - 2500, -kMs + 2500, -kMs, -kMs}, 0, 0},
  };
  for (const auto& c : cases) {
    KfMeasSet pr{};
    uint8_t ms_off[kNumChannels] = {};
    for (size_t i = 0; i < c.off.size(); ++i) {
      ms_off[i] = 1;
      pr.residual[i] = c.off[i];
    }
    for (int k = 0; k < c.left; ++k) {
      const int ch = static_cast<int>(c.off.size()) + k;
      pr.usable[ch] = 1;
      ++pr.usable_count;
    }
    EXPECT_EQ(Pos_Ranges_Clock_Ms(pr, ms_off), c.want) << c.what;
  }
}

}  // namespace pos_clock_ms_test
