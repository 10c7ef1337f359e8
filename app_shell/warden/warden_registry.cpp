/*
 * Reads and writes registry values for the warden, opening and closing the key within each call so
 * that no handle outlives it. Numbers travel as four bytes, lowest first, and both the readers and
 * the writers use that order. Reads turn failure into a fallback or an empty string, so callers
 * cannot tell a missing value from a stored one that equals it.
 */
#include "app_shell/warden/warden_registry.h"

#include <vector>

namespace warden {
namespace {

constexpr const char16_t* kPlatform = u"Platform";

}  // namespace

ce::DWORD ReadDword(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD fallback) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(root, path, 0, 0, &key) != ce::ERROR_SUCCESS) return fallback;
  uint8_t b[4] = {};
  ce::DWORD size = 4;
  ce::DWORD type = 0;
  const ce::LONG r = ce::RegQueryValueEx(key, name, nullptr, &type, b, &size);
  ce::RegCloseKey(key);
  // The type is not examined; a value of another type passes if it is four bytes long.
  if (r != ce::ERROR_SUCCESS || size != 4) return fallback;
  // Bytes 39 30 00 00 (hex) give 0x3039, or 12345. The top byte is widened to unsigned first,
  // since shifting it as an int could run into the sign bit.
  return static_cast<ce::DWORD>(b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24));
}

ce::DWORD WardenGetFlag(const char16_t* name) { return ReadDword(ce::HKEY_LOCAL_MACHINE, kPlatform, name, 0); }

ce::BOOL WardenSetFlag(const char16_t* name, ce::DWORD value) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, kPlatform, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ce::ERROR_SUCCESS) {
    return ce::FALSE;
  }
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, b, 4);
  ce::RegCloseKey(key);
  return ce::TRUE;
}

void WriteDwordExisting(ce::HKEY root, const char16_t* path, const char16_t* name, ce::DWORD value) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(root, path, 0, 0, &key) != ce::ERROR_SUCCESS) return;
  const uint8_t b[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                        static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, b, 4);
  ce::RegCloseKey(key);
}

std::u16string ReadHklmString(const char16_t* path, const char16_t* name, size_t maxChars) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, path, 0, 0, &key) != ce::ERROR_SUCCESS) return {};
  // One character more than the query may fill, so the text ends in a null even if the stored
  // string has none.
  std::vector<char16_t> buffer(maxChars + 1, u'\0');
  ce::DWORD size = static_cast<ce::DWORD>(maxChars * 2);
  const ce::LONG r =
      ce::RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<ce::BYTE*>(buffer.data()), &size);
  ce::RegCloseKey(key);
  // A string longer than maxChars makes the query fail as well, so it comes back empty, not
  // shortened.
  if (r != ce::ERROR_SUCCESS) return {};
  buffer[maxChars] = u'\0';
  return std::u16string(buffer.data());
}

void WriteHklmString(const char16_t* path, const char16_t* name, const std::u16string& text, ce::DWORD bytes) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ce::ERROR_SUCCESS) {
    return;
  }
  std::vector<uint8_t> data(bytes, 0);
  // Text beyond `bytes` is dropped, so the caller must count the terminator: three characters with
  // 8 bytes leave two zero bytes at the end.
  for (size_t i = 0; i < text.size() && 2 * i + 1 < bytes; ++i) {
    data[2 * i] = static_cast<uint8_t>(text[i]);
    data[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  ce::RegSetValueEx(key, name, 0, ce::REG_SZ, data.data(), bytes);
  ce::RegCloseKey(key);
}

}  // namespace warden
