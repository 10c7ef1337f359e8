// The CRC list file: "hex CRC, one space, full path" per line, LF-ended (CRs before the LF
// are ignored). Lines are taken as a reader with a 16,383-byte limit returns them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tallywise {

inline constexpr size_t kLineLimitBytes = 16383;

enum class ListLineKind {
  Skipped,  // at most one character, or the last line without LF
  Entry,    // a CRC text and a path (maybe empty)
  NoSpace,  // a longer line without a space after its first character: a failure
};

struct ListLine {
  ListLineKind kind = ListLineKind::Skipped;
  std::string crcText;
  std::string path;  // 8-bit text of the system code page
};

// The lines as the reader returns them (every one counts in the total).
std::vector<ListLine> ParseCrcList(std::string_view text);

// The listed value as "%lx" reads it (blanks, an optional 0x); nothing without hex digits.
std::optional<uint64_t> ListedCrc(std::string_view crcText);

// True when the listed text stands for the computed CRC (a value above FFFF never does).
bool CrcMatches(std::string_view crcText, uint16_t computed);

// Integer part of k / total x 100, in single precision.
int Percent(size_t k, size_t total);

}  // namespace tallywise
