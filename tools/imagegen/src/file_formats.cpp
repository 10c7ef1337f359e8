/*
 * Turns pictures and samples into complete files in memory, and PNG bytes back into a Canvas.
 * libpng does its input and output through the small callbacks here, which append to a byte vector
 * or read from one through a cursor. Its errors come back as a jump to the setjmp point of the
 * function that called it, where the libpng structs are freed and a failure is returned. The BMP
 * and WAV encoders do not use libpng.
 */
#include "tools/imagegen/src/file_formats.h"

#include <png.h>

#include <cstring>

#include "ce/sim/screen.h"

namespace imagegen {

void PutLe16(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

void PutLe32(Bytes& b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

namespace {

void AppendToBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

void NoFlush(png_structp) {}

struct ReadCursor {
  const Bytes* bytes;
  size_t pos;
};

void ReadFromBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* c = static_cast<ReadCursor*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in DecodePng, so the copy below never reads
  // past the end of the bytes.
  if (c->pos + length > c->bytes->size()) png_error(png, "truncated PNG");
  std::memcpy(data, c->bytes->data() + c->pos, length);
  c->pos += length;
}

}  // namespace

// Gives an empty result when libpng fails. Without withAlpha the alpha bytes are left out of the
// rows, not blended against a background.
Bytes EncodePng(const Canvas& canvas, bool withAlpha) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    // Also reached when only the info struct failed, so the write struct made before it still has
    // to be freed.
    png_destroy_write_struct(&png, &info);
    return {};
  }
  const int channels = withAlpha ? 4 : 3;
  std::vector<uint8_t> rows(static_cast<size_t>(canvas.Width()) * canvas.Height() * channels);
  size_t k = 0;
  for (const Rgba& p : canvas.Pixels()) {
    rows[k++] = p.r;
    rows[k++] = p.g;
    rows[k++] = p.b;
    if (withAlpha) rows[k++] = p.a;
  }
  std::vector<png_bytep> pointers(static_cast<size_t>(canvas.Height()));
  for (int y = 0; y < canvas.Height(); ++y) {
    pointers[static_cast<size_t>(y)] = rows.data() + static_cast<size_t>(y) * canvas.Width() * channels;
  }
  // rows and pointers are built before this point, so a jump back here skips none of their
  // constructors and the return destroys them normally.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, AppendToBytes, NoFlush);
  png_set_compression_level(png, 9);
  // One fixed filter keeps libpng from choosing a filter per row by itself.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_SUB);
  png_set_IHDR(png, info, static_cast<png_uint_32>(canvas.Width()), static_cast<png_uint_32>(canvas.Height()), 8,
               withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
               PNG_FILTER_TYPE_BASE);
  // libpng keeps only the row pointers, so rows and pointers must stay alive and unmoved until
  // png_write_png has finished.
  png_set_rows(png, info, pointers.data());
  png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

std::optional<DecodedPng> DecodePng(const Bytes& bytes, std::string* error) {
  auto fail = [&](const char* why) -> std::optional<DecodedPng> {
    if (error != nullptr) *error = why;
    return std::nullopt;
  };
  // The size is tested first because png_sig_cmp reads eight bytes.
  if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return fail("not a PNG signature");
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (png == nullptr || info == nullptr) {
    png_destroy_read_struct(&png, &info, nullptr);
    return fail("out of memory");
  }
  ReadCursor cursor{&bytes, 0};
  DecodedPng result;
  std::vector<uint8_t> rows;
  std::vector<png_bytep> pointers;
  // Every libpng error from here on lands here, including the truncation raised by ReadFromBytes.
  // The objects above are declared before the jump point so that they are destroyed properly on
  // return.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return fail("malformed PNG");
  }
  png_set_read_fn(png, &cursor, ReadFromBytes);
  png_read_info(png, info);
  const png_uint_32 width = png_get_image_width(png, info);
  const png_uint_32 height = png_get_image_height(png, info);
  const int colourType = png_get_color_type(png, info);
  // Depth and alpha are taken before the conversions below, so they describe the file and not the
  // decoded pixels. A palette file with transparency thus reports hasAlpha false although its
  // canvas can hold clear pixels.
  result.bitDepth = png_get_bit_depth(png, info);
  result.hasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
  // The gallery of every picture is a tall sheet: the bound is on the pixel count.
  if (width == 0 || height == 0 || width > 16384 || height > 16384 ||
      static_cast<uint64_t>(width) * height > (uint64_t{1} << 25)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return fail("PNG size out of range");
  }
  // These conversions bring every colour type to 8-bit RGBA: palettes and small greys are
  // expanded, 16-bit samples cut to 8, grey copied to three channels and a missing alpha set to
  // 255. They must be set before png_read_update_info, and the row size of width * 4 below relies
  // on them.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  // The limit of 2^25 pixels above keeps this buffer to 128 MiB at most.
  rows.resize(static_cast<size_t>(width) * height * 4);
  pointers.resize(height);
  for (png_uint_32 y = 0; y < height; ++y) pointers[y] = rows.data() + static_cast<size_t>(y) * width * 4;
  png_read_image(png, pointers.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  result.canvas = Canvas(static_cast<int>(width), static_cast<int>(height), Rgba{});
  for (png_uint_32 y = 0; y < height; ++y) {
    for (png_uint_32 x = 0; x < width; ++x) {
      const uint8_t* p = pointers[y] + x * 4;
      result.canvas.Set(static_cast<int>(x), static_cast<int>(y), {p[0], p[1], p[2], p[3]});
    }
  }
  return result;
}

Bytes EncodeBmp24(const Canvas& canvas) {
  ce::sim::Image image;
  image.width = canvas.Width();
  image.height = canvas.Height();
  image.argb.reserve(canvas.Pixels().size());
  for (const Rgba& p : canvas.Pixels()) {
    image.argb.push_back(uint32_t{p.a} << 24 | uint32_t{p.r} << 16 | uint32_t{p.g} << 8 | p.b);
  }
  return ce::sim::EncodeBmp24(image);
}

Bytes EncodeWav(const std::vector<int16_t>& samples, uint32_t sampleRate) {
  const uint32_t dataBytes = static_cast<uint32_t>(samples.size() * 2);
  Bytes out;
  out.reserve(44 + size_t{dataBytes});  // the header, then the samples: one allocation
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size counts everything after its own 8 bytes: 1000 samples are 2000 data bytes, so it
  // holds 2036 and the file has 2044 bytes.
  PutLe32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLe32(out, 16);
  PutLe16(out, 1);  // PCM
  PutLe16(out, 1);  // mono
  PutLe32(out, sampleRate);
  // Bytes per second, then bytes per sample frame, then bits per sample. All three follow from
  // 16-bit mono and must change together.
  PutLe32(out, sampleRate * 2);
  PutLe16(out, 2);
  PutLe16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLe32(out, dataBytes);
  // The cast keeps the two's complement bits: -2 becomes 0xFFFE and is stored as FE FF.
  for (int16_t s : samples) PutLe16(out, static_cast<uint16_t>(s));
  return out;
}

}  // namespace imagegen
