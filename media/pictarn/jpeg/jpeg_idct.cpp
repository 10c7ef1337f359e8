/*
 * Turns 64 coefficients into 8 by 8 samples with two runs of the same one-dimensional transform.
 * The row pass writes 64-bit intermediates with extra fraction bits into a work array, and the
 * column pass reads that array, removes the remaining scale, adds 128 and clamps. Rows or columns
 * with nothing but a first value take a short cut that gives the same result as the full
 * transform.
 */
#include "media/pictarn/jpeg/jpeg_idct.h"

namespace pictarn {
namespace {

// The factors below are scaled by 2^13 and rounded: 0.541196100 becomes 4433.
constexpr int kConstBits = 13;
// Fraction bits kept between the passes, so that the columns do not start from whole-number
// roundings.
constexpr int kPass1Bits = 2;

constexpr int64_t kFix0_298631336 = 2446;
constexpr int64_t kFix0_390180644 = 3196;
constexpr int64_t kFix0_541196100 = 4433;
constexpr int64_t kFix0_765366865 = 6270;
constexpr int64_t kFix0_899976223 = 7373;
constexpr int64_t kFix1_175875602 = 9633;
constexpr int64_t kFix1_501321110 = 12299;
constexpr int64_t kFix1_847759065 = 15137;
constexpr int64_t kFix1_961570560 = 16069;
constexpr int64_t kFix2_053119869 = 16819;
constexpr int64_t kFix2_562915447 = 20995;
constexpr int64_t kFix3_072711026 = 25172;

// Adds half the divisor before shifting, so Descale(5, 1) is 3; n must be at least 1.
constexpr int64_t Descale(int64_t x, int n) { return (x + (int64_t{1} << (n - 1))) >> n; }

// One 8-point pass over in[0], in[step], ... into out[0..7] before descaling.
void Transform8(const int64_t* in, int step, int64_t* out) {
  // Even half: inputs 0, 2, 4 and 6 give four sums that are each used by two mirrored outputs.
  int64_t z2 = in[2 * step];
  int64_t z3 = in[6 * step];
  int64_t z1 = (z2 + z3) * kFix0_541196100;
  int64_t tmp2 = z1 - z3 * kFix1_847759065;
  int64_t tmp3 = z1 + z2 * kFix0_765366865;
  z2 = in[0];
  z3 = in[4 * step];
  int64_t tmp0 = (z2 + z3) * (int64_t{1} << kConstBits);
  int64_t tmp1 = (z2 - z3) * (int64_t{1} << kConstBits);
  const int64_t tmp10 = tmp0 + tmp3;
  const int64_t tmp13 = tmp0 - tmp3;
  const int64_t tmp11 = tmp1 + tmp2;
  const int64_t tmp12 = tmp1 - tmp2;

  // Odd half: inputs 1, 3, 5 and 7, with z5 shared by two of the rotations to save a
  // multiplication.
  tmp0 = in[7 * step];
  tmp1 = in[5 * step];
  tmp2 = in[3 * step];
  tmp3 = in[1 * step];
  z1 = tmp0 + tmp3;
  z2 = tmp1 + tmp2;
  z3 = tmp0 + tmp2;
  int64_t z4 = tmp1 + tmp3;
  const int64_t z5 = (z3 + z4) * kFix1_175875602;
  tmp0 *= kFix0_298631336;
  tmp1 *= kFix2_053119869;
  tmp2 *= kFix3_072711026;
  tmp3 *= kFix1_501321110;
  z1 *= -kFix0_899976223;
  z2 *= -kFix2_562915447;
  z3 = z3 * -kFix1_961570560 + z5;
  z4 = z4 * -kFix0_390180644 + z5;
  tmp0 += z1 + z3;
  tmp1 += z2 + z4;
  tmp2 += z2 + z3;
  tmp3 += z1 + z4;

  out[0] = tmp10 + tmp3;
  out[7] = tmp10 - tmp3;
  out[1] = tmp11 + tmp2;
  out[6] = tmp11 - tmp2;
  out[2] = tmp12 + tmp1;
  out[5] = tmp12 - tmp1;
  out[3] = tmp13 + tmp0;
  out[4] = tmp13 - tmp0;
}

bool AcZero(const int64_t* in, int step) {
  for (int i = 1; i < 8; ++i) {
    if (in[i * step] != 0) return false;
  }
  return true;
}

uint8_t Clamp(int64_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

}  // namespace

void InverseDct8x8(const int16_t* coefficients, uint8_t* out, int32_t stride) {
  int64_t in[64];
  int64_t work[64];
  for (int i = 0; i < 64; ++i) in[i] = coefficients[i];
  int64_t t[8];
  // Rows: two fraction bits stay.
  for (int row = 0; row < 8; ++row) {
    const int64_t* r = in + row * 8;
    int64_t* w = work + row * 8;
    if (AcZero(r, 1)) {
      // With only r[0] set, Transform8 gives r[0] * 2^13 everywhere, and descaling by 11 bits
      // leaves exactly r[0] * 4.
      for (int c = 0; c < 8; ++c) w[c] = r[0] * (int64_t{1} << kPass1Bits);
      continue;
    }
    Transform8(r, 1, t);
    for (int c = 0; c < 8; ++c) w[c] = Descale(t[c], kConstBits - kPass1Bits);
  }
  // Columns.
  constexpr int kFinalShift = kConstBits + kPass1Bits + 3;
  for (int col = 0; col < 8; ++col) {
    const int64_t* c = work + col;
    if (AcZero(c, 8)) {
      // The extra 3 bits divide by 8, the gain of both passes. A lone coefficient of 80 arrives
      // here as 320, descales to 10 and gives samples of 138.
      const uint8_t v = Clamp(Descale(c[0], kPass1Bits + 3) + 128);
      for (int row = 0; row < 8; ++row) out[row * stride + col] = v;
      continue;
    }
    Transform8(c, 8, t);
    for (int row = 0; row < 8; ++row) out[row * stride + col] = Clamp(Descale(t[row], kFinalShift) + 128);
  }
}

}  // namespace pictarn
