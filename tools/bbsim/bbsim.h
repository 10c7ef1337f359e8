// Simulated GPS baseband processor: a serial peer that speaks the engine's baseband link.
//
// Boot ROM at 38400 baud: baud divisors (acknowledged 22; the second one brings the ready
// report, channel 47 sub-kind 16), the ready notice, the baud code (acknowledged 23 at the old
// speed, then the line changes), the download (start 26, chunks 20, or 21 for a damaged chunk),
// the baud code again, the program start (24) and the configuration (4, 1, 0, 3, with the
// sub-kind 5 and 8 reports). Replies are plain while booting and scrambled from the first
// "COMD" on. Running, it sends one burst of reports per epoch: status (40), channel
// measurements (41), subframes (43), SBAS blocks (46), subframe time (42) and the timing
// report (44) last. The channel programme, search lists and SV mask the engine sends take
// effect with its end-of-epoch command (group 28) and are handed to the scenario.
// The link check (group 8 code 25) is answered on channel 29 with the boot stage and 0xAA; during
// the download the answer goes on with the count of image body bytes taken (4 bytes, little-endian),
// so that an engine whose chunk went unanswered sends on from exactly there.
#pragma once
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ce/sim/serial_peer.h"
#include "tools/bbsim/bb_faults.h"
#include "tools/bbsim/bb_frames.h"
#include "tools/bbsim/bb_scenario.h"

namespace bbsim {

// Boot stages as the link check reports them.
enum Stage : uint8_t {
  kStageRom = 1,
  kStageDivisors = 2,
  kStageReady = 3,
  kStageBaud = 4,
  kStageDownload = 5,
  kStageLoaded = 6,
  kStageBaud2 = 7,
  kStageRunning = 10,
};

// A predicted subframe the engine sent (command group 9).
struct NavPrediction {
  uint8_t sv = 0;
  uint32_t start_tick = 0;  // baseband tick at which the subframe starts
  uint32_t words[10] = {};  // 30-bit words: data in bits 29-6, parity in 5-0
};

struct Stats {
  uint32_t commands = 0;
  uint32_t bad_commands = 0;  // check byte or tail wrong
  uint32_t garbled_rx = 0;    // bytes lost to a speed mismatch
  uint32_t garbled_tx = 0;
  uint32_t epochs = 0;
  uint32_t epoch_ends = 0;  // group 28 received
  uint32_t nexts = 0;       // "NEXT" received
  uint32_t resets = 0;
  uint32_t chunks = 0;
  uint32_t image_bytes = 0;
  std::vector<uint8_t> image;  // the image body taken since the download's start
  bool image_accepted = false;
  uint64_t image_accepted_ms = 0;  // device ms since attach when an image was first taken whole
  // Command codes (group 5), in arrival order: the first kKeptComdCodes (the engine commands the
  // baseband all day long), and how many came in all.
  static constexpr size_t kKeptComdCodes = 4096;
  std::vector<uint32_t> comd_codes;
  uint64_t comd_count = 0;
  // Group 9, in arrival order: the first kKeptPredictions (a run of days would otherwise hold
  // every one), and how many came in all.
  static constexpr size_t kKeptPredictions = 4096;
  std::vector<NavPrediction> predictions;
  uint64_t prediction_count = 0;
};

class BbSim : public ce::sim::SerialPeer {
 public:
  explicit BbSim(std::shared_ptr<Scenario> scenario = std::make_shared<EmptySky>());

  // Loads a fault script; false with *error on a bad line.
  bool LoadFaults(const std::string& text, std::string* error);
  void SetEpochPeriodMs(uint32_t ms) { period_ms_ = ms; }
  // Replaces the scenario before the simulator is attached.
  void SetScenario(std::shared_ptr<Scenario> scenario) { scenario_ = std::move(scenario); }

  uint8_t BootStage() const { return stage_; }
  uint32_t Baud() const { return baud_; }
  bool Scrambling() const { return scramble_; }
  bool EpochsRunning() const { return epochs_on_; }
  bool Configured() const { return configured_; }
  const Stats& GetStats() const { return stats_; }

  void OnAttach(ce::sim::SerialPeerLink& link) override;
  void OnDetach() override;
  void OnLineChange(const ce::sim::LineState& line, ce::sim::DeviceMicros at) override;
  void OnDeviceWrite(std::span<const uint8_t> bytes, const ce::sim::LineState& line, ce::sim::DeviceMicros at) override;
  void OnWake(ce::sim::DeviceMicros at) override;
  // The baseband is powered by the device: it starts again in its boot ROM.
  void OnDeviceRestart(ce::sim::DeviceMicros at) override;

 private:
  void Reset(ce::sim::DeviceMicros at);
  void SetStage(uint8_t stage, ce::sim::DeviceMicros at);
  void Handle(const Command& c, ce::sim::DeviceMicros at);
  void HandleConfig(const Command& c, ce::sim::DeviceMicros at);
  void Ack(uint8_t code, ce::sim::DeviceMicros at);
  void Report(uint8_t channel, const uint8_t* payload, uint32_t len, ce::sim::DeviceMicros at);
  void Send(std::vector<uint8_t> bytes, ce::sim::DeviceMicros at);
  void SendEpoch(ce::sim::DeviceMicros at);
  void Schedule(ce::sim::DeviceMicros at);
  uint32_t TickAt(ce::sim::DeviceMicros at) const;
  uint64_t Ms(ce::sim::DeviceMicros at) const { return (at - attach_us_) / 1000; }

  std::shared_ptr<Scenario> scenario_;
  ce::sim::SerialPeerLink* link_ = nullptr;
  std::vector<Fault> faults_;
  CommandParser parser_;
  Stats stats_;
  EngineRequests requests_;  // in effect since the engine's last end-of-epoch command
  EngineRequests pending_;   // being received

  ce::sim::DeviceMicros attach_us_ = 0;
  ce::sim::DeviceMicros reset_us_ = 0;
  ce::sim::DeviceMicros tx_free_us_ = 0;  // when the line out is free
  uint64_t tx_offset_ = 0;
  uint64_t rx_offset_ = 0;
  uint32_t baud_ = 38400;
  uint8_t stage_ = kStageRom;
  int divisors_ = 0;
  bool baud_changed_ = false;
  uint32_t image_words_ = 0;
  bool scramble_ = false;
  bool configured_ = false;
  bool standard_clock_ = true;
  ce::sim::DeviceMicros ready_due_ = 0;  // ready report (sub-kind 16) while in stage 2
  bool sk5_pending_ = false;             // repeat sub-kind 5 until the engine's notice
  ce::sim::DeviceMicros sk5_due_ = 0;
  bool epochs_on_ = false;
  ce::sim::DeviceMicros next_epoch_us_ = 0;
  uint32_t period_ms_ = 1000;
  std::vector<ce::sim::DeviceMicros> reset_times_;
  std::set<ce::sim::DeviceMicros> asked_;  // wake-ups already asked for
};

}  // namespace bbsim
