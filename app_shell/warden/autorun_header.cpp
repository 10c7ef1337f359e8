/*
 * Validates the raw autorun header and turns its path into one canonical form under the card's
 * folder. ParseAutorunHeader checks size and CRC before it uses a field, then hands the converted
 * path to NormaliseCardPath, whose empty result means rejection.
 */
#include "app_shell/warden/autorun_header.h"

#include <vector>

#include "app_shell/shellcommon/crc16.h"
#include "ce/codepage.h"

namespace warden {
namespace {

// The mode is byte 0 and the path field bytes 1 to 295, so the program CRC starts at 296 and the
// header CRC fills the last two bytes.
constexpr size_t kProgramCrcAt = 296;
constexpr size_t kHeaderCrcAt = 298;
constexpr std::u16string_view kCard = u"SDMMC";

uint16_t Little16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool SameNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

std::u16string NormaliseCardPath(const std::u16string& path) {
  if (path.empty() || (path[0] != u'\\' && path[0] != u'/')) return {};
  std::vector<std::u16string> parts;
  std::u16string part;
  // Ends one path part. Empty parts, from leading or doubled separators, and "." are dropped; ".."
  // fails the whole path. "/sdmmc//Nav/./a.exe" becomes "\sdmmc\Nav\a.exe", with its letter case
  // kept.
  auto flush = [&]() -> bool {
    if (part == u"..") return false;
    if (!part.empty() && part != u".") parts.push_back(part);
    part.clear();
    return true;
  };
  for (char16_t c : path) {
    if (c == u'\\' || c == u'/') {
      if (!flush()) return {};
    } else if (c < 0x20 || c == u':' || c == u'*' || c == u'?' || c == u'"' || c == u'<' || c == u'>' || c == u'|') {
      return {};
    } else {
      part += c;
    }
  }
  // The last part has no separator after it and needs its own flush. Two parts are the minimum, so
  // the card's root alone is refused.
  if (!flush() || parts.size() < 2 || !SameNoCase(parts[0], kCard)) return {};
  std::u16string out;
  for (const auto& p : parts) out += u"\\" + p;
  return out;
}

std::optional<AutorunHeader> ParseAutorunHeader(const uint8_t* data, size_t size) {
  if (data == nullptr || size < kAutorunHeaderBytes) return std::nullopt;
  // The sum covers bytes 0 to 297, the program CRC included.
  if (Crc16(data, kHeaderCrcAt) != Little16(data + kHeaderCrcAt)) return std::nullopt;
  size_t length = 0;
  while (length < kAutorunPathBytes && data[1 + length] != 0) ++length;
  if (length == kAutorunPathBytes) return std::nullopt;  // no terminating zero in the field
  std::u16string wide(length, u'\0');
  if (length != 0) {
    const int n = ce::MultiByteToWideChar(ce::CP_ACP, 0, reinterpret_cast<const char*>(data + 1),
                                          static_cast<int>(length), wide.data(), static_cast<int>(length));
    if (n <= 0) return std::nullopt;
    wide.resize(static_cast<size_t>(n));
  }
  AutorunHeader header;
  header.mode = data[0];
  header.programPath = NormaliseCardPath(wide);
  if (header.programPath.empty()) return std::nullopt;
  header.programCrc = Little16(data + kProgramCrcAt);
  return header;
}

}  // namespace warden
