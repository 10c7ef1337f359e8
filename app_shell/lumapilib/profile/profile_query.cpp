// Reading: a value by section and key, or the key names of a section.
#include <algorithm>

#include "app_shell/lumapilib/profile/profile.h"
#include "app_shell/lumapilib/profile/profile_file.h"

namespace {

size_t WideLength(const ce::WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Appends a key name, cut so that its terminator and the list's final one still fit.
// `used` counts the characters written so far.
void AppendName(const ce::WCHAR* name, ce::DWORD length, ce::LPWSTR buffer, ce::DWORD size, ce::DWORD* used) {
  if (*used + 2 >= size) return;  // no room for one more character
  const ce::DWORD room = size - *used - 2;
  const ce::DWORD n = std::min(length, room);
  std::copy_n(name, n, buffer + *used);
  buffer[*used + n] = 0;
  *used += n + 1;
}

}  // namespace

ce::DWORD ProfileQueryString(ce::LPCWSTR section, ce::LPCWSTR key, ce::LPWSTR buffer, ce::DWORD size,
                             ce::LPCWSTR path) {
  if (section == nullptr || path == nullptr || buffer == nullptr || size == 0) return 0;
  CProfileFile file;
  ProfileFileInit(&file);
  if (!ProfileFileOpen(&file, path, false, nullptr)) {
    ProfileReportError(__LINE__, u"Could not open INI file: %s\n", ProfileResolvePath(path).c_str());
    ProfileFileClose(&file);
    return 0;
  }
  bool found = false;
  while (!found && ProfileFileReadLine(&file)) found = ProfileLineIsSectionNamed(file.line, section);
  if (!found) {
    ProfileFileClose(&file);
    return 0;
  }
  ce::DWORD result = 0;
  ce::DWORD used = 0;
  while (ProfileFileReadLine(&file) && !ProfileLineIsSection(file.line)) {
    const ce::WCHAR* value = nullptr;
    ce::DWORD length = 0;
    if (!ProfileLineGetValue(file.line, key, &value, &length, file.separator)) continue;
    if (key != nullptr) {
      result = std::min(length, size - 1);
      std::copy_n(value, result, buffer);
      buffer[result] = 0;
      ProfileFileClose(&file);
      return result;
    }
    AppendName(value, length, buffer, size, &used);
  }
  ProfileFileClose(&file);
  if (key != nullptr) return 0;
  // The list of no names is one empty name: two terminators.
  if (used == 0 && size >= 2) buffer[used++] = 0;
  buffer[std::min(used, size - 1)] = 0;
  return std::min(used, size - 1);
}

ce::DWORD ProfileGetString(ce::LPCWSTR section, ce::LPCWSTR key, ce::LPCWSTR defaultText, ce::LPWSTR buffer,
                           ce::DWORD size, ce::LPCWSTR path) {
  if (buffer == nullptr || size == 0) return 0;
  const ce::DWORD n = ProfileQueryString(section, key, buffer, size, path);
  if (n != 0) return n;
  const ce::DWORD length = defaultText ? std::min(static_cast<ce::DWORD>(WideLength(defaultText)), size - 1) : 0;
  if (length > 0) std::copy_n(defaultText, length, buffer);
  buffer[length] = 0;
  return length;
}
