// Image files made by the tests: BMP written field by field, PNG and JPEG through the
// Debian libraries, so the readers are checked against encoders other than themselves.
#pragma once

#include <png.h>
#include <turbojpeg.h>
// jpeglib.h needs size_t and FILE first.
#include <cstddef>
#include <cstdio>
#include <jpeglib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace imaging::test {

inline void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

struct BmpSpec {
  int32_t width = 0;
  int32_t height = 0;  // negative: top-down rows
  uint16_t bits = 24;
  uint32_t compression = 0;
  std::vector<uint32_t> masks;    // R, G, B[, A] after a 40-byte header
  std::vector<uint32_t> palette;  // 0x00RRGGBB entries
};

// pixel(x, y) gives the raw value of a pixel (an index, a 16/32-bit word, or 0xRRGGBB for 24-bit);
// y counts from the top of the picture.
inline std::string MakeBmp(const BmpSpec& spec, const std::function<uint32_t(int, int)>& pixel) {
  const int rows = spec.height < 0 ? -spec.height : spec.height;
  const uint32_t stride = (static_cast<uint32_t>(spec.width) * spec.bits + 31) / 32 * 4;
  const uint32_t header = 14 + 40 + 4 * static_cast<uint32_t>(spec.masks.size() + spec.palette.size());
  std::string s = "BM";
  Put32(s, header + stride * static_cast<uint32_t>(rows));
  Put32(s, 0);
  Put32(s, header);
  Put32(s, 40);
  Put32(s, static_cast<uint32_t>(spec.width));
  Put32(s, static_cast<uint32_t>(spec.height));
  Put16(s, 1);
  Put16(s, spec.bits);
  Put32(s, spec.compression);
  Put32(s, stride * static_cast<uint32_t>(rows));
  Put32(s, 2835);
  Put32(s, 2835);
  Put32(s, static_cast<uint32_t>(spec.palette.size()));
  Put32(s, 0);
  for (uint32_t m : spec.masks) Put32(s, m);
  for (uint32_t c : spec.palette) Put32(s, c);
  for (int r = 0; r < rows; ++r) {
    const int y = spec.height < 0 ? r : rows - 1 - r;
    std::string row;
    uint32_t bitsInByte = 0, acc = 0;
    for (int x = 0; x < spec.width; ++x) {
      const uint32_t v = pixel(x, y);
      switch (spec.bits) {
        case 1:
        case 4:
        case 8:
          acc = (acc << spec.bits) | v;
          bitsInByte += spec.bits;
          if (bitsInByte == 8) {
            row += static_cast<char>(acc);
            acc = bitsInByte = 0;
          }
          break;
        case 16:
          Put16(row, v);
          break;
        case 24:
          row += static_cast<char>(v & 0xFF);
          row += static_cast<char>((v >> 8) & 0xFF);
          row += static_cast<char>((v >> 16) & 0xFF);
          break;
        default:
          Put32(row, v);
          break;
      }
    }
    if (bitsInByte != 0) row += static_cast<char>(acc << (8 - bitsInByte));
    row.resize(stride, '\0');
    s += row;
  }
  return s;
}

// argb holds 0xAARRGGBB words, straight alpha.
inline std::string MakePng(int width, int height, const std::vector<uint32_t>& argb, bool alpha) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(width);
  png.height = static_cast<png_uint_32>(height);
  png.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
  std::vector<uint8_t> rows;
  for (uint32_t p : argb) {
    rows.push_back(static_cast<uint8_t>(p));
    rows.push_back(static_cast<uint8_t>(p >> 8));
    rows.push_back(static_cast<uint8_t>(p >> 16));
    if (alpha) rows.push_back(static_cast<uint8_t>(p >> 24));
  }
  png_alloc_size_t size = 0;
  png_image_write_to_memory(&png, nullptr, &size, 0, rows.data(), 0, nullptr);
  std::string out(size, '\0');
  if (png_image_write_to_memory(&png, out.data(), &size, 0, rows.data(), 0, nullptr) == 0) return {};
  out.resize(size);
  return out;
}

inline std::string MakeJpeg(int width, int height, const std::vector<uint32_t>& argb) {
  tjhandle tj = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  std::string out;
  if (tjCompress2(tj, reinterpret_cast<const unsigned char*>(argb.data()), width, 0, height, TJPF_BGRX, &jpeg, &size,
                  TJSAMP_444, 100, 0) == 0) {
    out.assign(reinterpret_cast<const char*>(jpeg), size);
  }
  tjFree(jpeg);
  tjDestroy(tj);
  return out;
}

// A JPEG written row by row through libjpeg, so large pictures need no full-size buffer.
// pixel(x, y) gives 0xRRGGBB. adobeRgb codes the components as R, G, B with the Adobe
// segment's transform 0 instead of YCbCr.
inline std::string MakeJpegByRows(int width, int height, const std::function<uint32_t(int, int)>& pixel,
                                  bool adobeRgb = false, int quality = 90) {
  jpeg_compress_struct info{};
  jpeg_error_mgr errors{};
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  if (adobeRgb) jpeg_set_colorspace(&info, JCS_RGB);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint32_t v = pixel(x, y);
      row[x * 3] = static_cast<uint8_t>(v >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(v);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  std::string out(reinterpret_cast<const char*>(buffer), size);
  jpeg_destroy_compress(&info);
  std::free(buffer);
  return out;
}

// The file with `junk` inserted before its second marker (the one after the start of image's
// first segment), as some cameras write: libjpeg warns about it but the picture is whole.
inline std::string WithJunkBeforeSecondMarker(const std::string& jpeg, const std::string& junk) {
  if (jpeg.size() < 6) return jpeg;
  const size_t length = (static_cast<uint8_t>(jpeg[4]) << 8) | static_cast<uint8_t>(jpeg[5]);
  return jpeg.substr(0, 4 + length) + junk + jpeg.substr(4 + length);
}

// The file with `junk` right after its start of image, before the first segment's marker.
inline std::string WithJunkAfterStart(const std::string& jpeg, const std::string& junk) {
  if (jpeg.size() < 2) return jpeg;
  return jpeg.substr(0, 2) + junk + jpeg.substr(2);
}

}  // namespace imaging::test
