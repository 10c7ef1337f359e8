// The baseband's per-epoch reports: the report block and the four records handed to the engine.
#pragma once
#include <cstdint>

#include "engine/base/le_bytes.h"

struct DspLink;

constexpr int kDspChannels = 16;
constexpr int kDspSbasEntries = 3;

// Measurement entry A of a channel (36 bytes).
struct DspChanMeas {
  uint8_t channel;         // 0
  uint8_t level_offset;    // 1 (0 from the report)
  uint16_t code_frac;      // 2: code phase fraction, 2^-16 chip
  uint16_t carrier_frac;   // 4: carrier phase fraction, 2^-16 cycle
  int16_t lock_d;          // 6: lock counter D
  int16_t word8;           // 8 (0 from the report)
  uint16_t pad10;          // 10
  uint32_t value12;        // 12
  int32_t period_count;    // 16: 1.5 s periods of the code phase
  int32_t chip_count;      // 20: chips within the period (code phase)
  int32_t doppler;         // 24: Hz x 65536
  int32_t freq2;           // 28: second frequency value, 16.16
  int32_t carrier_cycles;  // 32: whole carrier cycles
};
static_assert(sizeof(DspChanMeas) == 36);

// Status entry B of a channel (20 bytes).
struct DspChanStatus {
  uint8_t sv;             // 0: SV 1-32, 0 idle
  uint8_t level;          // 1: C/N0 dB-Hz
  uint8_t level2;         // 2
  uint8_t ref_level;      // 3
  uint8_t lock;           // 4: lock byte
  int8_t byte5;           // 5: clamped signed value
  uint16_t status_bits;   // 6
  uint16_t status_bits2;  // 8
  uint8_t byte10;         // 10
  uint8_t pad11;          // 11
  uint16_t lock_a;        // 12
  uint16_t lock_b;        // 14
  uint16_t lock_c;        // 16
  int16_t state;          // 18: channel state (4, 5 tracking)
};
static_assert(sizeof(DspChanStatus) == 20);

// Subframe entry of a channel (44 bytes): ten 24-bit words in bits 0-23, first bit in bit 23.
struct DspSubframe {
  uint8_t present;
  uint8_t byte1;
  uint16_t word2;
  uint32_t words[10];
};
static_assert(sizeof(DspSubframe) == 44);

// SBAS message entry (36 bytes): 212-bit message MSB first from msg[0].
struct DspSbasEntry {
  uint8_t valid;
  uint8_t byte1;
  uint8_t error;
  uint8_t prn;
  uint32_t time;
  uint8_t type;
  uint8_t msg[27];
};
static_assert(sizeof(DspSbasEntry) == 36);

struct DspReportBlock {
  uint8_t ready;
  uint8_t status_flag;
  uint8_t subframe_time_flag;
  uint8_t chan_count;
  uint8_t subframe_count;
  uint8_t sbas_flag;
  uint8_t sbas_count;
  uint8_t status_byte;
  uint32_t tick;
  uint32_t timing_value;
  uint16_t timing_word;
  uint32_t status_time;
  uint32_t subframe_time;
  uint32_t status5;
  uint32_t status6;
  uint32_t sbas_time;
  DspSbasEntry sbas[kDspSbasEntries];
  DspChanMeas meas[kDspChannels];
  DspChanStatus status[kDspChannels];
  DspSubframe subframes[kDspChannels];
};

struct DspTiming {
  uint32_t tick;
  uint32_t value;
  uint16_t word;
};

struct DspChanRaw {
  uint8_t present;
  uint8_t status_byte;
  uint32_t time;
  uint32_t status5;
  uint32_t status6;
  DspChanMeas meas[kDspChannels];
  DspChanStatus status[kDspChannels];
};

struct DspSubframeSet {
  uint8_t present;
  uint32_t time;
  DspSubframe entries[kDspChannels];
};

struct DspSbasMsgSet {
  uint8_t present;
  uint8_t count;
  uint32_t time;
  DspSbasEntry entries[kDspSbasEntries];
};

// 32-bit report field: two little-endian halves, high half first.
inline uint32_t Dsp_Get_U32(const uint8_t* b) {
  return static_cast<uint32_t>(b[2]) | (static_cast<uint32_t>(b[3]) << 8) | (static_cast<uint32_t>(b[0]) << 16) |
         (static_cast<uint32_t>(b[1]) << 24);
}
inline uint16_t Dsp_Get_U16(const uint8_t* b) { return Le_Get_U16(b); }
inline void Dsp_Put_U32(uint8_t* b, uint32_t v) {
  b[0] = static_cast<uint8_t>(v >> 16);
  b[1] = static_cast<uint8_t>(v >> 24);
  b[2] = static_cast<uint8_t>(v);
  b[3] = static_cast<uint8_t>(v >> 8);
}
inline void Dsp_Put_U16(uint8_t* b, uint16_t v) { Le_Put_U16(b, v); }

// Converts a channel measurement report's payload (48 bytes, descrambled) into entries A and B.
void Dsp_Chan_Entries(const uint8_t* payload, DspChanMeas* a, DspChanStatus* b);

// The channel reports of one burst were all measured at one moment, so their code counts (the
// baseband's receive time less each signal's travel time, or its guess of it) lie within the spread
// of the travel times. A report whose count lies farther from the counts most of the burst's
// channels agree on belongs to another epoch (a burst held up on the line and taken with the
// reports of the bursts beside it): its range would be off by its range rate times the epochs
// between. Such channels are left idle, as if their reports were lost; when no count is agreed on by
// more channels than any other, every channel is. Returns the channels left idle.
constexpr int32_t kDspEpochSpreadChips = 102300;  // 100 ms: over any travel-time spread, under half the shortest epoch
int Dsp_Drop_Other_Epoch_Channels(DspChanMeas meas[kDspChannels], DspChanStatus status[kDspChannels]);

void Dsp_Set_Report_Block(DspLink* link, DspReportBlock* block);
void Dsp_Collect_Reports(DspLink* link);
int Dsp_Take_Reports(DspLink* link, DspTiming* timing, DspChanRaw* raw, DspSbasMsgSet* sbas, DspSubframeSet* subframes);
void Dsp_Clear_Reports(DspLink* link);

// Subframe word helpers.
uint32_t Nav_Get_Subframe_ID(const uint32_t* words);
uint32_t Nav_Get_HOW_TOW(const uint32_t* words);
uint32_t Nav_Get_Page_SV_ID(const uint32_t* words);
