// Decoders of the imaging factory: whole files in memory to straight-alpha ARGB images.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ce/types.h"

namespace imaging {
class Image;
}

namespace imaging::detail {

// Decoders write 0xAARRGGBB words as B, G, R, A bytes.
static_assert(std::endian::native == std::endian::little);

// Largest image the decoders accept: each side and the pixel count.
inline constexpr uint32_t kMaxSide = 16384;
inline constexpr uint64_t kMaxPixels = 32ull << 20;

struct Decoded {
  int width = 0;
  int height = 0;
  uint32_t pixelFormat = 0;
  std::vector<uint32_t> argb;  // rows top-down, straight alpha
};

std::optional<Decoded> DecodePng(std::span<const uint8_t> bytes, std::string* error);
std::optional<Decoded> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error);
std::optional<Decoded> DecodeBmp(std::span<const uint8_t> bytes, std::string* error);

bool LooksLikePng(std::span<const uint8_t> bytes);
bool LooksLikeJpeg(std::span<const uint8_t> bytes);
bool LooksLikeBmp(std::span<const uint8_t> bytes);

inline bool SizeAllowed(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

// A DIB section of 24-bit (padded rows) or 32-bit pixels filled from ARGB pixels, top row
// first in `argb`; rows stored bottom-up or top-down as asked. Null when it cannot be made.
ce::HBITMAP DibSectionFromArgb(int width, int height, const uint32_t* argb, bool alpha, bool bottomUp);

// A resource's picture file decoded by the imaging factory; null with ERROR_INVALID_DATA when it
// cannot be read.
std::unique_ptr<Image> LoadResourceImage(std::u16string_view path);

}  // namespace imaging::detail
