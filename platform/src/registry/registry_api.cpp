// The Reg* functions on the calling guest thread's device.
#include "ce/registry.h"
#include "platform/sim/device_state.h"
#include "platform/src/registry/registry.h"
#include "platform/src/text/utf.h"

namespace ce {
namespace {

// Asks sim::Guest() afresh on each call, so the reference belongs to the calling thread's device
// and must not be kept for use on another one.
sim::Registry& Reg() { return *sim::Guest().device->registry; }

// A null pointer and an empty string give the same empty view. As a value name, that view stands
// for the key's default value.
std::u16string_view Name(LPCWSTR name) {
  return name == nullptr ? std::u16string_view() : std::u16string_view(name, text::WideLength(name));
}

}  // namespace

// The process id is recorded as the owner of the new handle, which is what Registry::CloseAllOf
// selects by. The unnamed parameters have no effect.
LONG RegCreateKeyEx(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, PHKEY result,
                    LPDWORD disposition) {
  sim::ThreadState& self = sim::Guest();
  return self.device->registry->CreateKey(key, Name(subKey), self.process->id, result, disposition);
}

LONG RegOpenKeyEx(HKEY key, LPCWSTR subKey, DWORD, DWORD, PHKEY result) {
  sim::ThreadState& self = sim::Guest();
  return self.device->registry->OpenKey(key, Name(subKey), self.process->id, result);
}

LONG RegCloseKey(HKEY key) { return Reg().CloseKey(key); }

LONG RegQueryValueEx(HKEY key, LPCWSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD dataSize) {
  return Reg().QueryValue(key, Name(valueName), type, data, dataSize);
}

LONG RegSetValueEx(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  return Reg().SetValue(key, Name(valueName), type, data, dataSize);
}

LONG RegDeleteValue(HKEY key, LPCWSTR valueName) { return Reg().DeleteValue(key, Name(valueName)); }

LONG RegDeleteKey(HKEY key, LPCWSTR subKey) { return Reg().DeleteKey(key, Name(subKey)); }

// Registry::Key stores neither a class nor a write time, so success reports an empty class and a
// zero time. On failure these three outputs are left untouched.
LONG RegEnumKeyEx(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD, LPWSTR keyClass, LPDWORD classSize,
                  LPFILETIME lastWriteTime) {
  const LONG r = Reg().EnumKey(key, index, name, nameSize);
  if (r == ERROR_SUCCESS) {
    // Reads the caller's buffer size, so it has to run before the next line sets that size to
    // zero.
    if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = 0;
    if (classSize != nullptr) *classSize = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  }
  return r;
}

LONG RegEnumValue(HKEY key, DWORD index, LPWSTR valueName, LPDWORD valueNameSize, LPDWORD, LPDWORD type, LPBYTE data,
                  LPDWORD dataSize) {
  return Reg().EnumValue(key, index, valueName, valueNameSize, type, data, dataSize);
}

LONG RegQueryInfoKey(HKEY key, LPWSTR keyClass, LPDWORD classSize, LPDWORD, LPDWORD subKeys, LPDWORD maxSubKeyLen,
                     LPDWORD maxClassLen, LPDWORD values, LPDWORD maxValueNameLen, LPDWORD maxValueLen, LPDWORD,
                     LPFILETIME lastWriteTime) {
  const LONG r = Reg().QueryInfo(key, subKeys, maxSubKeyLen, values, maxValueNameLen, maxValueLen);
  if (r == ERROR_SUCCESS) {
    if (keyClass != nullptr && classSize != nullptr && *classSize > 0) keyClass[0] = 0;
    if (classSize != nullptr) *classSize = 0;
    if (maxClassLen != nullptr) *maxClassLen = 0;
    if (lastWriteTime != nullptr) *lastWriteTime = FILETIME{0, 0};
  }
  return r;
}

// QueryInfo serves here as a check of the handle: its count is dropped, and a bad key returns its
// error before anything is saved. The save itself takes no key, so it is not limited to the one
// passed in.
LONG RegFlushKey(HKEY key) {
  sim::ThreadState& self = sim::Guest();
  DWORD count = 0;
  const LONG r = self.device->registry->QueryInfo(key, &count, nullptr, nullptr, nullptr, nullptr);
  if (r != ERROR_SUCCESS) return r;
  return self.device->facade->SaveRegistry() ? ERROR_SUCCESS : static_cast<LONG>(ERROR_CANTWRITE);
}

}  // namespace ce
