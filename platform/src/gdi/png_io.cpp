// Screenshots and golden images as PNG files (libpng's simplified interface).
#include <png.h>

#include <cstring>

#include "ce/sim/screen.h"

namespace ce::sim {

// Packs the pixels into R, G, B bytes, plus A when needed, and lets libpng write them; returns
// false with a reason in error, which may be null.
bool WritePng(const std::filesystem::path& file, const Image& image, std::string* error) {
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  // The loops below index argb by pixel number, so its size must be exactly width times height; a
  // negative side is caught here before the product is used.
  if (image.width <= 0 || image.height <= 0 || image.argb.size() != pixels) {
    if (error != nullptr) *error = "empty or inconsistent image";
    return false;
  }
  bool opaque = true;
  // A single pixel with alpha below 0xFF switches the whole file to four channels, so no alpha is
  // lost; otherwise the alpha byte is left out.
  for (uint32_t p : image.argb) opaque = opaque && (p >> 24) == 0xFF;
  const int channels = opaque ? 3 : 4;
  std::vector<png_byte> bytes(pixels * static_cast<size_t>(channels));
  for (size_t i = 0; i < pixels; ++i) {
    const uint32_t p = image.argb[i];
    png_byte* out = &bytes[i * static_cast<size_t>(channels)];
    // The word 0x80123456 is stored as 12 34 56 80, whatever the byte order of the host.
    out[0] = static_cast<png_byte>(p >> 16);
    out[1] = static_cast<png_byte>(p >> 8);
    out[2] = static_cast<png_byte>(p);
    if (!opaque) out[3] = static_cast<png_byte>(p >> 24);
  }
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = opaque ? PNG_FORMAT_RGB : PNG_FORMAT_RGBA;
  // The stride of 0 tells libpng that rows are tightly packed, as the loop above laid them out.
  if (png_image_write_to_file(&png, file.c_str(), 0, bytes.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = std::string("cannot write ") + file.string() + ": " + png.message;
    return false;
  }
  return true;
}

namespace {

// Decodes an image whose header png has read; frees png.
std::optional<Image> FinishRead(png_image& png, const std::string& name, std::string* error) {
  constexpr png_uint_32 kMaxSide = 16384;
  // Checked before the pixel buffer is sized from the header, so a small file cannot ask for more
  // than 16384 x 16384 words, which is 1 GiB.
  if (png.width == 0 || png.height == 0 || png.width > kMaxSide || png.height > kMaxSide) {
    png_image_free(&png);
    if (error != nullptr) *error = name + ": unsupported size";
    return std::nullopt;
  }
  png.format = PNG_FORMAT_BGRA;  // one 0xAARRGGBB word per pixel on a little-endian host
  Image image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.argb.resize(static_cast<size_t>(png.width) * png.height);
  // A PNG without alpha gets 0xFF in the top byte of each word, because the requested format has
  // an alpha channel.
  if (png_image_finish_read(&png, nullptr, image.argb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = name + ": " + png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

}  // namespace

// Reads only the header here; FinishRead then checks the size, decodes the pixels and releases
// png.
std::optional<Image> ReadPng(const std::filesystem::path& file, std::string* error) {
  png_image png;
  // libpng's simplified interface requires a zeroed structure with the version set before the
  // first call.
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, file.c_str()) == 0) {
    if (error != nullptr) *error = std::string("cannot read ") + file.string() + ": " + png.message;
    return std::nullopt;
  }
  return FinishRead(png, file.string(), error);
}

std::optional<Image> ReadPngBytes(const void* data, size_t size, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  // With null data libpng is not called and png.message stays empty, hence the separate "no data"
  // text.
  if (data == nullptr || png_image_begin_read_from_memory(&png, data, size) == 0) {
    if (error != nullptr) *error = std::string("not a PNG image: ") + (data == nullptr ? "no data" : png.message);
    return std::nullopt;
  }
  return FinishRead(png, "PNG image", error);
}

// Returns -1 when the sizes differ, so 0 means identical images. Whole words are compared:
// 0x00FFFFFF and 0xFFFFFFFF count as different.
int64_t CountDifferentPixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.argb.size() != b.argb.size()) return -1;
  int64_t different = 0;
  for (size_t i = 0; i < a.argb.size(); ++i) different += a.argb[i] != b.argb[i];
  return different;
}

}  // namespace ce::sim
