// CFormatSniffer and DetectMediaFileFormat: the container code of a path, by scheme, by the
// first 32 KB of content, then by extension.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/kinolet/io/media_file_io.h"
#include "media/kinolet/services/build_ns.h"

namespace KINOLET_BUILD_NS {

// One MPEG audio frame header (ISO/IEC 11172-3, 13818-3).
class CMpegAudioSync {
 public:
  // True for a valid header that matches the version and layer of the first one accepted.
  bool Check(const uint8_t* header);
  int32_t SampleRate() const { return sampleRate_; }
  int32_t BytesPerSecond() const { return bytesPerSecond_; }
  int32_t SamplesPerFrame() const { return samplesPerFrame_; }

 private:
  int32_t version_ = -1;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  int32_t layer_ = -1;    // 1 layer III, 2 layer II, 3 layer I
  int32_t sampleRate_ = 0;
  int32_t bytesPerSecond_ = 0;
  int32_t samplesPerFrame_ = 0;
#ifdef KINOLET_THUMBNAIL_BUILD
  int32_t protection_ = 0;
  int32_t privateBit_ = 0;
  int32_t modeExtension_ = 0;
  int32_t copyright_ = 0;
  int32_t original_ = 0;
  int32_t emphasis_ = 0;
#endif
};

// One ADTS frame header.
struct CAdtsHeader {
  // Needs 7 bytes.
  static bool Plausible(const uint8_t* header);
};

class CFormatSniffer {
 public:
  static constexpr int32_t kSniffBytes = 32768;
  // 0 when the file cannot be opened or holds nothing recognised.
  static uint32_t Sniff(const char16_t* path, const MediaFileIo& io);
  // The probes on bytes already read.
  static uint32_t Probe(const uint8_t* data, size_t n);
  // Offset after an ID3v2 tag (0 without one).
  static size_t SkipId3v2(const uint8_t* data, size_t n);
};

uint32_t FormatFromExtension(const char16_t* path);
uint32_t DetectMediaFileFormat(const char16_t* path, bool extensionOnly);

}  // namespace KINOLET_BUILD_NS
