/*
 * Builds media-type records whose format block is written byte by byte in little-endian order at
 * fixed offsets, so neither host byte order nor struct padding matters. The two builders start
 * from a zero-filled block and write only the fields they need, sharing the rectangle and
 * bitmap-header writers. They leave the record's format pointer and size unset, so
 * OwnedMediaType::Get must fill these in before the record goes to a decoder.
 */
#include "media/miniframe/media_type.h"

#include <cstring>

namespace miniframe {

namespace {

// Left and top are not written, so the block must already be zero-filled.
void WriteRects(uint8_t* block, int32_t width, int32_t height) {
  for (int r = 0; r < 2; ++r) {
    WriteLe32(block + 16 * r + 8, static_cast<uint32_t>(width));
    WriteLe32(block + 16 * r + 12, static_cast<uint32_t>(height));
  }
}

void WriteBitmapHeader(uint8_t* bih, uint32_t size, int32_t width, int32_t height, uint16_t planes, uint16_t bits,
                       uint32_t compression) {
  WriteLe32(bih, size);
  WriteLe32(bih + 4, static_cast<uint32_t>(width));
  WriteLe32(bih + 8, static_cast<uint32_t>(height));
  WriteLe16(bih + 12, planes);
  WriteLe16(bih + 14, bits);
  WriteLe32(bih + 16, compression);
  // A negative height still gives a positive image size: 320 x -240 at 16 bits gives 153600 bytes.
  // Widening first keeps the negation of the lowest int32_t defined.
  const int64_t h = height < 0 ? -static_cast<int64_t>(height) : height;
  WriteLe32(bih + 20, static_cast<uint32_t>(static_cast<int64_t>(width) * h * bits / 8));
}

}  // namespace

uint32_t ReadLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
void WriteLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void WriteLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void WriteLe64(uint8_t* p, int64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(static_cast<uint64_t>(v) >> (8 * i));
}

OwnedMediaType VideoInfoType(const ce::GUID& subtype, int32_t width, int32_t height, uint16_t planes, uint16_t bits,
                             uint32_t compression, int64_t frameTime, const uint8_t* extra, uint32_t extraLength) {
  OwnedMediaType t;
  t.type.majortype = wmvdmo::kMediaTypeVideo;
  t.type.subtype = subtype;
  t.type.formattype = wmvdmo::kFormatVideoInfo;
  t.format.assign(kVideoInfoBytes + extraLength, 0);
  WriteRects(t.format.data(), width, height);
  WriteLe64(t.format.data() + 40, frameTime);
  WriteBitmapHeader(t.format.data() + kBitmapHeaderInVideoInfo, 40 + extraLength, width, height, planes, bits,
                    compression);
  if (extraLength > 0) std::memcpy(t.format.data() + kVideoInfoBytes, extra, extraLength);
  return t;
}

OwnedMediaType Mpeg2VideoType(const ce::GUID& subtype, int32_t width, int32_t height, uint32_t fourCC,
                              uint32_t sampleSize, const uint8_t* header, uint32_t headerLength, uint32_t profile,
                              uint32_t level, uint32_t flags) {
  OwnedMediaType t;
  t.type.majortype = wmvdmo::kMediaTypeVideo;
  t.type.subtype = subtype;
  t.type.fixedSizeSamples = 1;
  t.type.sampleSize = sampleSize;
  t.type.formattype = wmvdmo::kFormatMpeg2Video;
  // With 10 header bytes, 132 + 10 rounds up to 144; the field at 116 still holds the exact 10.
  t.format.assign((kMpeg2VideoHeaderAt + headerLength + 3) & ~3u, 0);
  uint8_t* b = t.format.data();
  WriteRects(b, width, height);
  WriteLe32(b + 56, 4);  // picture aspect 4:3
  WriteLe32(b + 60, 3);
  WriteBitmapHeader(b + kBitmapHeaderInVideoInfo2, 40, width, height, 3, 12, fourCC);
  WriteLe32(b + 116, headerLength);
  WriteLe32(b + 120, profile);
  WriteLe32(b + 124, level);
  WriteLe32(b + 128, flags);
  if (headerLength > 0) std::memcpy(b + kMpeg2VideoHeaderAt, header, headerLength);
  return t;
}

int64_t FrameTimeOf(const MediaType& type) {
  const bool videoInfo = type.formattype == wmvdmo::kFormatVideoInfo || type.formattype == wmvdmo::kFormatMpeg2Video;
  // The time takes bytes 40 to 47, hence the minimum of 48. Reading runs from the top byte down,
  // so 80 1A 06 and five zero bytes give 400000, which is 40 ms. A block from Mpeg2VideoType gives
  // 0, because that builder leaves the field zero.
  if (!videoInfo || type.format == nullptr || type.formatSize < 48) return 0;
  int64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | type.format[40 + i];
  return v;
}

}  // namespace miniframe
