// SBAS message decoders (RTCA DO-229 formats, bit 1 = first bit after the type).
#include <cstring>

#include "engine/base/engine_constants.h"
#include "engine/sbas/sbas_msg.h"

namespace {
constexpr double kTwoM31 = 1.0 / 2147483648.0;     // 2^-31
constexpr double kTwoM39 = 1.0 / 549755813888.0;   // 2^-39
constexpr double kTwoM40 = 1.0 / 1099511627776.0;  // 2^-40
constexpr double kTwoM11 = 1.0 / 2048.0;           // 2^-11

uint32_t U(const uint8_t* d, int n, int w) { return Sbas_Get_Bits(n, w, d); }
int32_t S(const uint8_t* d, int n, int w) { return Sbas_Get_Signed(n, w, d); }
}  // namespace

// Turns the bit mask into two tables that invert each other: prn lists the set bits in ascending
// order, and map gives the place of a bit in that list. With bits 3 and 7 set, prn starts 3, 7,
// map[3] is 0, map[7] is 1 and count is 2.
int Sbas_Decode_Prn_Mask(const uint8_t* data, SbasDecodedMsg* out) {
  SbasMaskMsg& m = out->mask;
  // Place 0 is a real list position, so zeroed memory could not mark an absent bit.
  std::memset(m.map, kSbasNone, sizeof m.map);
  m.count = 0;
  for (int bit = 1; bit <= kSbasMaskBits; ++bit) {
    if (!U(data, bit, 1)) continue;
    // Testing before the store keeps prn in bounds. The early return leaves a partly filled mask,
    // so the contents count only when the result is 1.
    if (m.count >= kSbasMaxMaskPrns) return 0;  // more PRNs than the mask may hold
    m.prn[m.count] = static_cast<uint8_t>(bit);
    m.map[bit] = m.count;
    ++m.count;
  }
  m.iodp = static_cast<uint8_t>(U(data, 211, 2));
  return 1;
}

int Sbas_Decode_Fast_Corr(const uint8_t* data, SbasDecodedMsg* out) {
  SbasFastMsg& f = out->fast;
  f.iodf = static_cast<uint8_t>(U(data, 1, 2));
  f.iodp = static_cast<uint8_t>(U(data, 3, 2));
  f.block_id = 0;
  f.count = 13;
  for (int i = 0; i < 13; ++i) {
    // The signed 12-bit step is 0.125, so raw -8 gives -1.0 and the range is -256 to 255.875.
    // Thirteen of these end at bit 160, just before the 4-bit indicators.
    f.prc[i] = static_cast<float>(S(data, 5 + 12 * i, 12) * 0.125);
    f.udrei[i] = static_cast<uint8_t>(U(data, 161 + 4 * i, 4));
  }
  return 1;
}

int Sbas_Decode_Integrity(const uint8_t* data, SbasDecodedMsg* out) {
  SbasIntegMsg& g = out->integ;
  for (int i = 0; i < 4; ++i) g.iodf[i] = static_cast<uint8_t>(U(data, 1 + 2 * i, 2));
  for (int i = 0; i < kSbasMaxMaskPrns; ++i) g.udrei[i] = static_cast<uint8_t>(U(data, 9 + 4 * i, 4));
  return 1;
}

int Sbas_Decode_Degr_Factors(const uint8_t* data, SbasDecodedMsg* out) {
  SbasDegrMsg& g = out->degr;
  g.t_lat = static_cast<uint8_t>(U(data, 1, 4));
  g.iodp = static_cast<uint8_t>(U(data, 5, 2));
  for (int i = 0; i < kSbasMaxMaskPrns; ++i) g.ai[i] = static_cast<uint8_t>(U(data, 9 + 4 * i, 4));
  return 1;
}

int Sbas_Decode_Geo_Nav(const uint8_t* data, SbasDecodedMsg* out) {
  SbasGeoNavMsg& g = out->geo;
  g.iodn = static_cast<uint8_t>(U(data, 1, 8));
  g.t0 = static_cast<int32_t>(U(data, 9, 13) * 16);
  g.ura = static_cast<uint8_t>(U(data, 22, 4));
  // At 0.08 m a step, 30 signed bits reach about 42,950 km. The result stays in double because a
  // float keeps only 24 significant bits and could be 2 m off at that size.
  g.x = S(data, 26, 30) * 0.08;
  g.y = S(data, 56, 30) * 0.08;
  g.z = S(data, 86, 25) * 0.4;
  g.vx = static_cast<float>(S(data, 111, 17) * 0.000625);
  g.vy = static_cast<float>(S(data, 128, 17) * 0.000625);
  g.vz = static_cast<float>(S(data, 145, 18) * 0.004);
  g.ax = static_cast<float>(S(data, 163, 10) * 0.0000125);
  g.ay = static_cast<float>(S(data, 173, 10) * 0.0000125);
  g.az = static_cast<float>(S(data, 183, 10) * 0.0000625);
  g.af0 = S(data, 193, 12) * kTwoM31;
  g.af1 = S(data, 205, 8) * kTwoM40;
  return 1;
}

