// ReadBmp24: large uncompressed 24-bit BMP files read straight into a screen-fitted DIB,
// nearest-neighbour, one source row at a time. Everything else is left to the imaging factory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "ce/gdi.h"

namespace pictarn {

inline constexpr int32_t kBmp24MinSide = 512;  // smaller pictures (both sides) are declined

struct Bmp24Header {
  int32_t width = 0;
  int32_t height = 0;       // rows bottom-up in the file
  uint64_t dataOffset = 0;  // the pixel data's offset from the file header
  uint64_t stride = 0;      // bytes per file row, padded to 4
};

// Checks the 54 bytes of file and information header against the file's size: "BM", a 40-byte
// header, 1 plane, 24 bits, no compression, positive width and height (a top-down file is
// declined), every row within the file. nullopt when declined.
std::optional<Bmp24Header> ParseBmp24Header(const uint8_t* bytes, uint64_t fileSize);

// Target size: the picture shrunk into the box with its aspect (never enlarged, at least 1).
void FitBmp24(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t* outWidth,
              int32_t* outHeight);

// Reads `size` bytes at `offset`; false when they cannot all be read.
using Bmp24ReadAt = std::function<bool(uint64_t offset, uint8_t* buffer, uint32_t size)>;

// Copies the rows into a bottom-up 24-bit target of targetWidth x targetHeight (rows of
// targetStride bytes). False when a read fails (the rows before it are copied).
bool CopyBmp24Rows(const Bmp24Header& header, const Bmp24ReadAt& read, int32_t targetWidth, int32_t targetHeight,
                   uint8_t* target, uint32_t targetStride);

// The file as a DIB section fitted into width x height, or null when declined or unreadable.
ce::HBITMAP ReadBmp24(const char16_t* path, int32_t width, int32_t height);

}  // namespace pictarn
