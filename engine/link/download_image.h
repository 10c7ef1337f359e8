// The baseband's download image. The processor's own program lies outside this system: the
// engine carries a generated placeholder with the real size and header layout.
#pragma once
#include <array>
#include <cstdint>

constexpr uint32_t kDspImageHeaderBytes = 8;
constexpr uint32_t kDspImageBodyWords = 15015;
constexpr uint32_t kDspImageBodyBytes = kDspImageBodyWords * 2;                 // 30030
constexpr uint32_t kDspImageBytes = kDspImageHeaderBytes + kDspImageBodyBytes;  // 30038

// The image: four 16-bit header words (the first the body word count), then the body.
const std::array<uint8_t, kDspImageBytes>& Dsp_Get_Download_Image();
// Header word i (0-3) of an image.
uint16_t Dsp_Image_Header_Word(const uint8_t* image, int i);
