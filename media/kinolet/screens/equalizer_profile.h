// CEqualizerProfile: the equalizer's profile and band gains under HKCU "Software\Equalizer",
// read by the equalizer filter when the event "EQSettingsChanged" fires.
#pragma once

#include <array>
#include <cstdint>

namespace kinolet {

inline constexpr int32_t kEqualizerBands = 10;  // 31 Hz .. 16 kHz
inline constexpr int32_t kEqualizerProfiles = 8;
inline constexpr int32_t kCustomProfile = 7;

using BandGains = std::array<int32_t, kEqualizerBands>;

// Stored as "EQSettings": on-flag, reserved word, ten gains, all int32 little-endian.
struct EqualizerSettings {
  int32_t on = 1;
  int32_t reserved = 0;
  BandGains gains{};
  static constexpr uint32_t kSize = 52;
  std::array<uint8_t, kSize> ToBytes() const;
  static EqualizerSettings FromBytes(const uint8_t* bytes);
};

class CEqualizerProfile {
 public:
  CEqualizerProfile();  // loads

  bool Load();
  // Writes profile, settings (with the current profile's gains) and custom gains; signals.
  bool Save();
  // Writes only the settings record; signals.
  bool ApplySettings(const EqualizerSettings& settings);

  int32_t GetProfileCount() const { return kEqualizerProfiles; }
  int32_t GetProfile() const { return profile_; }
  void SetProfile(int32_t profile) { profile_ = profile; }
  // Language text id of a profile's name (2038 .. 2045).
  static int32_t GetProfileNameId(int32_t profile);
  // The fixed rows; the custom profile's gains; flat outside 1..7.
  BandGains GetBandGains(int32_t profile) const;
  const BandGains& GetCustomGains() const { return custom_; }
  void SetCustomGains(const BandGains& gains) { custom_ = gains; }
  const EqualizerSettings& GetSettings() const { return settings_; }

 private:
  int32_t profile_ = 0;
  EqualizerSettings settings_;
  BandGains custom_{};
};

// A vertical slider's position shows the gain 20 - position (top = +20).
inline constexpr int32_t GainOfSlider(int32_t position) { return 20 - position; }
inline constexpr int32_t SliderOfGain(int32_t gain) { return 20 - gain; }

}  // namespace kinolet
