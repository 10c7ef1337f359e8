/*
 * Computes sine and cosine with integers alone. Evaluate folds the angle into one eighth of a turn
 * and notes the sign and whether sine and cosine swap. SetUp then finds the nearest table node and
 * the small offset from it, and a kernel applies a third-order Taylor step around that node.
 */
#include "engine/orb/orb_fixed_trig.h"

namespace {

// Nearest integers to cos x_k * 2^30 and sin x_k * 2^30, x_k = (2k + 1) pi / 256: the
// centres of 32 equal intervals covering 0 to pi/4.
constexpr int32_t kNodes[32][2] = {
    {1073660973, 13176464},  {1073014240, 39521455},  {1071721163, 65842639},  {1069782521, 92124163},
    {1067199483, 118350194}, {1063973603, 144504935}, {1060106826, 170572633}, {1055601479, 196537583},
    {1050460278, 222384147}, {1044686319, 248096755}, {1038283080, 273659918}, {1031254418, 299058239},
    {1023604567, 324276419}, {1015338134, 349299266}, {1006460100, 374111709}, {996975812, 398698801},
    {986890984, 423045732},  {976211688, 447137835},  {964944360, 470960600},  {953095785, 494499676},
    {940673101, 517740883},  {927683790, 540670223},  {914135678, 563273883},  {900036924, 585538248},
    {885396022, 607449906},  {870221790, 628995660},  {854523370, 650162530},  {838310216, 670937767},
    {821592095, 691308855},  {804379079, 711263525},  {786681534, 730789757},  {768510122, 749875788},
};
constexpr int32_t kPiQ29 = 1686629713;       // pi * 2^29
constexpr int32_t kMinusSixth = -715827882;  // about -2^32 / 6
constexpr int32_t kPlusSixth = 715827883;    // about 2^32 / 6

// High 32 bits of the signed 64-bit product.
int32_t Hi(int32_t x, int32_t y) { return static_cast<int32_t>((static_cast<int64_t>(x) * y) >> 32); }

struct Kernel {
  int32_t h;
  int32_t h2;
  int32_t c;
  int32_t s;
};

// u in 0..2^30 - 1, units of pi / 2^32 radian.
Kernel SetUp(uint32_t u, bool negative) {
  const int32_t k = static_cast<int32_t>(u >> 25);
  const int32_t r = static_cast<int32_t>(u) - k * (1 << 25) - (1 << 24);
  Kernel kn;
  // r is the offset from the interval's centre, -2^24 to 2^24 - 1, so 8 * r fits in 32 bits. The
  // product gives h = r * pi, the offset in radians scaled by 2^32; h2 is its square at the same
  // scale.
  kn.h = Hi(8 * r, kPiQ29);
  kn.h2 = Hi(kn.h, kn.h);
  kn.c = kNodes[k][0];
  kn.s = kNodes[k][1];
  if (negative) {
    // The kernels are linear in c and s, so flipping both flips the result. The complement is -c -
    // 1, one unit away from exact negation.
    kn.c = ~kn.c;
    kn.s = ~kn.s;
  }
  return kn;
}

int32_t SineKernel(const Kernel& k) {
  const int32_t hc = Hi(k.h, k.c);
  // sin(a + h) = s (1 - h^2/2) + c (h - h^3/6). With h at most pi/256, the first dropped term,
  // h^4/24, is about one unit of the Q30 result.
  return k.s - (Hi(k.h2, k.s) >> 1) + hc + Hi(hc, Hi(k.h2, kMinusSixth));
}

int32_t CosineKernel(const Kernel& k) {
  const int32_t hs = Hi(k.h, k.s);
  return k.c - (Hi(k.h2, k.c) >> 1) - hs + Hi(hs, Hi(k.h2, kPlusSixth));
}

// Folds the angle to 0..2^31 (2^31 = pi/2) and picks the kernel.
int32_t Evaluate(uint32_t angle, bool sine) {
  // Doubling drops the half-turn bit, leaving the angle modulo pi; values above pi/2 are then
  // mirrored. The sign is taken from the original angle below.
  uint32_t u = angle << 1;
  if (u & 0x80000000u) {
    u = 0u - u;
  }
  const bool bit31 = (angle & 0x80000000u) != 0;
  const bool bit30 = (angle & 0x40000000u) != 0;
  const bool negative = sine ? bit31 : (bit31 != bit30);
  bool use_sine_kernel = sine;
  if (u >= (1u << 30)) {
    // Above pi/4 the complement is used and the kernels swap. Exactly 2^30 is lowered by one,
    // because it would give node 32, past the table's end.
    u = (u == (1u << 30)) ? (1u << 30) - 1u : (1u << 31) - u;
    use_sine_kernel = !sine;
  }
  const Kernel k = SetUp(u, negative);
  return use_sine_kernel ? SineKernel(k) : CosineKernel(k);
}

}  // namespace

int32_t FixedSin(uint32_t angle) { return Evaluate(angle, true); }

int32_t FixedCos(uint32_t angle) { return Evaluate(angle, false); }
