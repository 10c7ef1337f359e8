// The equalizer's sound processing: ten peaking filters at 31 Hz .. 16 kHz on 44.1 kHz stereo
// 16-bit PCM, one gain step being 1 dB; bands at 0 dB are skipped (all flat passes the samples
// unchanged), and a level 0..100 per band from the energy of what passed.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace ks {

inline constexpr int kEqBands = 10;
inline constexpr int kEqMaxGain = 20;  // dB
inline constexpr std::array<double, kEqBands> kEqCentres = {31, 62, 125, 250, 500, 1000, 2000, 4000, 8000, 16000};

class EqualizerBands {
 public:
  explicit EqualizerBands(double sampleRate = 44100.0);
  // Gains in dB, clamped to -20..20.
  void SetGains(const std::array<int32_t, kEqBands>& gains);
  void SetGain(int band, int32_t gain);
  const std::array<int32_t, kEqBands>& Gains() const { return gains_; }
  bool Flat() const;
  // Filters interleaved stereo frames in place, then measures the band levels of the result.
  void Process(int16_t* frames, size_t count);
  const std::array<int32_t, kEqBands>& Levels() const { return levels_; }
  void Reset();

 private:
  struct Biquad {
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double z1[2] = {0, 0};
    double z2[2] = {0, 0};
    double Run(double x, int ch) {
      const double y = b0 * x + z1[ch];
      z1[ch] = b1 * x - a1 * y + z2[ch];
      z2[ch] = b2 * x - a2 * y;
      return y;
    }
  };
  void Design(int band);

  double rate_;
  std::array<int32_t, kEqBands> gains_{};
  std::array<Biquad, kEqBands> peaks_;
  std::array<Biquad, kEqBands> meters_;  // band-pass filters of the level meters
  std::array<int32_t, kEqBands> levels_{};
};

}  // namespace ks
