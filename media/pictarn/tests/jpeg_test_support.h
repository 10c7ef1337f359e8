// Fixture files, our decoder's output and libjpeg-turbo's as the oracle.
#pragma once

// jpeglib.h needs size_t and FILE first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "media/pictarn/jpeg/jpeg_decoder.h"

namespace pictarn::test {

// Fixture bytes are decoded by two routes into the same Picture layout, and Compare reduces the
// two pictures to a few numbers. A failure of our decoder is returned as code and text so that
// tests can examine it, while a missing fixture or a libjpeg failure throws. Compare does not
// check dimensions, so callers do that first.
inline std::string FixturePath(const std::string& name) {
  return std::string(NAV_SOURCE_DIR) + "/media/pictarn/tests/fixtures/" + name;
}

inline std::vector<uint8_t> ReadFixture(const std::string& name) {
  std::ifstream in(FixturePath(name), std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Pixels as 1 (grey) or 3 (RGB) bytes each, rows top-down.
struct Picture {
  int width = 0;
  int height = 0;
  int channels = 0;
  std::vector<uint8_t> pixels;
};

// Result of our decoder: the picture, or the error code it stopped with.
struct OurDecode {
  Picture picture;
  // Set only when an exception was caught; rows read before it stay in the picture.
  int error = 0;
  std::string what;
};

inline OurDecode DecodeWithOurs(const std::vector<uint8_t>& data, size_t poolLimit = JpegPool::kDefaultLimit) {
  OurDecode result;
  CJpegMemoryStream stream(data.data(), data.size());
  // Declared outside the try block so that the handler can still ask for errorCode().
  CJpegDecoder decoder(poolLimit);
  try {
    decoder.Open(&stream);
    decoder.Start();
    Picture& p = result.picture;
    p.width = decoder.width();
    p.height = decoder.height();
    p.channels = decoder.bytesPerPixel() == 1 ? 1 : 3;
    const uint8_t* row = nullptr;
    int32_t length = 0;
    while (decoder.ReadRow(&row, &length) == 0) {
      for (int x = 0; x < p.width; ++x) {
        // Steps by the decoder's own pixel size but copies only the channels, so extra bytes per
        // pixel would be skipped.
        for (int c = 0; c < p.channels; ++c) p.pixels.push_back(row[x * decoder.bytesPerPixel() + c]);
      }
    }
  } catch (const std::exception& e) {
    result.error = decoder.errorCode();
    result.what = e.what();
  }
  return result;
}

// libjpeg-turbo with the integer DCT and no fancy upsampling, like our decoder.
inline Picture DecodeWithLibjpeg(const std::vector<uint8_t>& data) {
  struct ErrorManager {
    // Must stay the first member: error_exit gets a pointer to it and casts that to ErrorManager.
    jpeg_error_mgr base;
    jmp_buf jump;
  };
  jpeg_decompress_struct info{};
  ErrorManager error{};
  info.err = jpeg_std_error(&error.base);
  // libjpeg's default handler ends the process; this one jumps back to the setjmp below.
  error.base.error_exit = [](j_common_ptr common) { longjmp(reinterpret_cast<ErrorManager*>(common->err)->jump, 1); };
  Picture p;
  // Set before jpeg_create_decompress, which can already report an error. The zeroed info keeps
  // the destroy call harmless in that case.
  if (setjmp(error.jump) != 0) {
    jpeg_destroy_decompress(&info);
    throw std::runtime_error("libjpeg refused the fixture");
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&info, TRUE);
  // These settings belong between jpeg_read_header, which fills in defaults, and
  // jpeg_start_decompress, which uses them.
  info.dct_method = JDCT_ISLOW;
  info.do_fancy_upsampling = FALSE;
  info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&info);
  p.width = static_cast<int>(info.output_width);
  p.height = static_cast<int>(info.output_height);
  p.channels = info.output_components;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height * p.channels);
  // jpeg_read_scanlines advances output_scanline itself.
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = p.pixels.data() + static_cast<size_t>(info.output_scanline) * p.width * p.channels;
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return p;
}

struct Difference {
  int maxAbs = 0;
  double mean = 0;         // signed: ours minus the oracle
  double shareAbove2 = 0;  // of the samples
};

inline Difference Compare(const Picture& ours, const Picture& oracle) {
  Difference d;
  int64_t sum = 0;
  int64_t above2 = 0;
  // A sample is one byte, so a colour pixel counts three times. Samples beyond the shorter picture
  // are ignored.
  for (size_t i = 0; i < ours.pixels.size() && i < oracle.pixels.size(); ++i) {
    const int delta = int{ours.pixels[i]} - int{oracle.pixels[i]};
    sum += delta;
    const int magnitude = delta < 0 ? -delta : delta;
    d.maxAbs = std::max(d.maxAbs, magnitude);
    if (magnitude > 2) ++above2;
  }
  // An empty picture leaves the zeros in place and avoids dividing by zero.
  if (!ours.pixels.empty()) {
    d.mean = static_cast<double>(sum) / static_cast<double>(ours.pixels.size());
    d.shareAbove2 = static_cast<double>(above2) / static_cast<double>(ours.pixels.size());
  }
  return d;
}

}  // namespace pictarn::test
