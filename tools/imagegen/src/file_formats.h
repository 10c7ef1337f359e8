// Byte-exact encoders of the image's binary files (PNG, 24-bit BMP, PCM WAV) and a PNG
// reader for the checks and the gallery.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/imagegen/src/canvas.h"

namespace imagegen {

using Bytes = std::vector<uint8_t>;

// RGBA (withAlpha) or RGB PNG: fixed compression, no time or text chunks.
Bytes EncodePng(const Canvas& canvas, bool withAlpha);

struct DecodedPng {
  Canvas canvas;
  bool hasAlpha = false;  // colour type with an alpha channel
  int bitDepth = 0;
};
// Decodes a PNG file's bytes; nullopt (and `error`) for a file that is not a readable PNG.
std::optional<DecodedPng> DecodePng(const Bytes& bytes, std::string* error);

// 24-bit, bottom-up, rows padded to 4 bytes; alpha is dropped.
Bytes EncodeBmp24(const Canvas& canvas);

// 16-bit PCM mono WAV.
Bytes EncodeWav(const std::vector<int16_t>& samples, uint32_t sampleRate);

void PutLe16(Bytes& b, uint16_t v);
void PutLe32(Bytes& b, uint32_t v);

}  // namespace imagegen
