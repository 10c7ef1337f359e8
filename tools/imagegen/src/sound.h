// Short beeps for the image's sounds: 16-bit PCM mono at 22,050 Hz, one pitch per file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace imagegen {

inline constexpr uint32_t kSampleRate = 22050;

// shape: beep (steady sine), buzz (low square), rise / fall (sweeps an octave), two (two
// tones). Empty when the shape is unknown or the length is out of 1..2000 ms.
std::vector<int16_t> Tone(const std::string& shape, int frequencyHz, int milliseconds);

}  // namespace imagegen
