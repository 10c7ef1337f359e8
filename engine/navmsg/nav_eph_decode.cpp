/*
 * Decodes broadcast GPS ephemerides and judges whether newly received words are plausible. The
 * decoder scales the fields of subframes 1 to 3, resolves the 10-bit week against the caller's
 * time and reports whether the set is usable then. The plausibility check works on the raw words
 * through the same small decoders for e, sqrt A, i0 and toc, and compares them with a recent
 * almanac when time is known well enough. Both depend only on their arguments.
 */
#include "engine/navmsg/nav_eph_decode.h"

#include <cmath>

#include "engine/base/engine_constants.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navmsg/nav_alm_decode.h"
#include "engine/base/nav_bits.h"

namespace {

// Word w (3-10) of subframe s (1-3), 24 data bits.
uint32_t W(const RawEphWords* r, int32_t s, int32_t w) { return r->words[(s - 1) * 8 + (w - 3)] & 0xFFFFFFu; }

double Scale(double count, int32_t pow2) { return std::ldexp(count, pow2); }

// The upper 8 bits come from the first word and the lower 24 from the second. e and sqrt A are
// unsigned, so the joined value is scaled as it is.
double DecodeE(const RawEphWords* r) { return Scale(Nav_Bits_8_24(W(r, 2, 6), W(r, 2, 7)), -33); }
double DecodeSqrtA(const RawEphWords* r) { return Scale(Nav_Bits_8_24(W(r, 2, 8), W(r, 2, 9)), -19); }
double DecodeI0(const RawEphWords* r) {
  // The cast to a signed 32-bit value has to come before scaling, or a negative angle would turn
  // into a large positive one.
  return Scale(static_cast<int32_t>(Nav_Bits_8_24(W(r, 3, 5), W(r, 3, 6))), -31) * kGpsPi;
}
int32_t DecodeTocCount(const RawEphWords* r) { return static_cast<int32_t>(Nav_Bits_U(W(r, 1, 8), 0, 16)); }

int16_t ClampWeek(int64_t w) {
  if (w > INT16_MAX) return INT16_MAX;
  if (w < INT16_MIN) return INT16_MIN;
  return static_cast<int16_t>(w);
}

}  // namespace

// The fields are written before the checks at the end, so eph holds the new values even when 0 is
// returned.
int32_t Nav_Decode_Eph_Words(int32_t week, int32_t sow, const RawEphRecord* rec, SvEphemeris* eph) {
  const RawEphWords* r = &rec->eph;
  const uint32_t sf1w3 = W(r, 1, 3);
  eph->af2 = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 1, 9), 16, 8), 8), -55));
  eph->af1 = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 1, 9), 0, 16), 16), -43));
  eph->af0 = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 1, 10), 2, 22), 22), -31));
  eph->tgd = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 1, 7), 0, 8), 8), -31));
  eph->toc = DecodeTocCount(r) * 16;
  eph->iodc = static_cast<uint8_t>(Nav_Bits_U(W(r, 1, 8), 16, 8));
  const uint32_t ura = Nav_Bits_U(sf1w3, 8, 4);
  // Index 15 is stored as 14, so readers of ura_index see values from 0 to 14.
  eph->ura_index = static_cast<uint8_t>(ura == 15 ? 14 : ura);
  eph->health = static_cast<uint8_t>(Nav_Bits_U(sf1w3, 2, 5));

  eph->crs = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 2, 3), 0, 16), 16), -5));
  eph->delta_n = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 2, 4), 8, 16), 16), -43) * kGpsPi);
  eph->m0 = Scale(static_cast<int32_t>(Nav_Bits_8_24(W(r, 2, 4), W(r, 2, 5))), -31) * kGpsPi;
  eph->cuc = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 2, 6), 8, 16), 16), -29));
  eph->e = DecodeE(r);
  eph->cus = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 2, 8), 8, 16), 16), -29));
  eph->sqrt_a = DecodeSqrtA(r);
  eph->toe = static_cast<int32_t>(Nav_Bits_U(W(r, 2, 10), 8, 16)) * 16;
  eph->fit_flag = static_cast<uint8_t>(Nav_Bits_U(W(r, 2, 10), 7, 1));

  eph->cic = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 3, 3), 8, 16), 16), -29));
  eph->omega0 = Scale(static_cast<int32_t>(Nav_Bits_8_24(W(r, 3, 3), W(r, 3, 4))), -31) * kGpsPi;
  eph->cis = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 3, 5), 8, 16), 16), -29));
  eph->i0 = DecodeI0(r);
  eph->crc = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 3, 7), 8, 16), 16), -5));
  eph->omega = Scale(static_cast<int32_t>(Nav_Bits_8_24(W(r, 3, 7), W(r, 3, 8))), -31) * kGpsPi;
  eph->omega_dot = Scale(Nav_Bits_S(W(r, 3, 9), 24), -43) * kGpsPi;
  eph->idot = static_cast<float>(Scale(Nav_Bits_S(Nav_Bits_U(W(r, 3, 10), 2, 14), 14), -43) * kGpsPi);

  // Full week: the 10-bit week moved up by whole 1024-week cycles to within 512 of the current week.
  const int32_t w10 = static_cast<int32_t>(Nav_Bits_U(sf1w3, 14, 10));
  int64_t full = w10;
  // The division rounds up, so the smallest sufficient number of cycles is added. For week 1590
  // and a sent week of 566 the gap is 1024, (1024 - 512 + 1023) / 1024 is 1, and the result is
  // 1590. A sent week ahead of the current one is not moved down.
  if (week - w10 > 512) full += 1024 * ((static_cast<int64_t>(week) - w10 - 512 + 1023) / 1024);
  // dt is the time since toc. Near a week change toc can belong to the neighbouring week: at
  // 604000 s with toc 0 in the same week, dt is 604000, so the week goes up by one and dt becomes
  // -800.
  int64_t dt = (static_cast<int64_t>(week) - full) * kSecondsPerWeek + sow - eph->toc;
  if (dt > kHalfWeek) {
    full += 1;
    dt -= kSecondsPerWeek;
  } else if (dt < -kHalfWeek) {
    full -= 1;
    dt += kSecondsPerWeek;
  }
  eph->week = ClampWeek(full);

  const int64_t adt = dt < 0 ? -dt : dt;
  // Usable within 4 hours of toc on either side, or 6 hours when the fit flag announces a longer
  // interval.
  if (adt > (eph->fit_flag ? 21600 : 14400)) return 0;
  // With all six harmonic corrections zero the orbit is a bare one and is accepted only within 900
  // s of toc. The exact comparison works because a count of 0 scales to exactly 0.
  if (eph->crs == 0.0f && eph->cuc == 0.0f && eph->cus == 0.0f && eph->cic == 0.0f && eph->cis == 0.0f &&
      eph->crc == 0.0f && adt > 900)
    return 0;
  if (eph->sqrt_a < 4000.0 || eph->sqrt_a > 7000.0) return 0;
  return 1;
}

