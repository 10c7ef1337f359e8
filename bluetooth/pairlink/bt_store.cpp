/*
 * Reads and replaces small files whole, and reads and writes single values under HKLM. Failures
 * come back as false or an empty optional, and each function closes the handle or key it opened.
 * The typed registry setters only prepare bytes; SetValue opens or creates the key and stores
 * them.
 */
#include "bluetooth/pairlink/bt_store.h"

#include <algorithm>
#include <cstring>

#include "bluetooth/pairlink/bt_types.h"
#include "ce/codepage.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"

namespace pairlink {

std::optional<std::vector<uint8_t>> ReadDeviceFile(const std::u16string& path, size_t maxBytes) {
  ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING,
                                ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == ce::INVALID_HANDLE_VALUE || f == nullptr) return std::nullopt;
  std::vector<uint8_t> data;
  uint8_t chunk[1024];
  while (data.size() < maxBytes) {
    ce::DWORD got = 0;
    // With maxBytes 1500 the first round asks for 1024 bytes and the second for 476, so the limit
    // is never passed. A read error ends the loop like the end of the file, and the bytes so far
    // are returned.
    const auto want = static_cast<ce::DWORD>(std::min(sizeof chunk, maxBytes - data.size()));
    if (!ce::ReadFile(f, chunk, want, &got, nullptr) || got == 0) break;
    data.insert(data.end(), chunk, chunk + got);
  }
  ce::CloseHandle(f);
  return data;
}

bool WriteDeviceFile(const std::u16string& path, const void* data, size_t size) {
  // Written whole beside the file, then moved over it in one step: a power cut at any point
  // leaves the old file or the new one, never one cut short.
  const std::u16string temp = path + u".new";
  // CREATE_ALWAYS also discards a ".new" file left by an interrupted write.
  ce::HANDLE f = ce::CreateFile(temp.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                                ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == ce::INVALID_HANDLE_VALUE || f == nullptr) return false;
  ce::DWORD written = 0;
  // Size 0 skips the write, so data may then be null; a short write counts as a failure.
  bool ok = size == 0 || (ce::WriteFile(f, data, static_cast<ce::DWORD>(size), &written, nullptr) && written == size);
  // CloseHandle stands first so that it runs even after a failed write. The file must be closed
  // before the move, because it was opened without sharing.
  ok = ce::CloseHandle(f) && ok;
  ok = ok && ce::MoveFileEx(temp.c_str(), path.c_str(), ce::MOVEFILE_REPLACE_EXISTING);
  if (!ok) ce::DeleteFile(temp.c_str());
  return ok;
}

bool DeleteDeviceFile(const std::u16string& path) { return ce::DeleteFile(path.c_str()) != 0; }

bool DeviceFileExists(const std::u16string& path) {
  // True for folders too, which CBTSettingData relies on to test for its data folder.
  return ce::GetFileAttributes(path.c_str()) != ce::INVALID_FILE_ATTRIBUTES;
}

std::u16string BtDataPath(std::u16string_view name) {
  std::u16string path = kBtDataFolder;
  path += u'\\';
  path += name;
  return path;
}

namespace {

// Opens the key or creates it; a null key reports failure.
ce::HKEY CreateKey(std::u16string_view key) {
  ce::HKEY h{};
  const std::u16string k(key);
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, k.c_str(), 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &h,
                         &disposition) != ce::ERROR_SUCCESS)
    return ce::HKEY{};
  return h;
}

bool SetValue(std::u16string_view key, std::u16string_view name, ce::DWORD type, const void* data, uint32_t size) {
  ce::HKEY h = CreateKey(key);
  if (h == nullptr) return false;
  // A string_view need not end in NUL, but the registry call needs a terminated name.
  const std::u16string n(name);
  const bool ok =
      ce::RegSetValueEx(h, n.c_str(), 0, type, static_cast<const ce::BYTE*>(data), size) == ce::ERROR_SUCCESS;
  ce::RegCloseKey(h);
  return ok;
}

}  // namespace

bool SetHklmDword(std::u16string_view key, std::u16string_view name, uint32_t value) {
  // REG_DWORD data is stored low byte first: 0x01020304 becomes 04 03 02 01.
  const uint8_t le[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                         static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return SetValue(key, name, ce::REG_DWORD, le, 4);
}

bool SetHklmBinary(std::u16string_view key, std::u16string_view name, const void* data, uint32_t size) {
  return SetValue(key, name, ce::REG_BINARY, data, size);
}

bool SetHklmString(std::u16string_view key, std::u16string_view name, std::u16string_view text, uint32_t bytes) {
  std::vector<uint8_t> raw(bytes, 0);
  // Both bytes of a unit must fit. "ab" with bytes = 8 gives 61 00 62 00 and four zero bytes; the
  // terminator comes from that fill, so bytes should be at least twice the text length plus 2.
  for (size_t i = 0; i < text.size() && 2 * i + 1 < bytes; ++i) {
    raw[2 * i] = static_cast<uint8_t>(text[i] & 0xFF);
    raw[2 * i + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  return SetValue(key, name, ce::REG_SZ, raw.data(), bytes);
}

std::optional<std::vector<uint8_t>> GetHklmValue(std::u16string_view key, std::u16string_view name, uint32_t maxBytes) {
  ce::HKEY h{};
  const std::u16string k(key), n(name);
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, k.c_str(), 0, ce::KEY_ALL_ACCESS, &h) != ce::ERROR_SUCCESS)
    return std::nullopt;
  std::vector<uint8_t> data(maxBytes);
  ce::DWORD size = maxBytes, type = 0;
  // A value larger than maxBytes makes the query fail, so the caller gets nothing rather than a
  // cut value.
  const bool ok = ce::RegQueryValueEx(h, n.c_str(), nullptr, &type, data.data(), &size) == ce::ERROR_SUCCESS;
  ce::RegCloseKey(h);
  if (!ok) return std::nullopt;
  // The query has set size to the value's real length.
  data.resize(size);
  return data;
}

void CopyField(char* field, size_t size, std::string_view text) {
  // size must be at least 1, or size - 1 would wrap around. "headset1" in a field of 8 keeps
  // "headset" and the NUL.
  const size_t n = std::min(text.size(), size - 1);
  if (n > 0) std::memcpy(field, text.data(), n);
  // Clears the whole remainder, so no bytes of an earlier, longer text stay in the field.
  std::memset(field + n, 0, size - n);
}

}  // namespace pairlink
