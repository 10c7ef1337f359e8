/*
 * Keeps the equalizer choice in the current user's registry as three values: profile number,
 * settings record and custom gains. Load takes them all or falls back to defaults. Save writes all
 * three, ApplySettings just the record, and both then signal a named event so that a waiting
 * listener can read the record again.
 */
#include "media/kinolet/screens/equalizer_profile.h"

#include "ce/kernel.h"
#include "ce/registry.h"

namespace kinolet {

namespace {

constexpr const char16_t* kKey = u"Software\\Equalizer";
constexpr const char16_t* kEvent = u"EQSettingsChanged";

// Preset gains, indexed by profile number and then by band; the custom profile has no row, its
// gains live in custom_.
constexpr BandGains kProfileGains[kCustomProfile] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0},     {2, 2, 4, 6, 6, 6, 0, 5, 9, 9},       {-1, 6, 6, -2, -3, -1, -2, -2, 2, 2},
    {5, 4, 0, 6, 6, 4, 6, 9, 4, 6},     {8, 5, -5, -8, -3, 4, 9, 11, 11, 11}, {-2, 5, 7, 8, 6, 6, 2, 0, -2, -2},
    {-3, -1, 4, 4, -2, -2, 2, 2, 6, 9},
};

// Least significant byte first, whatever the processor's order: -2 becomes FE FF FF FF.
void PutInt32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  p[0] = static_cast<uint8_t>(u);
  p[1] = static_cast<uint8_t>(u >> 8);
  p[2] = static_cast<uint8_t>(u >> 16);
  p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t GetInt32(const uint8_t* p) {
  return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                              (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

std::array<uint8_t, 40> GainBytes(const BandGains& gains) {
  std::array<uint8_t, 40> out{};
  for (int32_t i = 0; i < kEqualizerBands; ++i) PutInt32(&out[static_cast<size_t>(i) * 4], gains[i]);
  return out;
}

// Succeeds only for a value of exactly the expected size; a shorter one would leave part of the
// buffer unset.
bool ReadBytes(ce::HKEY key, const char16_t* name, uint8_t* data, ce::DWORD size) {
  ce::DWORD type = 0;
  ce::DWORD got = size;
  return ce::RegQueryValueEx(key, name, nullptr, &type, data, &got) == 0 && got == size;
}

void Signal() {
  // Opens the event if another process already made it, since named events are shared.
  ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kEvent);
  if (event == ce::HANDLE{}) return;
  ce::SetEvent(event);
  ce::CloseHandle(event);
}

ce::HKEY CreateKey() {
  ce::HKEY key{};
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, kKey, 0, nullptr, ce::REG_OPTION_NON_VOLATILE, ce::KEY_ALL_ACCESS,
                         nullptr, &key, &disposition) != 0) {
    return ce::HKEY{};
  }
  return key;
}

}  // namespace

// Two 32-bit fields and then the gains, so band 0 lies at offset 8 and band 9 at 44. FromBytes
// must keep the same layout.
std::array<uint8_t, EqualizerSettings::kSize> EqualizerSettings::ToBytes() const {
  std::array<uint8_t, kSize> out{};
  PutInt32(&out[0], on);
  PutInt32(&out[4], reserved);
  for (int32_t i = 0; i < kEqualizerBands; ++i) PutInt32(&out[8 + static_cast<size_t>(i) * 4], gains[i]);
  return out;
}

EqualizerSettings EqualizerSettings::FromBytes(const uint8_t* bytes) {
  EqualizerSettings s;
  s.on = GetInt32(bytes);
  s.reserved = GetInt32(bytes + 4);
  for (int32_t i = 0; i < kEqualizerBands; ++i) s.gains[i] = GetInt32(bytes + 8 + i * 4);
  return s;
}

CEqualizerProfile::CEqualizerProfile() { Load(); }

bool CEqualizerProfile::Load() {
  ce::HKEY key{};
  bool ok = ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, kKey, 0, ce::KEY_ALL_ACCESS, &key) == 0;
  uint8_t profile[4] = {};
  uint8_t settings[EqualizerSettings::kSize] = {};
  uint8_t custom[40] = {};
  // Each read depends on the one before, so the first failure skips the rest and leads to the
  // defaults below.
  ok = ok && ReadBytes(key, u"Profile", profile, 4);
  if (ok) profile_ = GetInt32(profile);
  ok = ok && ReadBytes(key, u"EQSettings", settings, EqualizerSettings::kSize);
  if (ok) settings_ = EqualizerSettings::FromBytes(settings);
  ok = ok && ReadBytes(key, u"EQCustomer", custom, 40);
  if (ok) {
    for (int32_t i = 0; i < kEqualizerBands; ++i) custom_[i] = GetInt32(custom + i * 4);
  }
  if (key != ce::HKEY{}) ce::RegCloseKey(key);
  if (ok) return true;
  // Undoes a partial load, such as a profile number read before the record failed. custom_ needs
  // no reset, as it is filled only after every read succeeded.
  profile_ = 0;
  settings_ = EqualizerSettings{};
  return false;
}

bool CEqualizerProfile::Save() {
  // The gains are derived again from the profile, so the record cannot disagree with the stored
  // number; the other two fields stay as loaded.
  settings_.gains = GetBandGains(profile_);
  const ce::HKEY key = CreateKey();
  if (key == ce::HKEY{}) return false;
  uint8_t profile[4];
  PutInt32(profile, profile_);
  const auto settings = settings_.ToBytes();
  const auto custom = GainBytes(custom_);
  ce::RegSetValueEx(key, u"Profile", 0, ce::REG_DWORD, profile, 4);
  ce::RegSetValueEx(key, u"EQSettings", 0, ce::REG_BINARY, settings.data(), EqualizerSettings::kSize);
  ce::RegSetValueEx(key, u"EQCustomer", 0, ce::REG_BINARY, custom.data(), 40);
  ce::RegCloseKey(key);
  // Signalled after the values are written and the key is closed, so a woken listener finds the
  // new record.
  Signal();
  return true;
}

// Leaves the stored profile number, the custom gains and settings_ untouched, which lets a later
// Save put the earlier sound back.
bool CEqualizerProfile::ApplySettings(const EqualizerSettings& settings) {
  const ce::HKEY key = CreateKey();
  if (key == ce::HKEY{}) return false;
  const auto bytes = settings.ToBytes();
  ce::RegSetValueEx(key, u"EQSettings", 0, ce::REG_BINARY, bytes.data(), EqualizerSettings::kSize);
  ce::RegCloseKey(key);
  Signal();
  return true;
}

int32_t CEqualizerProfile::GetProfileNameId(int32_t profile) {
  // Profile 3 gives text 2041; a number out of range gets the name of profile 0.
  return 2038 + ((profile >= 0 && profile < kEqualizerProfiles) ? profile : 0);
}

BandGains CEqualizerProfile::GetBandGains(int32_t profile) const {
  if (profile == kCustomProfile) return custom_;
  if (profile >= 1 && profile < kCustomProfile) return kProfileGains[profile];
  // Profile 0 and numbers out of range, as a damaged registry value may hold, give the flat curve.
  return kProfileGains[0];
}

}  // namespace kinolet
