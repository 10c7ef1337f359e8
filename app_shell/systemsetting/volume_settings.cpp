/*
 * Keeps the FM transmitter's on state and frequency in the registry. Reading starts from defaults
 * and replaces each one only if its value is present and well formed; both writers go through
 * WriteDwords, which opens the key once for all its values.
 */
#include "app_shell/systemsetting/volume_settings.h"

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/fm_frequency.h"
#include "ce/registry.h"

namespace applets {
namespace {

constexpr char16_t kVolumeKey[] = u"ControlPanel\\Volume";

// Accepts only a REG_DWORD of full size and leaves *out untouched otherwise, so the caller's
// default survives.
bool ReadDword(ce::HKEY key, const char16_t* name, ce::DWORD* out) {
  ce::DWORD value = 0, size = sizeof value, type = 0;
  if (ce::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<ce::BYTE*>(&value), &size) != ce::ERROR_SUCCESS ||
      type != ce::REG_DWORD || size != sizeof value) {
    return false;
  }
  *out = value;
  return true;
}

void WriteDwords(std::initializer_list<std::pair<const char16_t*, ce::DWORD>> values) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, kVolumeKey, 0, 0, &key) != ce::ERROR_SUCCESS) return;
  for (const auto& [name, value] : values) {
    ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), sizeof value);
  }
  ce::RegCloseKey(key);
}

}  // namespace

FmSetting ReadFmSetting() {
  FmSetting s;
  // Set before the key is opened, so that the early return already carries the regional default.
  s.frequency = LumRegistryGetFlag(u"Freq_JPN") == 1 ? 760 : 882;
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, kVolumeKey, 0, 0, &key) != ce::ERROR_SUCCESS) return s;
  ce::DWORD v = 0;
  // Any nonzero value counts as on.
  if (ReadDword(key, u"FMTrans", &v)) s.on = v != 0;
  // A value out of the transmitter's range is shown and sent as the supervisor sends it.
  if (ReadDword(key, u"FMTransFreq", &v)) s.frequency = static_cast<int>(shell::FmFrequencyInRange(v));
  ce::RegCloseKey(key);
  return s;
}

void WriteFmState(bool on, int frequency) {
  WriteDwords({{u"FMTrans", on ? 1u : 0u}, {u"FMTransFreq", static_cast<ce::DWORD>(frequency)}});
}

// Leaves "FMTrans" as it is, so changing the frequency does not switch the transmitter.
void WriteFmFrequency(int frequency) { WriteDwords({{u"FMTransFreq", static_cast<ce::DWORD>(frequency)}}); }

}  // namespace applets
