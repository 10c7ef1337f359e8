// Small file and registry helpers of the Bluetooth library (device paths, HKLM values).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ce/types.h"

namespace pairlink {

// The whole file, at most maxBytes of it; nothing when it cannot be opened.
std::optional<std::vector<uint8_t>> ReadDeviceFile(const std::u16string& path, size_t maxBytes);
// Creates or empties the file and writes the bytes; false on any failure.
bool WriteDeviceFile(const std::u16string& path, const void* data, size_t size);
bool DeleteDeviceFile(const std::u16string& path);
bool DeviceFileExists(const std::u16string& path);
std::u16string BtDataPath(std::u16string_view name);

// HKLM values; keys are created when missing. `key` is relative to HKLM.
bool SetHklmDword(std::u16string_view key, std::u16string_view name, uint32_t value);
bool SetHklmBinary(std::u16string_view key, std::u16string_view name, const void* data, uint32_t size);
// REG_SZ of exactly `bytes` bytes taken from `text` (zero-filled past its end).
bool SetHklmString(std::u16string_view key, std::u16string_view name, std::u16string_view text, uint32_t bytes);
// The raw value, at most maxBytes; nothing when missing.
std::optional<std::vector<uint8_t>> GetHklmValue(std::u16string_view key, std::u16string_view name, uint32_t maxBytes);

// Copies text into a fixed field of `size` bytes, cut to size - 1 and terminated.
void CopyField(char* field, size_t size, std::string_view text);

}  // namespace pairlink
