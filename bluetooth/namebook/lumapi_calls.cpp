/*
 * Finds the folder of a module's file and keeps DWORD flags as values of one registry key, which
 * the getter and the setter each open and close again within the call.
 */
#include "bluetooth/namebook/lumapi_calls.h"

#include "ce/loader.h"
#include "ce/registry.h"

namespace namebook {

namespace {
constexpr const char16_t* kPlatformKey = u"Platform";
}

ce::LPWSTR LumCurrentDir(ce::LPWSTR out, ce::HMODULE module) {
  if (out == nullptr) return out;
  char16_t path[ce::MAX_PATH + 1] = {};
  const ce::DWORD n = ce::GetModuleFileName(module, path, ce::MAX_PATH);
  // Index of the last backslash; -1 copies nothing and leaves an empty string. For
  // "\Windows\Namebook.dll" it ends at 8: nine characters are copied and the terminator goes to
  // out[9].
  int cut = -1;
  for (ce::DWORD i = 0; i < n && i < ce::MAX_PATH; ++i) {
    if (path[i] == u'\\') cut = static_cast<int>(i);
  }
  int k = 0;
  for (; k <= cut; ++k) out[k] = path[k];
  out[k] = 0;
  return out;
}

ce::DWORD LumRegistryGetFlag(ce::LPCWSTR name) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kPlatformKey, 0, 0, &key) != ce::ERROR_SUCCESS) return 0;
  ce::DWORD value = 0;
  ce::DWORD size = sizeof value;
  ce::DWORD type = 0;
  if (ce::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size) != ce::ERROR_SUCCESS ||
      type != ce::REG_DWORD || size != sizeof value) {
    // A value of another type or size also reads as 0, so callers cannot tell it, or a missing
    // one, from a stored 0.
    value = 0;
  }
  ce::RegCloseKey(key);
  return value;
}

ce::BOOL LumRegistrySetFlag(ce::LPCWSTR name, ce::DWORD value) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, kPlatformKey, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ce::ERROR_SUCCESS) {
    return ce::FALSE;
  }
  ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
  ce::RegCloseKey(key);
  return ce::TRUE;
}

}  // namespace namebook
