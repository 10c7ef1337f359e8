// The registry seed of the image (every key the programs open without creating, with the
// values the registry backup requires) and the 704-byte registry backup record built from
// the same values.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/imagegen/src/file_formats.h"

namespace imagegen {

struct SeedValue {
  std::string key;   // "HKCU\ControlPanel\Volume"
  std::string name;  // empty: the key only
  enum Type { Dword, Text, Binary } type = Dword;
  uint32_t dword = 0;
  std::string text;
  Bytes binary;
};

// The seed for a profile ("fresh": the touch key without calibration data).
std::vector<SeedValue> SeedValues(const std::string& profile);
// The seed in the registry text format the device loads at a cold boot.
std::string SeedText(const std::vector<SeedValue>& values);

inline constexpr size_t kRegBackSize = 704;
// "RegBack.fdf" as the registry backup writes it for these values.
Bytes RegBackRecord(const std::vector<SeedValue>& values);

// The calibration text of a configured device.
std::string DefaultCalibrationText();
// The 172-byte time-zone record and the 44-byte "TZI" value of GMT with its daylight rule.
Bytes GmtMeridianInformation();
Bytes GmtTzi();

}  // namespace imagegen
