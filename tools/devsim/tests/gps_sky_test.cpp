// The engine program against the simulated sky in virtual time: the measurements it builds
// match the simulator's truth, and "devsim gps" runs a sky from a navigation file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "ce/systime.h"
#include "engine/base/engine_context.h"
#include "engine/program/positor_program.h"
#include "engine/base/chan_meas_set.h"
#include "tools/bbsim/bb_device.h"
#include "tools/bbsim/scenario_chan.h"
#include "tools/bbsim/scenario_sky.h"
#include "tools/testsupport/nav_encoder.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/gps_subcommand.h"

namespace gps_sky_test {

namespace {

constexpr double kC = 299792458.0;
// Station 0759 (stations.txt), geodetic.
constexpr char kStationLlh[] = "35.160875039,139.613837253,70.1535";

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

// The sky, keeping its truth of every epoch by baseband tick.
class RecordingSky : public bbsim::Scenario {
 public:
  explicit RecordingSky(std::shared_ptr<bbsim::SkyScenario> sky) : sky_(std::move(sky)) {}
  void Epoch(uint32_t tick, const bbsim::EngineRequests& requests, bbsim::EpochReports* out) override {
    sky_->Epoch(tick, requests, out);
    std::lock_guard<std::mutex> lock(mutex_);
    truth_[tick] = sky_->Truth();
    last_tick_ = tick;
  }
  bool TruthAt(uint32_t tick, bbsim::SimTruth* out) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = truth_.find(tick);
    if (it == truth_.end()) return false;
    *out = it->second;
    return true;
  }
  uint32_t LastTick() {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_tick_;
  }

