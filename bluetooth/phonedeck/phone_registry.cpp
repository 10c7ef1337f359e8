/*
 * Keeps the microphone mute flag in the current user's registry, and turns it into the parameter
 * of the mini pad's show command. Each access opens and closes the key itself, so no handle is
 * held between calls and a read sees the latest stored value.
 */
#include "bluetooth/phonedeck/phone_registry.h"

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/registry.h"
#include "ce/windows.h"

namespace phonedeck {
namespace {
constexpr char16_t kVolumeKey[] = u"ControlPanel\\Volume";
constexpr char16_t kPhoneMute[] = u"PhoneMute";
}  // namespace

ce::DWORD ReadPhoneMute() {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  // Creates the key if it is missing, so even a first read leaves it in place.
  if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, kVolumeKey, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ce::ERROR_SUCCESS) {
    return 0;
  }
  ce::DWORD value = 0, size = sizeof value, type = 0;
  if (ce::RegQueryValueEx(key, kPhoneMute, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size) !=
      ce::ERROR_SUCCESS) {
    // A value that cannot be read, such as one never written, counts as not muted.
    value = 0;
  }
  ce::RegCloseKey(key);
  return value;
}

void WritePhoneMute(ce::DWORD value) {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, kVolumeKey, 0, nullptr, 0, 0, nullptr, &key, &disposition) !=
      ce::ERROR_SUCCESS) {
    return;
  }
  ce::RegSetValueEx(key, kPhoneMute, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
  ce::RegCloseKey(key);
}

ce::LPARAM CallbarShowParam() { return ReadPhoneMute() != 0 ? shell::kCallbarMuted : shell::kCallbarUnmuted; }

void PostTo(ce::HWND window, ce::UINT msg, ce::WPARAM w, ce::LPARAM l) {
  if (window) ce::PostMessage(window, msg, w, l);
}

}  // namespace phonedeck
