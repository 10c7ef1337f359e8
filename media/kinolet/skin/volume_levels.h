// The volume control's model: the level table, stepping the device volume (wave-out device 0)
// through it, muting, and saving the volume where the rest of the device reads it
// (HKCU\ControlPanel\Volume "Volume"). The window that shows the bars draws from Index().
#pragma once

#include <cstdint>
#include <vector>

#include "ce/types.h"

namespace kinolet {

// State every volume control of the process shares: the last volume set and the channel
// balance fixed from the first reading of the device.
struct VolumeShared {
  static constexpr uint32_t kUnknown = 0xFFFFFFFFu;
  uint32_t lastSet = kUnknown;
  float left = 1.0f;
  float right = 1.0f;
  bool fixed = false;
  // Reads the device volume once and fixes the factors (equal channels: 1.0 and 1.0).
  void FixFromDevice();
};

class CVolumeLevels {
 public:
  static constexpr int32_t kDefaultHideMs = 2000;

  explicit CVolumeLevels(VolumeShared& shared);

  // Level count n (n + 1 levels); loads the table from levelFile (8-bit text, one decimal level
  // per CR LF line, n + 1 lines) or spreads 0..65535 evenly; picks the index of the volume now.
  // n below 1 leaves no table: Step and the bars do nothing; n above kMaxLevels (a skin's
  // "VolumeIcon" Height out of reason) is taken as kMaxLevels.
  static constexpr int32_t kMaxLevels = 100;
  void SetLayout(int32_t count, const char16_t* levelFile);
  // The device volume's channel whose factor is 1.0 (the left when both are); 0 when unreadable.
  uint16_t GetVolume() const;
  // Sets both channels keeping the balance, stores the registry value and broadcasts WM_NULL.
  bool SetVolume(uint16_t level);
  // One level up or down (clamped); the chosen level is set. Returns 1.
  int32_t Step(bool up);
  // Device volume 0, or back to the last set volume; the last set volume and registry stay.
  bool Mute(bool on);
  bool IsAtMax() const;
  bool IsAtMin() const;
  bool IsSilent() const;

  int32_t Index() const { return index_; }
  int32_t Count() const { return count_; }
  const std::vector<uint16_t>& Levels() const { return levels_; }

 private:
  void LoadLevels(const char16_t* levelFile);
  int32_t FirstIndexAtLeast(uint32_t volume) const;

  VolumeShared& shared_;
  int32_t count_ = 8;
  int32_t index_ = -1;
  std::vector<uint16_t> levels_;
};

// The auto-hide period from its parameter: values below 1 give the default.
int32_t VolumeHidePeriod(int32_t configured);

}  // namespace kinolet