// Fields lie back to back from bit 1 to bit 124, so changing one width means moving each later
// start. The 9-bit values stay raw integers.
int Sbas_Decode_Degr_Params(const uint8_t* data, SbasDecodedMsg* out) {
  SbasDegrParamMsg& p = out->params;
  p.brrc = static_cast<float>(U(data, 1, 10) * 0.002);
  p.cltc_lsb = static_cast<float>(U(data, 11, 10) * 0.002);
  p.cltc_v1 = static_cast<float>(U(data, 21, 10) * 0.00005);
  p.iltc_v1 = static_cast<uint16_t>(U(data, 31, 9));
  p.cltc_v0 = static_cast<float>(U(data, 40, 10) * 0.002);
  p.iltc_v0 = static_cast<uint16_t>(U(data, 50, 9));
  p.cgeo_lsb = static_cast<float>(U(data, 59, 10) * 0.0005);
  p.cgeo_v = static_cast<float>(U(data, 69, 10) * 0.00005);
  p.igeo = static_cast<uint16_t>(U(data, 79, 9));
  p.cer = static_cast<float>(U(data, 88, 6) * 0.5);
  p.ciono_step = static_cast<float>(U(data, 94, 10) * 0.001);
  p.iiono = static_cast<uint16_t>(U(data, 104, 9));
  p.ciono_ramp = static_cast<float>(U(data, 113, 10) * 0.000005);
  p.rss_udre = static_cast<uint8_t>(U(data, 123, 1));
  p.rss_iono = static_cast<uint8_t>(U(data, 124, 1));
  return 1;
}

int Sbas_Decode_Igp_Mask(const uint8_t* data, SbasDecodedMsg* out) {
  SbasIgpMaskMsg& m = out->igp;
  m.n_bands = static_cast<uint8_t>(U(data, 1, 4));
  if (m.n_bands > 9) return 0;
  // A zero band count is a valid message: it succeeds here with band and count left at the zeros
  // Sbas_Decode_Record wrote.
  if (m.n_bands == 0) return 1;
  m.band = static_cast<uint8_t>(U(data, 5, 4));
  if (m.band >= 9) return 0;
  m.iodi = static_cast<uint8_t>(U(data, 9, 2));
  m.count = 0;
  for (int k = 0; k < kSbasBandIgps; ++k) {
    if (U(data, 11 + k, 1)) m.igp[m.count++] = static_cast<uint8_t>(k);
  }
  return 1;
}

// Reads one half message at a running cursor. Both layouts take 106 bits: 1 + 103 + 2 for one
// satellite with rates, or 1 + 102 + 3 for two without. On return *pos is the bit after the half,
// so Sbas_Decode_LT_Corr can chain two calls, the second starting at bit 107.
void Sbas_Decode_LT_Half(const uint8_t* data, int* pos, SbasLtHalf* out) {
  int p = *pos;
  *out = SbasLtHalf{};
  out->vel_code = static_cast<uint8_t>(U(data, p, 1));
  p += 1;
  if (out->vel_code == 1) {
    SbasLtSv& s = out->sv[0];
    out->n_sv = 1;
    s.mask_no = static_cast<uint8_t>(U(data, p, 6));
    p += 6;
    s.iode = static_cast<uint8_t>(U(data, p, 8));
    p += 8;
    s.dx = static_cast<float>(S(data, p, 11) * 0.125);
    p += 11;
    s.dy = static_cast<float>(S(data, p, 11) * 0.125);
    p += 11;
    s.dz = static_cast<float>(S(data, p, 11) * 0.125);
    p += 11;
    // Seconds become metres here, the unit of dx: one step of 2^-31 s is about 0.14 m.
    s.daf0 = S(data, p, 11) * kTwoM31 * kSpeedOfLight;
    p += 11;
    s.dxr = static_cast<float>(S(data, p, 8) * kTwoM11);
    p += 8;
    s.dyr = static_cast<float>(S(data, p, 8) * kTwoM11);
    p += 8;
    s.dzr = static_cast<float>(S(data, p, 8) * kTwoM11);
    p += 8;
    s.daf1 = S(data, p, 8) * kTwoM39 * kSpeedOfLight;
    p += 8;
    s.t0 = static_cast<int32_t>(U(data, p, 13) * 16);
    p += 13;
    out->iodp = static_cast<uint8_t>(U(data, p, 2));
    p += 2;
  } else {
    out->n_sv = 2;
    for (int i = 0; i < 2; ++i) {
      SbasLtSv& s = out->sv[i];
      s.mask_no = static_cast<uint8_t>(U(data, p, 6));
      p += 6;
      s.iode = static_cast<uint8_t>(U(data, p, 8));
      p += 8;
      s.dx = static_cast<float>(S(data, p, 9) * 0.125);
      p += 9;
      s.dy = static_cast<float>(S(data, p, 9) * 0.125);
      p += 9;
      s.dz = static_cast<float>(S(data, p, 9) * 0.125);
      p += 9;
      s.daf0 = S(data, p, 10) * kTwoM31 * kSpeedOfLight;
      p += 10;
    }
    out->iodp = static_cast<uint8_t>(U(data, p, 2));
    p += 2;
    // Without this step the cursor would stop after 105 bits and a following half would be read
    // one bit early.
    p += 1;  // spare
  }
  *pos = p;
}

