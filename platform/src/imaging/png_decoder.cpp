// PNG through libpng's simplified interface; 8-bit sRGB output keeps straight alpha.
#include <png.h>

#include <cstring>

#include "imaging/imaging.h"
#include "platform/src/imaging/decoders.h"

namespace imaging::detail {

// The size test comes first because png_sig_cmp reads eight bytes from the pointer.
bool LooksLikePng(std::span<const uint8_t> bytes) { return bytes.size() >= 8 && png_sig_cmp(bytes.data(), 0, 8) == 0; }

// Decodes in libpng's two steps: begin_read parses the header and fills in size and format, then
// finish_read writes the pixels in whatever format has been set in between. error may be null.
std::optional<Decoded> DecodePng(std::span<const uint8_t> bytes, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (bytes.empty() || png_image_begin_read_from_memory(&png, bytes.data(), bytes.size()) == 0) {
    if (error != nullptr) *error = std::string("PNG: ") + (bytes.empty() ? "no data" : png.message);
    return std::nullopt;
  }
  // Checked before the resize below, so the header's dimensions cannot ask for an arbitrary
  // allocation. begin_read has succeeded by now, so leaving early means freeing libpng's state
  // here.
  if (!SizeAllowed(png.width, png.height)) {
    png_image_free(&png);
    if (error != nullptr) *error = "PNG: unsupported size";
    return std::nullopt;
  }
  // Has to be read before the next assignment, which replaces the file's own format with the
  // output format.
  const bool alpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = PNG_FORMAT_BGRA;  // one 0xAARRGGBB word per pixel on a little-endian host
  Decoded out;
  out.width = static_cast<int>(png.width);
  out.height = static_cast<int>(png.height);
  out.pixelFormat = alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB;
  out.argb.resize(static_cast<size_t>(png.width) * png.height);
  // A row stride of 0 means tightly packed rows, matching argb: a 3x2 image fills 6 words.
  if (png_image_finish_read(&png, nullptr, out.argb.data(), 0, nullptr) == 0) {
    if (error != nullptr) *error = std::string("PNG: ") + png.message;
    png_image_free(&png);
    return std::nullopt;
  }
  return out;
}

}  // namespace imaging::detail
