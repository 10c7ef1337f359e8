// The storage card's "AUTORUN.INF" header: 300 bytes with a mode, a program path and two
// CRC-16 values. A header is taken only when its own CRC holds and its path, once normalised,
// names a file on the card.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace warden {

inline constexpr size_t kAutorunHeaderBytes = 300;
inline constexpr size_t kAutorunPathBytes = 295;
inline constexpr size_t kAutorunProgramCrcBytes = 512;

struct AutorunHeader {
  uint8_t mode = 0;            // 1 start, 2 start and wait, other values nothing
  std::u16string programPath;  // normalised, under "\SDMMC\"
  uint16_t programCrc = 0;     // CRC-16 of the program's first 512 bytes
};

// The header of the first `size` bytes of the file; nothing when fewer than 300 bytes, the
// header CRC differs, the path has no terminating zero within its field, or the path does
// not lie on the card.
std::optional<AutorunHeader> ParseAutorunHeader(const uint8_t* data, size_t size);

// "\SDMMC\..." with single backslashes and no "." parts; empty when the path is not absolute,
// leaves the card or holds "..".
std::u16string NormaliseCardPath(const std::u16string& path);

}  // namespace warden
