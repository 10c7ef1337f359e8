// CFMTx: the FM transmitter through "Airwave.dll", loaded by name once per process, each
// export looked up by name at every call; and the loudspeaker switch of "WAV1:".
#pragma once

#include <array>
#include <cstdint>

#include "ce/types.h"

// 1: the chip's digital audio input; any other value: the analogue input.
using FMTX_MODE = int;

// The 20-byte input of the wave driver's control 0x1D000C: 0, command, 0, 0, parameter.
inline constexpr size_t kWaveControlRecordSize = 20;
using WaveControlRecord = std::array<uint8_t, kWaveControlRecordSize>;
static_assert(sizeof(WaveControlRecord) == 20);
WaveControlRecord Wave_Control_Record(uint32_t command, uint32_t parameter);

class CFMTx {
 public:
  CFMTx();   // loads "Airwave.dll" when the process has not loaded it yet
  ~CFMTx();  // closes the driver handle when set, frees the library
  CFMTx(const CFMTx&) = default;
  CFMTx& operator=(const CFMTx&) = default;

  // Each returns the export's result, 0 when the library or the export is missing.
  int SetMute(int mute);
  int SetFMTxEnable();
  int SetFMTxDisable();  // then the loudspeaker on, whatever the result
  int SetFMTxMode(FMTX_MODE mode);
  int SetFMTxRFPower(uint8_t power);
  uint8_t GetFMTxRFPower();
  int SetFMTxFrequency(uint8_t mhz, uint8_t tenths);
  int SetLocate(uint8_t region);
  // on: 1 loudspeaker on, 0 off. A missing "WAV1:" does nothing.
  void SetSpeakerOnOff(int on);
  // True while the library is loaded.
  bool IsValid() const;

  // The per-process statics shared by every object.
  static ce::HMODULE& _hFMTLib();
  static ce::HANDLE& _hFMDriver();
};
