// The engine's measurement stage against the simulated sky's truth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "engine/base/engine_context.h"
#include "engine/measure/meas_build.h"
#include "engine/measure/meas_code_time.h"
#include "tools/bbsim/tests/sky_fixture.h"

namespace meas_sky_test {

namespace {

constexpr double kC = 299792458.0;

struct Engine {
  MeasState st{};
  MeasWork work{};
  SvAzElTable azel{};
  MeasAux aux{};
  EngineSettings settings{};
  AcqSearchPlan plan{};
  RxTime rx{};
  ChanMeasSet set{};
  SvFlagRec flags{};
  Engine() {
    Meas_Init_State(&st);
    for (int i = 0; i < 32; ++i) {
      azel.elev[i] = -99;
      plan.slot_map[i] = -1;
      aux.eph_state[i] = 1;
    }
  }
  void Run(const DspChanRaw& raw) {
    Meas_Build_Chan_Meas(&st, &work, &raw, &azel, &aux, &settings, &plan, &rx, &set, &flags);
  }
};

bbsim::ScenarioConfig Sky(double noise) {
  bbsim::ScenarioConfig cfg;
  cfg.nav_path = std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n";
  cfg.noise_m = noise;
  cfg.aided_delay_ms = 0;
  cfg.blind_delay_ms = 0;
  return cfg;
}

// Engine pseudorange minus truth, referred to the engine's time of week.
double PrError(const Engine& e, const bbsim::SimTruth& t, int ch) {
  double dt = e.set.tow - std::fmod(t.rx_time, 604800.0);
  return e.set.pseudorange[ch] - (t.chan[ch].pseudorange + dt * kC);
}

TEST(MeasSky, PseudorangesAndDopplersMatchTheTruthToTheNoiseLevel) {
  for (const double noise : {0.0, 2.0}) {
    auto sky = std::make_shared<bbsim::SkyScenario>();
    std::string err;
    if (!sky->Init(Sky(noise), &err)) GTEST_SKIP() << "needs brdc1820.10n in " << NAV_DATA_DIR << ": " << err;
    SkyLink s(sky);
    Engine e;
    e.rx.week = static_cast<int16_t>(1590);
    int full = 0;
    double sum2 = 0;
    for (int epoch = 0; epoch < 12; ++epoch) {
      ASSERT_TRUE(s.Next());
      if (epoch == 0) e.rx.tick = s.raw.time;
      e.Run(s.raw);
      if (epoch < 9) continue;
      const bbsim::SimTruth& t = sky->Truth();
      EXPECT_EQ(e.set.time_set_state, 2) << "time from a frame-timed channel";
      for (int ch = 0; ch < 16; ++ch) {
        if (t.chan[ch].sv == 0) continue;
        ASSERT_EQ(e.set.sv[ch], t.chan[ch].sv);
        EXPECT_NEAR(e.set.doppler[ch], t.chan[ch].doppler, noise == 0 ? 1e-3 : 5 * 0.2) << ch;
        if (e.set.grade[ch] < 10) continue;
        ++full;
        const double d = PrError(e, t, ch);
        sum2 += d * d;
        EXPECT_NEAR(d, 0.0, noise == 0 ? 0.01 : 5 * noise) << "sv " << int(t.chan[ch].sv);
        // Carrier aligned to the pseudorange at the start of its lock, then following the range.
        EXPECT_GE(e.set.grade[ch], 14);
      }
    }
    ASSERT_GT(full, 12);
    const double rms = std::sqrt(sum2 / full);
    if (noise > 0) {
      EXPECT_GT(rms, 0.5 * noise);
      EXPECT_LT(rms, 1.5 * noise);
    }
  }
}

// Channels with bit timing but no frame timing: whole milliseconds come from the prediction.
TEST(MeasSky, MillisecondAmbiguityResolvedFromThePredictionOrRefused) {
  struct Case {
    int32_t chip_error;  // prediction minus truth
    uint8_t synced;
    const char* expect;  // "ok", "one-ms-off", "refused"
  };
  const Case cases[] = {
      {0, 1, "ok"},      {200, 1, "ok"},       {-200, 1, "ok"}, {1023 + 100, 1, "one-ms-off"},
      {0, 0, "refused"}, {2000, 0, "refused"},
  };
  for (const Case& c : cases) {
    auto sky = std::make_shared<bbsim::SkyScenario>();
    std::string err;
    if (!sky->Init(Sky(0.0), &err)) GTEST_SKIP() << err;
    SkyLink s(sky);
    Engine e;
    e.rx.week = 1590;
    // Epoch 0 acquires, epoch 2 has bit timing; stop before frame timing.
    ASSERT_TRUE(s.Next());
    e.rx.tick = s.raw.time;
    ASSERT_TRUE(s.Next());
    ASSERT_TRUE(s.Next());
    const bbsim::SimTruth& t = sky->Truth();
    // Time from outside, as after a time aid: class 11 keeps the channels from setting it.
    e.rx.tow = std::fmod(t.rx_time, 604800.0);
    e.rx.tick = s.raw.time;
    e.rx.time_class = 11;
    int slot = 0;
    for (int ch = 0; ch < 16; ++ch) {
      if (t.chan[ch].sv == 0) continue;
      // Strip frame timing so every channel depends on its prediction.
      s.raw.status[ch].status_bits = static_cast<uint16_t>(s.raw.status[ch].status_bits & ~0x100);
      CodeTimingRec& r = e.plan.slots[slot];
      r = CodeTimingRec{};
      r.tick = static_cast<int32_t>(s.raw.time);
      r.valid = 1;
      r.sv = t.chan[ch].sv;
      r.synced = c.synced;
      r.confidence = 3;
      r.eph_state = 1;
      r.code_window = 2000;
      r.doppler = static_cast<int16_t>(std::lround(t.chan[ch].doppler));
      r.doppler_window = 500;
      const double tx = std::fmod(t.rx_time - t.chan[ch].pseudorange / kC, 604800.0);
      r.period_count = static_cast<int32_t>(tx / 1.5);
      r.chip_count = static_cast<int32_t>((tx - 1.5 * r.period_count) * 1.023e6);
      Meas_Add_Chips(c.chip_error, &r.chip_count, &r.period_count);
      e.plan.slot_map[r.sv - 1] = static_cast<int8_t>(slot);
      ++slot;
    }
    ASSERT_GE(slot, 5);
    e.Run(s.raw);
    for (int ch = 0; ch < 16; ++ch) {
      if (t.chan[ch].sv == 0) continue;
      SCOPED_TRACE(testing::Message() << "error " << c.chip_error << " synced " << int(c.synced) << " ch " << ch);
      if (std::string(c.expect) == "ok") {
        ASSERT_GE(e.set.grade[ch], 10);
        EXPECT_NEAR(PrError(e, t, ch), 0.0, 0.01);
      } else if (std::string(c.expect) == "one-ms-off") {
        // The whole milliseconds are the prediction's: why only synchronised predictions
        // (range known within 120 km, 0.4 ms) are used.
        ASSERT_GE(e.set.grade[ch], 10);
        EXPECT_NEAR(PrError(e, t, ch), -kC * 0.001, 0.02);
      } else {
        EXPECT_LE(e.set.grade[ch], 9) << "no usable pseudorange";
      }
    }
  }
}

}  // namespace

}  // namespace meas_sky_test
