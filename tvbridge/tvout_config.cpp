/*
 * Turns the configuration file into a TvOutConfig: the bytes are read whole, decoded to UTF-16
 * text and searched with the XML parser. LoadTvOutConfig sets the defaults before it opens the
 * file, and ParseTvOutConfig gathers values in a local copy that it hands over only at the end. A
 * failure at any step therefore returns false with the defaults in place.
 */
#include "tvbridge/tvout_config.h"

#include <type_traits>
#include <vector>

#include "app_shell/shellcommon/xml_text_parser.h"
#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"

namespace tvbridge {
namespace {

// A file of exactly this size is still accepted; one byte more makes the read fail.
constexpr size_t kMaxConfigBytes = 1u << 20;

// ok turns true only when a read reports zero bytes, the end of the file. A read error or a file
// over the limit leaves it false while the vector may already hold the first part, so callers must
// test ok and not the size.
std::vector<uint8_t> ReadWholeFile(const std::u16string& path, bool& ok) {
  std::vector<uint8_t> bytes;
  ok = false;
  const ce::HANDLE f =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (!f || f == ce::INVALID_HANDLE_VALUE) return bytes;
  uint8_t chunk[4096];
  for (;;) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(f, chunk, sizeof chunk, &got, nullptr)) break;
    if (got == 0) {
      ok = true;
      break;
    }
    if (bytes.size() + got > kMaxConfigBytes) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  ce::CloseHandle(f);
  return bytes;
}

bool IsRelative(std::u16string_view name) { return name.empty() || name.front() != u'\\'; }

// Keeps the trailing backslash so that a file name can be appended directly: "\App\x.exe" gives
// "\App\".
std::u16string ProgramFolder() {
  char16_t path[ce::MAX_PATH] = {};
  const ce::DWORD n = ce::GetModuleFileName(nullptr, path, ce::MAX_PATH);
  std::u16string full(path, n);
  const size_t slash = full.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string(u"\\") : full.substr(0, slash + 1);
}

}  // namespace

std::u16string DecodeConfigText(std::span<const uint8_t> bytes) {
  std::u16string text;
  if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // Low byte first; the i + 1 bound drops an odd last byte, so FF FE 41 00 42 gives "A".
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
    return text;
  }
  if (bytes.empty()) return text;
  const auto* narrow = reinterpret_cast<const char*>(bytes.data());
  const int size = static_cast<int>(bytes.size());
  // Without an output buffer the call only returns the length needed; as the size is passed, no
  // terminator is expected or counted.
  const int wide = ce::MultiByteToWideChar(ce::CP_ACP, 0, narrow, size, nullptr, 0);
  if (wide <= 0) return text;
  text.resize(static_cast<size_t>(wide));
  ce::MultiByteToWideChar(ce::CP_ACP, 0, narrow, size, text.data(), wide);
  return text;
}

uint32_t LeadingDecimal(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\t' || text[i] == u'\r' || text[i] == u'\n')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  uint64_t value = 0;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + static_cast<uint64_t>(text[i] - u'0');
    // Clamping after each digit keeps the next multiplication inside 64 bits however long the
    // number is: "4294967296" gives 4294967295.
    if (value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
  }
  const auto v = static_cast<uint32_t>(value);
  // A minus sign wraps modulo 2^32, so "-1" gives 4294967295.
  return negative ? 0u - v : v;
}

// The parser's child search goes on after the last child found, while the elements stand in any
// order: each top-level search parses again (back to the top), each key search leaves and enters
// the module element again (back to its first child).
bool ParseTvOutConfig(std::u16string_view text, TvOutConfig& config) {
  CXmlTextParser xml;
  TvOutConfig read;
  auto top = [&](const char16_t* tag) { return xml.ParseDocument(text) && xml.FindChildElement(tag); };
  if (!top(u"CFGVERSION")) return false;
  read.version = xml.GetChildText();
  if (!top(u"MODULE")) return false;
  read.module = xml.GetChildText();
  // Entering must succeed here, because key() begins by leaving this element and going back in.
  if (read.module.empty() || !top(read.module.c_str()) || !xml.EnterElement()) return false;
  auto key = [&xml](const char16_t* tag) {
    xml.LeaveElement();
    xml.EnterElement();
    return xml.FindChildElement(tag);
  };
  // A missing key keeps the default, but one that is present without leading digits sets the field
  // to 0.
  auto number = [&](const char16_t* tag, auto& field) {
    if (key(tag)) field = static_cast<std::remove_reference_t<decltype(field)>>(LeadingDecimal(xml.GetChildText()));
  };
  if (key(u"PORT_NUMBER")) read.port = xml.GetChildText();
  number(u"BAUDRATE", read.baudRate);
  number(u"PARITY", read.parity);
  number(u"DATA_BITS", read.dataBits);
  number(u"STOP_BITS", read.stopBits);
  number(u"RETRY_INTERVAL", read.retryIntervalMs);
  number(u"CHECK_TIMER", read.checkTimerMs);
  number(u"RETRY_CNT", read.retryCount);
  if (key(u"NO_ACK_AUTO_CLOSE")) read.autoClose = LeadingDecimal(xml.GetChildText()) != 0;
  config = read;
  return true;
}

bool LoadTvOutConfig(std::u16string_view name, TvOutConfig& config) {
  config = TvOutConfig{};
  std::u16string path(name);
  if (IsRelative(name)) {
    if (path.starts_with(u".\\")) path.erase(0, 2);
    path = ProgramFolder() + path;
  }
  bool ok = false;
  const std::vector<uint8_t> bytes = ReadWholeFile(path, ok);
  if (!ok) return false;
  return ParseTvOutConfig(DecodeConfigText(bytes), config);
}

}  // namespace tvbridge
