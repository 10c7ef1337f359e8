// The mend of a channel measurement report that lost one byte on the baseband's line, over the
// reports of long runs of the simulated baseband: a byte lost at each place of every report's
// frame is mended to the very payload sent or not at all.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <utility>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmake/nav_test_paths.h"
#include "engine/link/dsp_chan_mend.h"
#include "engine/link/tests/chan_report_fixture.h"
#include "engine/link/dsp_packet.h"
#include "tools/bbsim/bb_scenario.h"
#include "tools/bbsim/scenario_make.h"
#include "tools/bbsim/tests/scenario_link.h"

namespace chan_mend_runs_test {

constexpr uint32_t kPayloadAt = 6;  // first payload byte of a frame

std::vector<uint8_t> Payload(const bbsim::ChanReport& r) {
  const auto p = bbsim::EncodeChanReport(r);
  return std::vector<uint8_t>(p.begin(), p.end());
}

// The frame the baseband sends: the payload scrambled, framed.
std::vector<uint8_t> Frame(std::vector<uint8_t> payload) {
  Dsp_Scramble(payload.data(), static_cast<uint32_t>(payload.size()));
  return Dsp_Frame_Bytes(static_cast<uint16_t>(kDspIdBase + kDspChanMeasChannel), payload.data(),
                         static_cast<uint32_t>(payload.size()));
}

using chan_report_fixture::DiffersFromSent;
using chan_report_fixture::TrackOf;
using chan_report_fixture::Without;

// The channel reports of runs of the simulated baseband (a simulated sky, still and moving with
// noise, and the replays of two recorded observation files), a byte lost at each place of each
// frame, the history being every channel's report `gap` epochs before: the mender gives back the
// very payload sent, byte for byte, or nothing. The replays step their transmit times by whole milliseconds
// before frame sync, as a baseband may: such a report is not mended, and never mended wrongly.
struct RunCase {
  const char* name;
  bbsim::ScenarioConfig cfg;
  uint32_t epochs;
  uint32_t stride;  // every stride-th epoch's reports lose their bytes (NAV_FULL_SWEEP: every one)
};

std::string Data(const char* name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }

std::vector<RunCase> Runs() {
  std::vector<RunCase> runs;
  bbsim::ScenarioConfig sky;  // the built-in constellation over the default site
  runs.push_back({"simulated sky", sky, 3600, 7});
  bbsim::ScenarioConfig moving;
  moving.nav_path = Data("brdc1820.10n");
  moving.noise_m = 5.0;
  moving.velocity_enu[0] = 25.0;
  moving.velocity_enu[1] = -10.0;
  moving.blind_delay_ms = 0;
  runs.push_back({"brdc1820.10n, moving, 5 m noise", moving, 1800, 5});
  bbsim::ScenarioConfig station;
  station.obs_path = Data("07590920.05o");
  station.nav_path = Data("07590920.05n");
  station.blind_delay_ms = 0;
  runs.push_back({"07590920.05o", station, 1800, 3});
  bbsim::ScenarioConfig ubx;
  ubx.obs_path = Data("ubx_20080526.obs");
  ubx.nav_path = Data("ubx_20080526.nav");
  ubx.blind_delay_ms = 0;
  runs.push_back({"ubx_20080526.obs", ubx, 235, 1});
  return runs;
}

TEST(ChanMendRuns, EveryReportOfSimulatedAndRecordedRunsIsMendedExactlyOrNotAtAll) {
  constexpr uint32_t kTickStart = 3000;
  const bool full = std::getenv("NAV_FULL_SWEEP") != nullptr;
  for (const RunCase& run : Runs()) {
    std::string error;
    auto scenario = bbsim::MakeScenario(run.cfg, &error);
    ASSERT_NE(scenario, nullptr) << run.name << ": " << error;
    // Each epoch's payloads by channel.
    std::vector<std::array<std::vector<uint8_t>, kDspChannels>> epochs(run.epochs);
    for (uint32_t k = 0; k < run.epochs; ++k) {
      bbsim::EngineRequests req;
      req.device_ms = uint64_t{k} * 1000;
      bbsim::EpochReports out;
      scenario->Epoch(kTickStart + k * 1000, req, &out);
      for (const bbsim::ChanReport& c : out.channels) epochs[k][c.channel] = Payload(c);
    }
    for (const uint32_t gap : {1u, 4u, 9u}) {
      long places = 0, mended = 0;
      for (uint32_t k = gap; k < run.epochs; k += full ? 1 : run.stride) {
        const uint32_t time = kTickStart + k * 1000;
        DspChanTrack tracks[kDspChannels] = {};
        for (int n = 0; n < kDspChannels; ++n)
          if (!epochs[k - gap][n].empty()) tracks[n] = TrackOf(epochs[k - gap][n], time - gap * 1000);
        for (int n = 0; n < kDspChannels; ++n) {
          const std::vector<uint8_t>& sent = epochs[k][n];
          if (sent.empty()) continue;
          const auto frame = Frame(sent);
          for (size_t at = 2; at + 2 < frame.size(); ++at) {
            const auto short_frame = Without(frame, at);
            uint8_t out[kDspChanMeasPayload];
            ++places;
            if (Dsp_Mend_Chan_Frame(short_frame.data(), short_frame.data() + kPayloadAt, tracks, time, out) == 0)
              continue;
            ++mended;
            ASSERT_EQ(std::memcmp(out, sent.data(), kDspChanMeasPayload), 0)
                << run.name << ", epoch " << k << ", channel " << n << ", lost " << at;
          }
        }
      }
      ASSERT_GT(places, 0) << run.name;
      std::printf("%s, history %u s back: %ld of %ld one-byte losses mended (%.1f %%), each byte for byte\n", run.name,
                  gap, mended, places, 100.0 * static_cast<double>(mended) / static_cast<double>(places));
    }
  }
}

// A scenario that keeps every channel report it makes, by the epoch's time and channel.
class Recorder : public bbsim::Scenario {
 public:
  explicit Recorder(std::shared_ptr<bbsim::Scenario> inner) : inner_(std::move(inner)) {}
  void Epoch(uint32_t tick, const bbsim::EngineRequests& requests, bbsim::EpochReports* out) override {
    inner_->Epoch(tick, requests, out);
    for (const bbsim::ChanReport& c : out->channels) sent[{out->status_time, c.channel}] = Payload(c);
  }
  std::map<std::pair<uint32_t, int>, std::vector<uint8_t>> sent;

