/*
 * Hands out a reference to one constant image, and reads its header words back in the byte order
 * MakeImage stores them.
 */
#include "engine/link/download_image.h"

namespace {

// Placeholder body: a fixed pseudo-random sequence (xorshift32), built at compile time.
constexpr std::array<uint8_t, kDspImageBytes> MakeImage() {
  std::array<uint8_t, kDspImageBytes> img{};
  const uint16_t header[4] = {static_cast<uint16_t>(kDspImageBodyWords), 0x0000, 0x1000, 0x0001};
  for (int i = 0; i < 4; ++i) {
    // Low byte first: the body word count 15015 (0x3AA7) is stored as A7 3A.
    img[2 * i] = static_cast<uint8_t>(header[i]);
    img[2 * i + 1] = static_cast<uint8_t>(header[i] >> 8);
  }
  // The seed must not be zero, or every later value would be zero too.
  uint32_t x = 0x2545F491u;
  for (uint32_t i = kDspImageHeaderBytes; i < kDspImageBytes; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    img[i] = static_cast<uint8_t>(x >> 24);
  }
  return img;
}

constexpr std::array<uint8_t, kDspImageBytes> kImage = MakeImage();

}  // namespace

const std::array<uint8_t, kDspImageBytes>& Dsp_Get_Download_Image() { return kImage; }

uint16_t Dsp_Image_Header_Word(const uint8_t* image, int i) {
  return static_cast<uint16_t>(image[2 * i] | (image[2 * i + 1] << 8));
}