int Sbas_Decode_Mixed(const uint8_t* data, SbasDecodedMsg* out) {
  SbasFastMsg& f = out->fast;
  f.count = 6;
  for (int i = 0; i < 6; ++i) {
    f.prc[i] = static_cast<float>(S(data, 1 + 12 * i, 12) * 0.125);
    f.udrei[i] = static_cast<uint8_t>(U(data, 73 + 4 * i, 4));
  }
  f.iodp = static_cast<uint8_t>(U(data, 97, 2));
  f.block_id = static_cast<uint8_t>(U(data, 99, 2));
  f.iodf = static_cast<uint8_t>(U(data, 101, 2));
  // Bits 103 to 106 are skipped, so this half begins where the second half of Sbas_Decode_LT_Corr
  // does.
  int pos = 107;
  Sbas_Decode_LT_Half(data, &pos, &out->lt[0]);
  out->n_lt = 1;
  return 1;
}

int Sbas_Decode_LT_Corr(const uint8_t* data, SbasDecodedMsg* out) {
  int pos = 1;
  Sbas_Decode_LT_Half(data, &pos, &out->lt[0]);
  Sbas_Decode_LT_Half(data, &pos, &out->lt[1]);
  out->n_lt = 2;
  return 1;
}

int Sbas_Decode_Iono_Delays(const uint8_t* data, SbasDecodedMsg* out) {
  SbasIonoMsg& m = out->iono;
  m.band = static_cast<uint8_t>(U(data, 1, 4));
  m.block_id = static_cast<uint8_t>(U(data, 5, 4));
  if (m.band >= 9 || m.block_id >= 14) return 0;
  for (int j = 0; j < 15; ++j) {
    // Each point takes 13 bits, 9 of delay then 4 of indicator. Code 511 is a marker and not a
    // delay: it sets dnu and leaves the delay at 0. The largest real code is 510, or 63.75.
    const uint32_t code = U(data, 9 + 13 * j, 9);
    m.givei[j] = static_cast<uint8_t>(U(data, 18 + 13 * j, 4));
    m.dnu[j] = code == 511 ? 1 : 0;
    m.delay[j] = code == 511 ? 0.0f : static_cast<float>(code * 0.125);
  }
  m.iodi = static_cast<uint8_t>(U(data, 204, 2));
  return 1;
}

// Clears the whole output, then fills just the part that belongs to the type, so members of other
// types stay zero. The type is set even when the result is 0, which happens for a type without a
// decoder or a field out of range.
int Sbas_Decode_Record(const SbasMsgRecord& msg, int test_flag, SbasDecodedMsg* out) {
  *out = SbasDecodedMsg{};
  out->type = msg.type;
  const uint8_t* d = msg.data;
  switch (msg.type) {
    case 0:
      // The sender is recorded by the store update whatever the flag says.
      if (test_flag == 0) return Sbas_Decode_Fast_Corr(d, out);
      return 1;
    case 1:
      return Sbas_Decode_Prn_Mask(d, out);
    case 2:
    case 3:
    case 4:
    case 5:
      return Sbas_Decode_Fast_Corr(d, out);
    case 6:
      return Sbas_Decode_Integrity(d, out);
    case 7:
      return Sbas_Decode_Degr_Factors(d, out);
    case 9:
      return Sbas_Decode_Geo_Nav(d, out);
    case 10:
      return Sbas_Decode_Degr_Params(d, out);
    case 18:
      return Sbas_Decode_Igp_Mask(d, out);
    case 24:
      return Sbas_Decode_Mixed(d, out);
    case 25:
      return Sbas_Decode_LT_Corr(d, out);
    case 26:
      return Sbas_Decode_Iono_Delays(d, out);
    default:
      return 0;
  }
}
