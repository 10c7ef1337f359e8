/*
 * Synthesises a short tone one sample at a time from a running phase, and returns no samples when
 * an argument is out of range.
 */
#include "tools/imagegen/src/sound.h"

#include <algorithm>
#include <cmath>

namespace imagegen {

std::vector<int16_t> Tone(const std::string& shape, int frequencyHz, int milliseconds) {
  if (milliseconds < 1 || milliseconds > 2000 || frequencyHz < 20 || frequencyHz > 10000) return {};
  if (shape != "beep" && shape != "buzz" && shape != "rise" && shape != "fall" && shape != "two") return {};
  const int n = static_cast<int>(kSampleRate) * milliseconds / 1000;
  // A 100 ms tone has 2205 samples and fades over 44; a 1 ms tone has 22 and fades over 5, since a
  // quarter of the length is the limit.
  const int ramp = std::max(1, std::min(n / 4, static_cast<int>(kSampleRate) / 500));  // 2 ms fade in and out
  std::vector<int16_t> out(static_cast<size_t>(n));
  double phase = 0;
  constexpr double kTwoPi = 6.283185307179586;
  for (int i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / n;
    double f = frequencyHz;
    if (shape == "rise") f = frequencyHz * (1.0 + t);
    if (shape == "fall") f = frequencyHz * (2.0 - t);
    if (shape == "two") f = t < 0.5 ? frequencyHz : frequencyHz * 1.5;
    // Adding up the phase keeps the wave continuous when the pitch changes; computing it from time
    // alone would make "two" click halfway.
    phase += kTwoPi * f / kSampleRate;
    if (phase > kTwoPi) phase -= kTwoPi;
    double v = shape == "buzz" ? (phase < kTwoPi / 2 ? 1.0 : -1.0) : std::sin(phase);
    const int edge = std::min(i, n - 1 - i);
    if (edge < ramp) v *= static_cast<double>(edge) / ramp;
    out[static_cast<size_t>(i)] = static_cast<int16_t>(std::lround(v * 12000.0));
  }
  return out;
}

}  // namespace imagegen
