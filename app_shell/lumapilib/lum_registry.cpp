/*
 * Wraps registry keys so that one object holds at most one handle, and moves DWORDs as
 * little-endian bytes.
 */
#include "app_shell/lumapilib/lum_registry.h"

ce::LONG LumRegKey::Open(ce::HKEY root, ce::LPCWSTR path) {
  // Lets one object be reopened on key after key without leaking the previous handle.
  Close();
  return ce::RegOpenKeyEx(root, path, 0, ce::KEY_ALL_ACCESS, &key_);
}

ce::LONG LumRegKey::Create(ce::HKEY root, ce::LPCWSTR path) {
  Close();
  ce::DWORD disposition = 0;
  return ce::RegCreateKeyEx(root, path, 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key_, &disposition);
}

void LumRegKey::Close() {
  if (key_) ce::RegCloseKey(key_);
  // Cleared so that the destructor does not close the handle again.
  key_ = ce::HKEY{};
}

ce::LONG Lum_Read_Dword(ce::HKEY key, ce::LPCWSTR name, ce::DWORD* value) {
  uint8_t data[4] = {0, 0, 0, 0};
  // A value longer than four bytes fails and leaves *value alone.
  ce::DWORD size = sizeof data;
  const ce::LONG result = ce::RegQueryValueEx(key, name, nullptr, nullptr, data, &size);
  if (result == ce::ERROR_SUCCESS) *value = Lum_Load_Le32(data);
  return result;
}

ce::LONG Lum_Write_Dword(ce::HKEY key, ce::LPCWSTR name, ce::DWORD value) {
  uint8_t data[4];
  Lum_Store_Le32(data, value);
  return ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, data, sizeof data);
}
