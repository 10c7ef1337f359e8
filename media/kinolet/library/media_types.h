// Media type and format code of a file by its extension, and the media-type filter that
// builds the scan patterns from the enabled type flags (parameter 1).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "media/kinolet/services/notifier.h"

namespace kinolet {

// 0 other, 1 raw stream, 2 audio, 3 photo, 4 video.
int32_t GetMediaTypeFromExtension(std::u16string_view path);
// The type flag of the extension; 0 for any other.
int32_t GetFormatFromExtension(std::u16string_view path);

// Scan selector bits.
enum ScanSelector : int32_t { kScanVideo = 1, kScanAudio = 2, kScanPhoto = 4 };

class CMediaTypeFilter : public CNotifier {
 public:
  // Flags from parameter 1 (default all bits).
  void Load();
  void SetFlags(uint32_t flags) { flags_ = flags; }
  uint32_t GetFlags() const { return flags_; }
  std::u16string GetVideoPatterns() const;
  std::u16string GetAudioPatterns() const;
  std::u16string GetPhotoPatterns() const;
  // The patterns of the selected groups, video, audio, photo.
  std::u16string GetPatterns(int32_t selector) const;

 private:
  uint32_t flags_ = 0xFFFFFFFFu;
};

CMediaTypeFilter& TheMediaTypeFilter();

}  // namespace kinolet
