/*
 * Maps the device volume to an index in a table of levels and back. VolumeShared fixes the balance
 * between the channels from the first device reading, and SetVolume applies it to each level it
 * sets. SetLayout must have built a table before Step has any effect. Step rereads the device,
 * moves one entry and sets that level, while Mute writes to the device directly and so leaves
 * lastSet available for the way back.
 */
#include "media/kinolet/skin/volume_levels.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ce/audio.h"
#include "ce/files.h"
#include "ce/registry.h"
#include "ce/windows.h"
#include "media/kinolet/skin/skin_file.h"

namespace kinolet {
namespace {

constexpr size_t kMaxLevelFileBytes = 64 * 1024;
constexpr int32_t kLevelLineBuffer = 256;

bool ReadDeviceVolume(uint32_t& volume) {
  ce::DWORD v = 0;
  if (ce::waveOutGetVolume(0, &v) != ce::MMSYSERR_NOERROR) return false;
  volume = v;
  return true;
}

bool ReadSmallFile(const char16_t* path, std::string& out) {
  const ce::HANDLE file =
      ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  if (file == ce::INVALID_HANDLE_VALUE) return false;
  const ce::DWORD size = ce::GetFileSize(file, nullptr);
  bool ok = size != ce::INVALID_FILE_SIZE && size <= kMaxLevelFileBytes;
  if (ok) {
    out.assign(size, '\0');
    ce::DWORD got = 0;
    // A short read counts as a failure, while an empty file succeeds with empty text.
    ok = size == 0 || (ce::ReadFile(file, out.data(), size, &got, nullptr) && got == size);
  }
  ce::CloseHandle(file);
  return ok;
}

void StoreVolume(uint32_t value) {
  ce::HKEY key{};
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr,
                         &key, &disposition) != 0) {
    return;
  }
  // The registry stores a DWORD as its raw bytes, lowest first.
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  ce::RegSetValueEx(key, u"Volume", 0, ce::REG_DWORD, bytes, 4);
  ce::RegCloseKey(key);
}

}  // namespace

void VolumeShared::FixFromDevice() {
  if (fixed) return;
  // Set before the reading, so a failed one is not repeated and both factors stay 1.0.
  fixed = true;
  uint32_t v = 0;
  if (!ReadDeviceVolume(v)) return;
  lastSet = v;
  const uint32_t l = v & 0xFFFF;
  const uint32_t r = v >> 16;
  // Two silent channels end up here as well, so the divisions below never have a zero divisor.
  // Left 0x8000 and right 0x4000 give the factors 1.0 and 0.5.
  if (l == r) {
    left = right = 1.0f;
  } else if (l > r) {
    left = 1.0f;
    right = static_cast<float>(r) / static_cast<float>(l);
  } else {
    right = 1.0f;
    left = static_cast<float>(l) / static_cast<float>(r);
  }
}

CVolumeLevels::CVolumeLevels(VolumeShared& shared) : shared_(shared) { shared_.FixFromDevice(); }

void CVolumeLevels::SetLayout(int32_t count, const char16_t* levelFile) {
  count_ = std::min(count, kMaxLevels);
  levels_.clear();
  index_ = -1;
  if (count_ < 1) return;
  uint32_t volume = GetVolume();
  if (volume == 0 && shared_.lastSet != VolumeShared::kUnknown) {
    // With the device at 0, the index is taken from half the louder channel of the last set
    // volume. The device itself is not changed here.
    volume = std::max(shared_.lastSet & 0xFFFF, shared_.lastSet >> 16) / 2;
  }
  LoadLevels(levelFile);
  index_ = FirstIndexAtLeast(volume);
  // No level reaches the volume, so the top entry is taken.
  if (index_ < 0) index_ = count_;
}

