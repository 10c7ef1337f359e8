// What the simulated baseband reports each epoch. A scenario fills the channel reports,
// subframes and SBAS blocks; the simulator frames, scrambles and sends them in order.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace bbsim {

// One channel's measurement report (channel 41, 48 bytes), by field.
struct ChanReport {
  uint8_t channel = 0;  // 0-15
  uint8_t sv = 0;       // 1-32
  uint8_t level = 0;    // C/N0 dB-Hz
  uint8_t ref_level = 0;
  uint8_t lock = 0;
  uint16_t status_bits = 0;
  uint16_t status_bits2 = 0;
  uint16_t lock_a = 0, lock_b = 0, lock_c = 0;
  uint8_t state = 0;
  uint16_t value18 = 0;
  int32_t period_count = 0;  // 1.5 s periods
  int32_t chip_count = 0;    // chips within the period
  uint16_t code_frac = 0;    // 2^-16 chip
  int32_t doppler = 0;       // Hz x 65536
  uint16_t carrier_frac = 0;
  int16_t lock_d = 0;
  int32_t carrier_cycles = 0;
  int16_t byte5 = 0;
  uint16_t freq2_high = 0;
  uint8_t byte10 = 0;
};

// One channel's subframe (channel 43): ten words, 24 data bits each in bits 0-23.
struct SubframeReport {
  uint8_t channel = 0;
  uint16_t word2 = 0;
  uint8_t byte1 = 0;
  std::array<uint32_t, 10> words{};
};

// One SBAS message block (channel 46).
struct SbasReport {
  uint32_t time = 0;
  uint8_t prn = 0;
  uint8_t type = 0;
  bool error = false;
  std::array<uint8_t, 27> msg{};  // 212 bits, MSB first
};

struct EpochReports {
  uint32_t status_time = 0;
  uint8_t status5 = 0, status6 = 0, status_byte = 0;
  std::vector<ChanReport> channels;
  std::vector<SubframeReport> subframes;
  std::vector<SbasReport> sbas;
  bool send_subframe_time = true;
  uint32_t subframe_time = 0;
  uint32_t timing_value = 0;
  uint16_t timing_word = 0;
};

// One channel assignment of the engine's channel programme (group 2).
struct ChanRequest {
  uint8_t sv = 0;           // SV 1-32 or SBAS PRN
  uint32_t code_phase = 0;  // chips
  int16_t doppler = 0;      // Hz
  uint16_t window = 0;      // Hz
  uint16_t dwell = 0;
  uint8_t mode = 0;  // 0x80 set when the engine holds a lock hint
  uint16_t flags = 0;
};

// What the engine asked of the baseband, for scenarios that answer the channel programme.
struct EngineRequests {
  uint32_t next_tick = 0;
  std::vector<ChanRequest> chan_assign;  // assignments of the last programme
  std::vector<uint16_t> search_list0, search_list1;
  uint32_t sv_mask = 0;
  // Device milliseconds since the simulator was attached: the scenario's clock, which runs on
  // through baseband resets (the baseband's tick starts again at each one).
  uint64_t device_ms = 0;
};

class Scenario {
 public:
  virtual ~Scenario() = default;
  // Fills the reports of the epoch at `tick` (baseband milliseconds).
  virtual void Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) = 0;
};

// No satellites tracked: status and timing only.
class EmptySky : public Scenario {
 public:
  void Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) override;
};

// Payload encoders (shared by the simulator and tests).
std::array<uint8_t, 48> EncodeChanReport(const ChanReport& r);
std::array<uint8_t, 46> EncodeSubframe(const SubframeReport& r);
std::array<uint8_t, 35> EncodeSbas(const SbasReport& r);
// Decodes a group 2 payload (14 bytes).
ChanRequest DecodeChanRequest(const uint8_t* payload);

}  // namespace bbsim
