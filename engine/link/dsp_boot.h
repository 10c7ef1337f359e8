// Boot and download of the baseband processor.
#pragma once
#include <cstdint>

struct DspLink;

// What the boot takes from the engine configuration ("kor.cfg").
struct DspBootConfig {
  uint32_t dsp_interface = 2;  // "DSP_interface"
  uint32_t baudrate = 115200;  // "baudrate"
  uint32_t tcxo_hz = 0;        // "TCXO_HZ" (0: 16368000)
  uint32_t pps_mode = 0;       // "pps_mode"
  uint32_t internal_lna = 0;   // "internal_LNA"
};

constexpr uint32_t kDspBootBaud = 38400;
constexpr int kBootDone = 16;
constexpr int kBootFailed = 17;
constexpr int kBootAbort = 18;
constexpr uint32_t kAckPolls = 200;
constexpr int kCfgAttempts = 6;
constexpr int kRecoverLimit = 3;
constexpr uint32_t kDspChunkBytes = 2048;

// Boot state kept across the steps (per-step recovery counters).
struct DspBootState {
  uint8_t recover_count[20] = {};
};

uint16_t Dsp_Baud_Code(uint32_t baud, uint32_t dsp_interface);
void Dsp_Baud_Divisors(uint32_t tcxo_hz, uint16_t* div57600, uint16_t* div38400);
// Clock command (group 8, 11 words, first 0).
void Dsp_Clock_Words(uint32_t tcxo_hz, uint16_t words[11]);

// Waits up to 200 polls for the bits to clear in wait_bits (1) or event bits (0); 1 when they did.
int Dsp_Wait_Clear(DspLink* link, uint16_t bits, int in_wait_bits);

int BootDsp(DspLink* link, DspBootState* boot, const DspBootConfig* cfg);
int Dsp_Check_Link(DspLink* link);
int Dsp_Boot_Recover(DspLink* link, DspBootState* boot, int step);
