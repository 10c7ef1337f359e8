// Media-type records of the thumbnail library: an owned format block behind the record that
// the decoders take, and the video formats it builds.
#pragma once

#include <cstdint>
#include <vector>

#include "plugins/media_object.h"

namespace miniframe {

using wmvdmo::MediaType;

// A media type with its format block kept in `format`.
struct OwnedMediaType {
  MediaType type{};
  std::vector<uint8_t> format;

  // The record with its format pointer set to the owned block.
  const MediaType& Get() {
    type.format = format.empty() ? nullptr : format.data();
    type.formatSize = static_cast<uint32_t>(format.size());
    return type;
  }
};

inline constexpr uint32_t kVideoInfoBytes = 88;
inline constexpr uint32_t kBitmapHeaderInVideoInfo = 48;
inline constexpr uint32_t kVideoInfo2Bytes = 112;
inline constexpr uint32_t kBitmapHeaderInVideoInfo2 = 72;
inline constexpr uint32_t kMpeg2VideoHeaderAt = 132;

// Private planar subtype "WYUV" and the other outputs of the decoders.
inline constexpr uint32_t kFourCCWyuv = 0x56555957u;
inline constexpr uint32_t kFourCCIyuv = 0x56555949u;
inline constexpr uint32_t kFourCCYv12 = 0x32315659u;
inline constexpr uint32_t kFourCCUyvy = 0x59565955u;
inline constexpr uint32_t kFourCCYuy2 = 0x32595559u;
inline constexpr uint32_t kFourCCYvyu = 0x55595659u;

// {video, FourCC subtype, fixed samples of sampleSize}, with a video-info block:
// rectangles (0, 0, width, height), the given frame time and a 40-byte bitmap header
// (+ `extra` bytes appended, counted in its size field).
OwnedMediaType VideoInfoType(const ce::GUID& subtype, int32_t width, int32_t height, uint16_t planes, uint16_t bits,
                             uint32_t compression, int64_t frameTime, const uint8_t* extra, uint32_t extraLength);
// The MPEG-2 video block with a sequence header (profile, level, flags) after it, rounded up to 4 bytes.
OwnedMediaType Mpeg2VideoType(const ce::GUID& subtype, int32_t width, int32_t height, uint32_t fourCC,
                              uint32_t sampleSize, const uint8_t* header, uint32_t headerLength, uint32_t profile,
                              uint32_t level, uint32_t flags);

// Little-endian field access into format blocks.
uint32_t ReadLe32(const uint8_t* p);
void WriteLe32(uint8_t* p, uint32_t v);
void WriteLe16(uint8_t* p, uint16_t v);
void WriteLe64(uint8_t* p, int64_t v);

// The frame time (100 ns) of a video-info, video-info-2 or MPEG video block; 0 when none.
int64_t FrameTimeOf(const MediaType& type);

}  // namespace miniframe
