/*
 * Turns the text of a CRC list into lines and compares a listed value with a computed one.
 * ParseCrcList gives one ListLine for each piece it cuts, skipped ones included, so that the count
 * can serve as the total for Percent. The CRC stays text until CrcMatches has ListedCrc read it.
 */
#include "install/tallywise/crc_list.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace tallywise {

std::vector<ListLine> ParseCrcList(std::string_view text) {
  std::vector<ListLine> lines;
  while (!text.empty()) {
    size_t take = text.find('\n');
    // The LF counts towards the limit: at index 16,382 the line is whole, at 16,383 the piece is
    // cut before it and the rest is read as a new line.
    const bool ended = take != std::string_view::npos && take < kLineLimitBytes;
    take = ended ? take + 1 : std::min(text.size(), kLineLimitBytes);
    std::string_view line = text.substr(0, take);
    text.remove_prefix(take);
    ListLine out;
    if (!ended) {
      lines.push_back(out);  // a piece without its LF: skipped
      continue;
    }
    line.remove_suffix(1);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() <= 1) {
      lines.push_back(out);
      continue;
    }
    // Starting at 1 keeps a leading blank in the CRC text: " 12AB \a b" gives " 12AB" and "\a b",
    // as later spaces belong to the path.
    const size_t space = line.find(' ', 1);
    if (space == std::string_view::npos) {
      out.kind = ListLineKind::NoSpace;
      lines.push_back(out);
      continue;
    }
    out.kind = ListLineKind::Entry;
    out.crcText = std::string(line.substr(0, space));
    out.path = std::string(line.substr(space + 1));
    lines.push_back(std::move(out));
  }
  return lines;
}

std::optional<uint64_t> ListedCrc(std::string_view crcText) {
  size_t i = 0;
  while (i < crcText.size() && (crcText[i] == ' ' || crcText[i] == '\t')) ++i;
  bool negative = false;
  if (i < crcText.size() && (crcText[i] == '+' || crcText[i] == '-')) negative = crcText[i++] == '-';
  if (i + 1 < crcText.size() && crcText[i] == '0' && (crcText[i + 1] == 'x' || crcText[i + 1] == 'X')) {
    const char c = i + 2 < crcText.size() ? crcText[i + 2] : '\0';
    // The prefix is passed over only when a hex digit follows; "0xZZ" is read as the single digit
    // 0.
    if (std::isxdigit(static_cast<unsigned char>(c))) i += 2;
  }
  uint64_t value = 0;
  bool digits = false;
  for (; i < crcText.size() && std::isxdigit(static_cast<unsigned char>(crcText[i])); ++i) {
    const char c = crcText[i];
    const uint64_t d = c <= '9' ? static_cast<uint64_t>(c - '0') : static_cast<uint64_t>((c | 0x20) - 'a' + 10);
    // Sticks at the maximum rather than wrapping, so an overlong number cannot come round to a
    // small value.
    value = value > (UINT64_MAX >> 4) ? UINT64_MAX : (value << 4) | d;
    digits = true;
  }
  if (!digits) return std::nullopt;
  // Negation wraps modulo 2^64: "-1" becomes all ones, which no 16-bit CRC equals.
  return negative ? 0 - value : value;
}

bool CrcMatches(std::string_view crcText, uint16_t computed) {
  const auto listed = ListedCrc(crcText);
  return listed && *listed == computed;
}

int Percent(size_t k, size_t total) {
  if (total == 0) return 0;
  return static_cast<int>(static_cast<float>(k) / static_cast<float>(total) * 100.0f);
}

}  // namespace tallywise
