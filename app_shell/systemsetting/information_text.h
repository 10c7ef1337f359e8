// The texts of the information page that come from raw device data: the unique identifier
// in its two styles, the boot-loader version and the video player's version in its registry script.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace applets {

// Style 1: "%08X-%04X-%04X-%02X%02X-%02X...": the first 32-bit word and the next two 16-bit
// words (little-endian), then the eight bytes in order. Style 2: 32 upper-case digits.
// Empty for any other style.
std::u16string UuidText(const std::array<uint8_t, 16>& id, int style);
// "%d.%d.%d.%d" of bytes 3, 2, 1, 0.
std::u16string BootLoaderText(const std::array<uint8_t, 4>& bytes);
// The (up to) 4 characters after the video player's version line; empty without the line.
std::string VideoVersionFromReg(std::string_view text);
// The first 16 characters of an 8-bit serial number (up to its terminator).
std::u16string SerialText(const char* bytes, size_t size);

}  // namespace applets
