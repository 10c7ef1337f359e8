// Names of stream devices ("COM9:") and the device's CreateFile route to them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ce::sim {

struct DeviceState;

struct StreamName {
  std::string prefix;  // three characters, upper case: a letter, then letters or digits
  uint32_t index = 0;  // 0-255
  std::string Key() const { return prefix + std::to_string(index); }  // "COM9"
};

// "COM9:", "com9" -> {"COM", 9}. A trailing ':' is optional. Nothing for other names.
std::optional<StreamName> ParseStreamName(std::string_view text);
std::optional<StreamName> ParseStreamName(std::u16string_view text);

// Makes CreateFile of stream names reach activated drivers and native serial ports.
void InstallStreamOpener(DeviceState& device);

// A restart: every activated driver is gone (its process ended with the others).
void ForgetDevicesAtRestart(DeviceState& device);

}  // namespace ce::sim
