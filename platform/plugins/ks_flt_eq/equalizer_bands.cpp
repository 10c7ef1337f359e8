// Peaking and band-pass biquads after the well-known audio-EQ cookbook formulas.
#include "platform/plugins/ks_flt_eq/equalizer_bands.h"

#include <algorithm>
#include <cmath>

namespace ks {
namespace {

// Runs 16-bit stereo through a chain of peaking biquads, one per band, then measures each band of
// the result with a band-pass biquad on the mono mix. Gain changes go through Design, which
// recalculates one band's coefficients for Process to use. Delay values stay in the biquads
// between calls, so consecutive blocks join without a break until Reset clears them. There is no
// lock here: callers must keep gain changes, Process and Reset apart.
constexpr double kQ = 1.414;  // about an octave wide
constexpr double kPi = 3.14159265358979323846;
constexpr double kFloorDb = -60.0;

}  // namespace

EqualizerBands::EqualizerBands(double sampleRate) : rate_(sampleRate) {
  for (int b = 0; b < kEqBands; ++b) {
    Design(b);
    // Band-pass of 0 dB peak for the meter.
    const double w = 2 * kPi * kEqCentres[b] / rate_;
    const double alpha = std::sin(w) / (2 * kQ);
    const double a0 = 1 + alpha;
    Biquad& m = meters_[b];
    m.b0 = alpha / a0;
    m.b1 = 0;
    m.b2 = -alpha / a0;
    m.a1 = -2 * std::cos(w) / a0;
    m.a2 = (1 - alpha) / a0;
  }
}

void EqualizerBands::Design(int band) {
  Biquad& p = peaks_[band];
  // The peak gain is a squared, hence 40 and not 20: +20 dB gives a = 3.162 and a peak of 10
  // times.
  const double a = std::pow(10.0, gains_[band] / 40.0);
  const double w = 2 * kPi * kEqCentres[band] / rate_;
  const double alpha = std::sin(w) / (2 * kQ);
  const double a0 = 1 + alpha / a;
  p.b0 = (1 + alpha * a) / a0;
  p.b1 = -2 * std::cos(w) / a0;
  p.b2 = (1 - alpha * a) / a0;
  p.a1 = -2 * std::cos(w) / a0;
  p.a2 = (1 - alpha / a) / a0;
}

void EqualizerBands::SetGains(const std::array<int32_t, kEqBands>& gains) {
  for (int b = 0; b < kEqBands; ++b) SetGain(b, gains[b]);
}

void EqualizerBands::SetGain(int band, int32_t gain) {
  if (band < 0 || band >= kEqBands) return;
  gain = std::clamp(gain, -kEqMaxGain, kEqMaxGain);
  // Skipping is right even for the first 0 dB, since the constructor has designed every band from
  // zero gains.
  if (gain == gains_[band]) return;
  gains_[band] = gain;
  Design(band);
}

bool EqualizerBands::Flat() const {
  return std::all_of(gains_.begin(), gains_.end(), [](int32_t g) { return g == 0; });
}

void EqualizerBands::Reset() {
  for (auto* set : {&peaks_, &meters_}) {
    for (Biquad& q : *set) {
      q.z1[0] = q.z1[1] = q.z2[0] = q.z2[1] = 0;
    }
  }
}

void EqualizerBands::Process(int16_t* frames, size_t count) {
  if (!Flat()) {
    for (size_t i = 0; i < count; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        // The sample stays a double through all bands, so a peak above 16 bits in one band can be
        // lowered by the next; clipping comes once, at the end.
        double x = frames[2 * i + ch];
        for (int b = 0; b < kEqBands; ++b) {
          if (gains_[b] != 0) x = peaks_[b].Run(x, ch);
        }
        frames[2 * i + ch] = static_cast<int16_t>(std::clamp(std::lrint(x), -32768L, 32767L));
      }
    }
  }
  if (count == 0) return;
  for (int b = 0; b < kEqBands; ++b) {
    double energy = 0;
    for (size_t i = 0; i < count; ++i) {
      const double mono = (frames[2 * i] + frames[2 * i + 1]) / 2.0;
      const double y = meters_[b].Run(mono, 0);
      energy += y * y;
    }
    // A full-scale sine in the band reads 100, 60 dB below it 0.
    const double rms = std::sqrt(energy / static_cast<double>(count)) / 32768.0 * std::sqrt(2.0);
    // Silence takes the floor because log10(0) has no finite value. A level of -30 dB gives 30 *
    // 100 / 60 = 50.
    const double db = rms > 0 ? 20 * std::log10(rms) : kFloorDb;
    levels_[b] = static_cast<int32_t>(std::lrint(std::clamp((db - kFloorDb) * 100.0 / -kFloorDb, 0.0, 100.0)));
  }
}

}  // namespace ks