 private:
  std::shared_ptr<bbsim::SkyScenario> sky_;
  std::mutex mutex_;
  std::map<uint32_t, bbsim::SimTruth> truth_;
  uint32_t last_tick_ = 0;
};

struct Sample {
  ChanMeasSet set;
  bbsim::SimTruth truth;
};

struct DeviceRun {
  ce::SYSTEMTIME boot_utc{};
  std::vector<Sample> samples;                    // one per second from `from_s`
  std::vector<bbsim::NavPrediction> predictions;  // what the engine predicted for the baseband
};

// Positor on a device with the sky on its baseband port; samples the engine's ChanMeasSet
// half-way between epochs, when the engine waits for the next one.
DeviceRun RunDevice(const bbsim::ScenarioConfig& cfg, double from_s, double to_s, std::string* error) {
  DeviceRun run;
  auto sky = std::make_shared<bbsim::SkyScenario>();
  if (!sky->Init(cfg, error)) return run;
  auto recorder = std::make_shared<RecordingSky>(sky);
  auto sim = std::make_shared<bbsim::BbSim>(recorder);
  devsim::DeviceSettings settings;
  settings.programs.push_back("\\Windows\\Positor.exe");
  settings.bootUtcMs = sky->StartUtcMs();
  std::ostringstream out, err;
  devsim::Session session(settings, out, err);
  if (!Positor_Install(session.Device(), u"\\Windows\\Positor.exe")) {
    *error = "cannot install Positor";
    return run;
  }
  bool written = false;
  session.RunAsGuest([&] {
    ce::GetSystemTime(&run.boot_utc);
    ce::HANDLE f = ce::CreateFile(u"\\Windows\\kor.cfg", ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, 0, nullptr);
    if (f == ce::INVALID_HANDLE_VALUE) return;
    const char kor[] = "DSP_COM 1\n";
    ce::DWORD n = 0;
    written = ce::WriteFile(f, kor, sizeof kor - 1, &n, nullptr) && n == sizeof kor - 1;
    ce::CloseHandle(f);
  });
  if (!written || !bbsim::AttachToDevice(session.Device(), "COM1", sim)) {
    *error = "cannot set up the device";
    return run;
  }
  if (std::string e = session.StartProgramsAndBridges(); !e.empty()) {
    *error = e;
    return run;
  }
  // The engine's records belong to its process: the samples are taken on a thread of it.
  const std::shared_ptr<ce::sim::Process> positor = session.Device().FindProcess(u"Positor.exe");
  if (!positor) {
    *error = "Positor is not running";
    return run;
  }
  session.RunInProcess(*positor, [&] {
    while (ce::GetTickCount() < to_s * 1000.0) {
      // Baseband ticks count from the attach at device time 0: wake 500 ms after an epoch.
      const uint32_t now = ce::GetTickCount();
      const uint32_t phase = (recorder->LastTick() + 500) % 1000;
      const uint32_t wait = (phase + 1000 - now % 1000) % 1000;
      ce::Sleep(wait == 0 ? 1000 : wait);
      if (ce::GetTickCount() < from_s * 1000.0) continue;
      const EngineContext* ctx = Core_Get_Context();
      if (ctx == nullptr || ctx->meas == nullptr) continue;
      Sample s;
      s.set = *ctx->meas;
      if (s.set.valid && recorder->TruthAt(s.set.tick, &s.truth)) run.samples.push_back(s);
    }
  });
  session.RunAsGuest([] { Positor_Stop(10000); });
  run.predictions = sim->GetStats().predictions;
  return run;
}

// Engine pseudorange minus truth, referred to the engine's time of week.
double PrError(const ChanMeasSet& set, const bbsim::SimTruth& t, int ch) {
  const double dt = set.tow - std::fmod(t.rx_time, 604800.0);
  return set.pseudorange[ch] - (t.chan[ch].pseudorange + dt * kC);
}

TEST(GpsSky, EnginePseudorangesMatchTheSkyToTheNoiseLevel) {
  for (const double noise : {0.0, 3.0}) {
    SCOPED_TRACE("noise " + std::to_string(noise));
    bbsim::ScenarioConfig cfg;
    std::string error;
    ASSERT_TRUE(bbsim::ParseScenarioOption("nav", NavFile(), &cfg, &error));
    ASSERT_TRUE(bbsim::ParseScenarioOption("truth-llh", kStationLlh, &cfg, &error));
    cfg.noise_m = noise;
    if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
    const DeviceRun run = RunDevice(cfg, 45, 75, &error);
    ASSERT_TRUE(error.empty()) << error;
    // 2010-07-01 01:00:00 GPS (an hour after the first ephemeris) is 00:59:45 UTC.
    EXPECT_EQ(run.boot_utc.wYear, 2010);
    EXPECT_EQ(run.boot_utc.wMonth, 7);
    EXPECT_EQ(run.boot_utc.wDay, 1);
    EXPECT_EQ(run.boot_utc.wHour * 3600 + run.boot_utc.wMinute * 60 + run.boot_utc.wSecond, 3600 - 15);
    ASSERT_GE(run.samples.size(), 20u);
    int full = 0;
    double sum2 = 0;
    const Sample* prev = nullptr;
    for (const Sample& s : run.samples) {
      EXPECT_EQ(s.set.time_set_state, 2) << "time from a frame-timed channel";
      const bool prev_epoch = prev != nullptr && s.set.tick - prev->set.tick == 1000;
      for (int ch = 0; ch < kNumChannels; ++ch) {
        if (s.truth.chan[ch].sv == 0) continue;
        ASSERT_EQ(s.set.sv[ch], s.truth.chan[ch].sv) << "channel " << ch;
        if (s.set.grade[ch] > 13) {
          // Carrier-tracked channels carry the mean Doppler over the epoch, from the carrier.
          if (prev_epoch && prev->truth.chan[ch].sv == s.truth.chan[ch].sv) {
            EXPECT_NEAR(s.set.doppler[ch], 0.5 * (s.truth.chan[ch].doppler + prev->truth.chan[ch].doppler), 0.01);
          }
        } else {
          EXPECT_NEAR(s.set.doppler[ch], s.truth.chan[ch].doppler, noise == 0 ? 1e-3 : 5 * 0.1 * noise);
        }
        if (s.set.grade[ch] < 10) continue;
        ++full;
        const double d = PrError(s.set, s.truth, ch);
        sum2 += d * d;
        EXPECT_NEAR(d, 0.0, noise == 0 ? 0.02 : 5 * noise) << "sv " << int(s.set.sv[ch]) << " tick " << s.set.tick;
      }
      prev = &s;
    }
    // Every visible satellite of the station (at least 6 in this hour) in every sample.
    ASSERT_GE(full, 6 * static_cast<int>(run.samples.size()));
    if (noise > 0) {
      const double rms = std::sqrt(sum2 / full);
      EXPECT_GT(rms, 0.7 * noise);
      EXPECT_LT(rms, 1.3 * noise);
    }
  }
}

// Once its time is good the engine predicts, each subframe, the next subframe of its strong SVs
// for the baseband: every prediction carries good parity and the very data bits the SV sends.
TEST(GpsSky, SubframePredictionsMatchWhatTheSatellitesSend) {
  bbsim::ScenarioConfig cfg;
  std::string error;
  ASSERT_TRUE(bbsim::ParseScenarioOption("nav", NavFile(), &cfg, &error));
  ASSERT_TRUE(bbsim::ParseScenarioOption("truth-llh", kStationLlh, &cfg, &error));
  if (!std::filesystem::exists(NavFile())) GTEST_SKIP() << "needs " << NavFile();
  const DeviceRun run = RunDevice(cfg, 200, 260, &error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GE(run.predictions.size(), 20u) << "about ten SVs every 6 s once the time is good";
  bbsim::SkyScenario sky;
  ASSERT_TRUE(sky.Init(cfg, &error)) << error;
  int compared = 0;
  for (const bbsim::NavPrediction& p : run.predictions) {
    NavEncSubframe sent{};
    for (int k = 0; k < 10; ++k) sent.words[k] = p.words[k];
    SubframeWords predicted{};
    ASSERT_EQ(NavEnc_Decode_Subframe(sent, &predicted), 0) << "parity of SV " << int(p.sv);
    // The HOW's count is that of the next subframe: this one starts 6 s before it.
    const double start = ((predicted.words[1] >> 7) & 0x1FFFF) * 6.0 - 6.0;
    bbsim::EpochReports truth;
    bbsim::Sim_Nav_Subframe(sky.Nav(), sky.Iono(), sky.StartWeek(), p.sv, 0, start + 5.99, start + 6.01, &truth);
    if (truth.subframes.empty()) continue;  // a page the sky does not send
    const auto& expected = truth.subframes.front().words;
    EXPECT_EQ(predicted.words[0] & 0xFFFFFF, expected[0]) << "TLM of SV " << int(p.sv) << " at " << start;
    // The HOW's last two bits are solved for the parity; the rest must agree.
    EXPECT_EQ(predicted.words[1] & 0xFFFFFC, expected[1] & 0xFFFFFC) << "HOW of SV " << int(p.sv);
    for (int k = 2; k < 10; ++k)
      EXPECT_EQ(predicted.words[k] & 0xFFFFFF, expected[k])
          << "word " << k + 1 << " of SV " << int(p.sv) << " at " << start;
    ++compared;
  }
  std::printf("%zu predictions, %d compared with the sky\n", run.predictions.size(), compared);
  EXPECT_GE(compared, 20);
}

}  // namespace

}  // namespace gps_sky_test