void CVolumeLevels::LoadLevels(const char16_t* levelFile) {
  // One entry more than the count, so that index 0 and index count_ are both valid.
  const size_t n = static_cast<size_t>(count_) + 1;
  levels_.assign(n, 0);
  std::string text;
  size_t read = 0;
  if (levelFile != nullptr && ReadSmallFile(levelFile, text)) {
    CSkinFile lines;
    char buffer[kLevelLineBuffer];
    size_t offset = 0;
    while (read < n && lines.ReadLine(buffer, kLevelLineBuffer, text, offset) >= 0) {
      const long v = std::strtol(buffer, nullptr, 10);
      levels_[read++] = static_cast<uint16_t>(std::clamp<long>(v, 0, 65535));
    }
  }
  // Too few lines discard those already read and rebuild the whole table. For a count of 8, entry
  // 1 becomes 8191 and entry 8 becomes 65535.
  if (read < n) {
    for (size_t j = 0; j < n; ++j) {
      levels_[j] = static_cast<uint16_t>(static_cast<double>(j) * 65535.0 / static_cast<double>(count_));
    }
  }
}

int32_t CVolumeLevels::FirstIndexAtLeast(uint32_t volume) const {
  for (size_t j = 0; j < levels_.size(); ++j) {
    // In the even table for a count of 8, a volume of 10000 gives index 2, whose level is 16383.
    if (levels_[j] >= volume) return static_cast<int32_t>(j);
  }
  return -1;
}

uint16_t CVolumeLevels::GetVolume() const {
  uint32_t v = 0;
  if (!ReadDeviceVolume(v)) return 0;
  // The exact comparison works because the louder channel's factor is assigned as 1.0f, not
  // calculated.
  return static_cast<uint16_t>(shared_.left == 1.0f ? (v & 0xFFFF) : (v >> 16));
}

bool CVolumeLevels::SetVolume(uint16_t level) {
  uint32_t l = level;
  uint32_t r = level;
  if (shared_.left == 1.0f) {
    // The level applies to the louder channel and the other is scaled down: level 40000 with a
    // right factor of 0.5 sets 40000 and 20000.
    r = static_cast<uint32_t>(static_cast<float>(level) * shared_.right);
  } else {
    l = static_cast<uint32_t>(static_cast<float>(level) * shared_.left);
  }
  const uint32_t value = (l & 0xFFFF) | ((r & 0xFFFF) << 16);
  if (ce::waveOutSetVolume(0, value) != ce::MMSYSERR_NOERROR) return false;
  // The registry and lastSet follow only after the device has accepted the value.
  StoreVolume(value);
  ce::PostMessage(ce::HWND_BROADCAST, 0, 0, 0);
  shared_.lastSet = value;
  return true;
}

int32_t CVolumeLevels::Step(bool up) {
  if (levels_.empty()) return 1;
  // The volume may have been changed elsewhere since the last step, so the position is looked up
  // again; if no level reaches it, the previous index stays.
  const int32_t found = FirstIndexAtLeast(GetVolume());
  if (found >= 0) index_ = found;
  index_ = std::clamp(index_ + (up ? 1 : -1), 0, count_);
  SetVolume(levels_[static_cast<size_t>(index_)]);
  return 1;
}

bool CVolumeLevels::Mute(bool on) {
  const uint32_t value = on ? 0u : (shared_.lastSet == VolumeShared::kUnknown ? 0u : shared_.lastSet);
  return ce::waveOutSetVolume(0, value) == ce::MMSYSERR_NOERROR;
}

bool CVolumeLevels::IsAtMax() const { return index_ >= count_ || GetVolume() == 0xFFFF; }
bool CVolumeLevels::IsAtMin() const { return index_ == 0 || GetVolume() == 0; }
// Tells a volume that was set to 0 from a muted one, where lastSet still holds the earlier level.
bool CVolumeLevels::IsSilent() const { return IsAtMin() && shared_.lastSet == 0; }

int32_t VolumeHidePeriod(int32_t configured) { return configured < 1 ? CVolumeLevels::kDefaultHideMs : configured; }

}  // namespace kinolet
