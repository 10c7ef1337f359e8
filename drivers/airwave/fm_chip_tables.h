// Register values of the FM transmitter chip: the start sequence, the transmit-mode columns
// and the per-region RF settings.
#pragma once

#include <array>
#include <cstdint>

struct FmRegisterValue {
  uint8_t reg;
  uint8_t value;
};

// Written at every start, in this order (85 and 66 twice).
inline constexpr std::array<FmRegisterValue, 11> kFmStartTable = {{
    {5, 0x01},
    {6, 0x10},
    {85, 0x00},
    {1, 0x09},
    {85, 0x56},
    {74, 0x3D},
    {56, 0x74},
    {66, 0xB5},
    {64, 0x7F},
    {66, 0xBD},
    {0, 0x45},
}};

struct FmModeRow {
  uint8_t reg;
  uint8_t digital;
  uint8_t analogue;
};
inline constexpr std::array<FmModeRow, 5> kFmModeTable = {{
    {0, 0x45, 0x41},
    {7, 0x61, 0x71},
    {13, 0x11, 0x00},
    {26, 0x25, 0x05},
    {28, 0x42, 0x39},
}};

// Signed bytes as the settings keep them: a bandwidth of 0xB9 is -71.
struct FmRegionRow {
  int8_t power;
  int8_t current;
  int8_t bandwidth;
};
inline constexpr std::array<FmRegionRow, 4> kFmRegionTable = {{
    {4, 0, static_cast<int8_t>(0xB9)},  // Japan
    {6, 0, static_cast<int8_t>(0xB9)},  // USA
    {7, 0, static_cast<int8_t>(0xB9)},  // Europe
    {0, 0, 0x00},                       // none
}};

inline const FmRegionRow& Fm_Region_Row(uint8_t region) {
  return kFmRegionTable[region < kFmRegionTable.size() ? region : 0];
}

// Register numbers the steps write.
inline constexpr uint8_t kFmRegControl = 0;
inline constexpr uint8_t kFmRegChannelLow = 8;
inline constexpr uint8_t kFmRegChannelHigh = 11;
inline constexpr uint8_t kFmRegBandwidth = 14;
inline constexpr uint8_t kFmRegMute = 40;
inline constexpr uint8_t kFmRegRfPower = 90;
inline constexpr uint8_t kFmStandby = 0x01;
inline constexpr uint8_t kFmMuteOn = 0xE3;
inline constexpr uint8_t kFmMuteOff = 0x18;
