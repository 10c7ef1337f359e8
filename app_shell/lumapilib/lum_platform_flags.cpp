// Platform flags under HKLM\Platform and registry strings under HKLM.
#include "app_shell/lumapilib/lum_registry.h"
#include "app_shell/lumapilib/lumapi.h"

namespace {
constexpr const char16_t* kPlatformKey = u"Platform";
}

ce::BOOL LumRegistrySetFlag(ce::LPCWSTR name, ce::DWORD value) {
  LumRegKey key;
  // The result is 1 only when the key opens or is created and the write succeeds too.
  if (key.Create(ce::HKEY_LOCAL_MACHINE, kPlatformKey) != ce::ERROR_SUCCESS) return 0;
  return Lum_Write_Dword(key.Get(), name, value) == ce::ERROR_SUCCESS ? 1 : 0;
}

ce::DWORD LumRegistryGetFlag(ce::LPCWSTR name) {
  LumRegKey key;
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kPlatformKey) != ce::ERROR_SUCCESS) return 0;
  // Stays 0 when the read fails, so a stored 0 and a missing value look the same to the caller.
  ce::DWORD value = 0;
  Lum_Read_Dword(key.Get(), name, &value);
  return value;
}

ce::LONG GetStrFromHKLM(ce::LPWSTR buffer, ce::LPCWSTR keyPath, ce::LPCWSTR valueName, ce::DWORD byteSize) {
  LumRegKey key;
  const ce::LONG opened = key.Open(ce::HKEY_LOCAL_MACHINE, keyPath);
  if (opened != ce::ERROR_SUCCESS) return opened;
  // The query overwrites this copy, so the caller never learns the stored length. The count is in
  // bytes: a buffer of 50 characters passes 100.
  ce::DWORD size = byteSize;
  return ce::RegQueryValueEx(key.Get(), valueName, nullptr, nullptr, reinterpret_cast<ce::BYTE*>(buffer), &size);
}

ce::LONG SetStrToHKLM(ce::LPCWSTR text, ce::LPCWSTR keyPath, ce::LPCWSTR valueName, ce::DWORD byteSize) {
  LumRegKey key;
  const ce::LONG created = key.Create(ce::HKEY_LOCAL_MACHINE, keyPath);
  if (created != ce::ERROR_SUCCESS) return created;
  // The count should include the terminator: "abc" takes 8 bytes.
  return ce::RegSetValueEx(key.Get(), valueName, 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(text), byteSize);
}