 private:
  std::shared_ptr<bbsim::Scenario> inner_;
};

// The simulated baseband over the virtual wire into the link's frame layer and report intake,
// losing bytes from it after the boot: in every burst timed by its status and timing reports,
// every channel report the intake hands over, whole or mended, is the one the baseband sent for
// that epoch and channel, and reports are mended.
TEST(ChanMendRuns, UnderByteLossEveryReportHandedOverIsTheOneSent) {
  for (const int permille : {10, 20, 50}) {
    bbsim::ScenarioConfig cfg;
    cfg.blind_delay_ms = 0;
    std::string error;
    auto recorder = std::make_shared<Recorder>(bbsim::MakeScenario(cfg, &error));
    ScenarioLink s(recorder);
    ASSERT_TRUE(s.booted);
    const std::string faults = "lose tx t=" + std::to_string(s.wire->NowMs() + 500) + " " + std::to_string(permille);
    ASSERT_TRUE(s.sim.LoadFaults(faults, &error)) << error;
    int epochs = 0, reports = 0, mixed = 0;
    for (int k = 0; k < 400; ++k) {
      if (!s.Next()) continue;
      // A burst whose status report is of another epoch than its timing report (both reports of
      // two bursts lost) is not the mend's: nothing is mended in it.
      if (s.raw.time != s.timing.tick) {
        for (int n = 0; n < kDspChannels; ++n) mixed += s.raw.status[n].sv != 0 ? 1 : 0;
        continue;
      }
      ++epochs;
      for (int n = 0; n < kDspChannels; ++n) {
        if (s.raw.status[n].sv == 0) continue;
        const auto it = recorder->sent.find({s.raw.time, n});
        ASSERT_NE(it, recorder->sent.end()) << "epoch " << s.raw.time << ", channel " << n;
        const char* differs = DiffersFromSent(s.raw.meas[n], s.raw.status[n], it->second.data());
        ASSERT_EQ(differs, nullptr) << "epoch " << s.raw.time << ", channel " << n << ": " << differs;
        ++reports;
      }
    }
    std::printf(
        "%d per mille lost: %d timed epochs handed over, %d channel reports, %u mended, %u reports whole but for "
        "their CR, LF or an id byte taken (%d reports in bursts timed by another epoch's status)\n",
        permille, epochs, reports, s.link.chan_frames_mended, s.link.frames_ends_mended, mixed);
    EXPECT_GT(s.link.chan_frames_mended, 0u);
  }
}

}  // namespace chan_mend_runs_test
