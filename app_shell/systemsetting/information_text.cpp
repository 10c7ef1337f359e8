/*
 * Formats raw device bytes and registry script text as display strings, working from the arguments
 * alone.
 */
#include "app_shell/systemsetting/information_text.h"

#include <cstdio>

namespace applets {
namespace {

std::u16string Widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

}  // namespace

std::u16string UuidText(const std::array<uint8_t, 16>& id, int style) {
  char text[64] = {};
  if (style == 1) {
    // The top byte is cast before the shift because a value of 0x80 or more would overflow a
    // signed int. Bytes 78 56 34 12 print as 12345678.
    const uint32_t word = id[0] | (id[1] << 8) | (id[2] << 16) | (static_cast<uint32_t>(id[3]) << 24);
    const unsigned half1 = id[4] | (id[5] << 8);
    const unsigned half2 = id[6] | (id[7] << 8);
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", word, half1, half2, id[8],
                  id[9], id[10], id[11], id[12], id[13], id[14], id[15]);
    return Widen(text);
  }
  if (style == 2) {
    std::string out;
    for (uint8_t b : id) {
      std::snprintf(text, sizeof text, "%02X", b);
      out += text;
    }
    return Widen(out);
  }
  return {};
}

std::u16string BootLoaderText(const std::array<uint8_t, 4>& bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%d.%d.%d.%d", bytes[3], bytes[2], bytes[1], bytes[0]);
  return Widen(text);
}

std::string VideoVersionFromReg(std::string_view text) {
  constexpr std::string_view kLine = "HKCU,Software\\Kestova\\corvelStudio\\Setting,Version,0x00010001,";
  const size_t at = text.find(kLine);
  if (at == std::string_view::npos) return {};
  return std::string(text.substr(at + kLine.size(), 4));  // never past the end of the text
}

std::u16string SerialText(const char* bytes, size_t size) {
  std::u16string out;
  // The cast stops sign extension where char is signed: byte 0xE9 becomes 0x00E9, not 0xFFE9.
  for (size_t i = 0; i < size && i < 16 && bytes[i] != 0; ++i) out.push_back(static_cast<unsigned char>(bytes[i]));
  return out;
}

}  // namespace applets
