/*
 * Small helpers shared by the installer programs: they map package numbers to ini sections, keep
 * DWORD flags under one registry key, compute a file's CRC and turn file error codes into text.
 * They hold no state between calls, and each closes the key or file handle it opened before
 * returning.
 */
#include "install/common/install_common.h"

#include <vector>

#include "app_shell/shellcommon/crc16.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/registry.h"

namespace install {

// The numbers are those of the Package enum, and the names are the sections that the card builder
// writes; all three places must change together.
const char16_t* SectionName(uint32_t package) {
  switch (package) {
    case 0:
      return u"Shell";
    case 1:
      return u"DTV";
    case 2:
      return u"VideoPlayer";
    default:
      return nullptr;
  }
}

uint32_t ReadPlatformFlag(const char16_t* name) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, 0, &key) != ce::ERROR_SUCCESS) return 0;
  ce::DWORD value = 0;
  ce::DWORD size = sizeof value;
  ce::DWORD type = 0;
  const ce::LONG r = ce::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size);
  ce::RegCloseKey(key);
  // A value that isn't exactly four bytes long reads as 0, like a missing one, so callers can't
  // tell a stored 0 from no value.
  return r == ce::ERROR_SUCCESS && size == sizeof value ? value : 0;
}

bool WritePlatformFlag(const char16_t* name, uint32_t value) {
  ce::HKEY key;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
      ce::ERROR_SUCCESS) {
    return false;
  }
  const ce::DWORD v = value;
  const ce::LONG r = ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&v), sizeof v);
  ce::RegCloseKey(key);
  return r == ce::ERROR_SUCCESS;
}

std::optional<uint16_t> FileCrc16(const std::u16string& path, uint32_t chunkBytes) {
  const ce::HANDLE f =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (!f || f == ce::INVALID_HANDLE_VALUE) return std::nullopt;
  // A chunk size of 0 is raised to 1: with an empty buffer the first read would get nothing and
  // end the loop.
  std::vector<uint8_t> chunk(chunkBytes == 0 ? 1 : chunkBytes);
  uint16_t crc = 0xFFFF;
  for (;;) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(f, chunk.data(), static_cast<ce::DWORD>(chunk.size()), &got, nullptr) || got == 0) break;
    // The running CRC is passed on from chunk to chunk, so the chunk size affects memory and speed
    // but not the result. An empty file gives the start value 0xFFFF.
    crc = Crc16Update(chunk.data(), got, crc);
  }
  ce::CloseHandle(f);
  return crc;
}

std::u16string FileErrorText(uint32_t error) {
  switch (error) {
    case 2:
      return u"The system cannot find the file specified.";
    case 3:
      return u"The system cannot find the path specified.";
    case 5:
      return u"Access is denied.";
    case 32:
      return u"The process cannot access the file because it is being used by another process.";
    case 123:
      return u"The filename, directory name, or volume label syntax is incorrect.";
    default: {
      std::u16string text = u"The file cannot be opened (error ";
      // Decimal digits are ASCII, so widening each char is enough: 87 gives "The file cannot be
      // opened (error 87)."
      for (char c : std::to_string(error)) text.push_back(static_cast<char16_t>(c));
      return text + u").";
    }
  }
}

}  // namespace install
