// The user's languages and the model's language list under HKCU\ControlPanel\Language,
// and the 12/24-hour time style.
#include <vector>

#include "app_shell/lumapilib/lum_registry.h"
#include "app_shell/lumapilib/lumapi.h"

namespace {

constexpr const char16_t* kLanguageKey = u"ControlPanel\\Language";
constexpr const char16_t* kAvailable = u"AvailableLangs";
constexpr const char16_t* kOverridesKey = u"nls\\overrides";
constexpr ce::DWORD kClock24 = 24;
constexpr ce::DWORD kClock12 = 12;

// Gives 0 when the key is missing and also when the value can't be read, because Lum_Read_Dword
// leaves value untouched on failure.
ce::DWORD LanguageValue(ce::LPCWSTR name) {
  LumRegKey key;
  if (key.Open(ce::HKEY_CURRENT_USER, kLanguageKey) != ce::ERROR_SUCCESS) return 0;
  ce::DWORD value = 0;
  Lum_Read_Dword(key.Get(), name, &value);
  return value;
}

}  // namespace

ce::DWORD LumGetShellLanguage() { return LanguageValue(u"ShellLang"); }
ce::DWORD LumGetTextLanguage() { return LanguageValue(u"Text"); }
ce::DWORD LumGetVoiceLanguage() { return LanguageValue(u"Voice"); }

ce::DWORD LumGetAvailableLanguageNums() {
  LumRegKey key;
  if (key.Open(ce::HKEY_CURRENT_USER, kLanguageKey) != ce::ERROR_SUCCESS) return 0;
  ce::DWORD size = 0;
  // The first query passes no buffer and only fetches the size. An empty value stops here, so
  // block[0] below always exists.
  if (ce::RegQueryValueEx(key.Get(), kAvailable, nullptr, nullptr, nullptr, &size) != ce::ERROR_SUCCESS || size == 0) {
    return 0;
  }
  std::vector<ce::BYTE> block(size);
  if (ce::RegQueryValueEx(key.Get(), kAvailable, nullptr, nullptr, block.data(), &size) != ce::ERROR_SUCCESS) return 0;
  return block[0];
}

ce::LONG LumGetAvailableLanguage(ce::BYTE* buffer, ce::DWORD* size) {
  LumRegKey key;
  if (key.Open(ce::HKEY_CURRENT_USER, kLanguageKey) != ce::ERROR_SUCCESS) return ce::ERROR_SUCCESS;
  return ce::RegQueryValueEx(key.Get(), kAvailable, nullptr, nullptr, buffer, size);
}

ce::LONG LumSetAvailableLanguage(const ce::BYTE* buffer, ce::DWORD* size) {
  LumRegKey key;
  if (key.Create(ce::HKEY_CURRENT_USER, kLanguageKey) != ce::ERROR_SUCCESS) return ce::ERROR_SUCCESS;
  // The pointer is read on the next line, so null has to stop here. By this point the key has
  // already been created if it was missing.
  if (size == nullptr) return static_cast<ce::LONG>(ce::ERROR_INVALID_PARAMETER);
  return ce::RegSetValueEx(key.Get(), kAvailable, 0, ce::REG_BINARY, buffer, *size);
}

ce::DWORD LumGetTimeStyle() {
  LumRegKey key;
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kOverridesKey) != ce::ERROR_SUCCESS) return 0;
  ce::DWORD style = 0;
  Lum_Read_Dword(key.Get(), u"TimeStyle", &style);
  // Anything other than 24 reads as 12, including a missing value, which leaves style at 0. A
  // result of 0 therefore means only that the key could not be opened.
  return style == kClock24 ? kClock24 : kClock12;
}

ce::BOOL LumSetTimeStyle(ce::DWORD style) {
  LumRegKey key;
  // Opens rather than creates, so a missing key gives 0 and nothing is written. The style is
  // stored unchecked: a stored 13 would be read back by LumGetTimeStyle as 12.
  if (key.Open(ce::HKEY_LOCAL_MACHINE, kOverridesKey) != ce::ERROR_SUCCESS) return 0;
  return Lum_Write_Dword(key.Get(), u"TimeStyle", style) == ce::ERROR_SUCCESS ? 1 : 0;
}