int32_t Nav_Check_Eph_Plausible(int32_t sv_index, const RawEphWords* words, const NavRxTime* rx,
                                const RawAlmRecord* alm) {
  if (sv_index < 0 || sv_index >= kNumSv) return 0;
  // 604784 is the last multiple of 16 s inside a week; the 16-bit count could reach 1048560.
  if (DecodeTocCount(words) * 16 > 604784) return 0;
  const double e = DecodeE(words);
  const double sqrt_a = DecodeSqrtA(words);
  const double i0 = DecodeI0(words);
  // The inclination limits are in radians, about 38.6 to 71.6 degrees around the nominal 55. They
  // are tighter than the decoder's test, which looks at sqrt A alone.
  if (e > 0.05 || sqrt_a < 4700.0 || sqrt_a > 6000.0 || i0 < 0.673 || i0 > 1.25) return 0;

  // Without a usable time or almanac the range checks above decide alone. The finite test must
  // come before tow is converted to an integer, since converting NaN or infinity is undefined.
  if (rx != nullptr && alm != nullptr && rx->time_known && rx->uncertainty_class > 2 && std::isfinite(rx->tow)) {
    const int64_t now = static_cast<int64_t>(rx->week) * kSecondsPerWeek + static_cast<int64_t>(rx->tow);
    if (now - alm->gps_seconds < 86400) {
      SvAlmanac a{};
      // An almanac that fails its own sqrt A check, or whose clock terms are both zero, is not
      // used as a reference, so it can't cause a rejection.
      if (Nav_Decode_Alm_Words(alm, &a) && (a.af0 != 0.0f || a.af1 != 0.0f)) {
        const int64_t ref = static_cast<int64_t>(a.week) * kSecondsPerWeek + a.toa;
        const int64_t d = ref - now;
        if (d < kHalfWeek && d > -kHalfWeek) {
          // The limits are wide because an almanac is a coarse orbit. A sqrt A of 5210 against
          // 5153 differs by 57 and is rejected, while 5190 passes.
          if (std::fabs(e - a.e) > 0.01 || std::fabs(sqrt_a - a.sqrt_a) > 50.0 || std::fabs(i0 - a.i) > 0.1) return 0;
        }
      }
    }
  }
  return 1;
}
