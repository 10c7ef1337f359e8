/*
 * Turns ephemeris, almanac, ionosphere/UTC and health values into parity-coded GPS subframes, and
 * back into data words. A RINEX record is range-checked by NavEnc_Rinex_Fits, copied by
 * NavEnc_From_Rinex and packed by NavEnc_Ephemeris. The page builders likewise fill ten 24-bit
 * words, whose bit 23 is sent first, and end in NavEnc_Finish_Subframe, which adds parity.
 * NavEnc_Raw_Eph_From_Rinex runs the ephemeris path from record to raw words, but leaves the range
 * check to its caller.
 */
#include "tools/testsupport/nav_encoder.h"

#include <cmath>

#include "engine/navmsg/word_parity.h"
#include "tools/testsupport/rinex_nav.h"

namespace {

// The value of pi that the GPS interface specification prescribes for converting between radians
// and semicircles.
constexpr double kPi = 3.1415926535898;

// Count of value / 2^pow2, rounded, as an n-bit two's-complement field.
uint32_t Q(double value, int pow2, int bits) {
  // With pow2 -5 and 16 bits, -5.0 becomes the count -160 and the field 0xFF60. The cast goes
  // through int64_t because an unsigned 32-bit count overflows int32_t and a negative double has
  // no defined cast to unsigned.
  const double c = std::nearbyint(std::ldexp(value, -pow2));
  const int64_t v = static_cast<int64_t>(c);
  // A shift by 32 would be undefined, hence the separate full mask. An angle past pi wraps here:
  // 1.5 semicircles at 2^-31 gives 0xC0000000, which reads back as -0.5.
  return static_cast<uint32_t>(v) & (bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1u));
}
uint32_t QSemi(double rad, int pow2, int bits) { return Q(rad / kPi, pow2, bits); }
// Keeps the low bits, so week 2300 in 10 bits is sent as 252 and -1 in 8 bits as 255. bits must
// stay below 32.
uint32_t M(int value, int bits) { return static_cast<uint32_t>(value) & ((1u << bits) - 1u); }

void Header(uint32_t how_tow, int subframe_id, uint32_t d[10]) {
  // 0x8B is the TLM preamble in the top eight bits; the rest of the word is sent as zero.
  d[0] = (0x8Bu << 16);
  // The 17-bit time count fills bits 23-7 and the subframe ID bits 4-2. Bits 1-0 stay free for
  // NavEnc_Finish_Subframe to solve.
  d[1] = (M(static_cast<int>(how_tow), 17) << 7) | (M(subframe_id, 3) << 2);
}

// One value against its field: count = value / 2^pow2 (semicircles first for angles).
struct FieldRange {
  const char* name;
  double value;
  int pow2;
  bool semicircles;
  int bits;
  bool is_signed;
};

// Rounds as Q does, so check and encoder agree at the edges. A signed 8-bit field takes counts
// -128 to 127: 127.4 rounds to 127 and fits, 127.5 rounds to 128 and does not. NaN and infinity
// fail before the count is formed.
bool Fits(const FieldRange& f) {
  const double v = f.semicircles ? f.value / kPi : f.value;
  if (!std::isfinite(v)) return false;
  const double count = std::nearbyint(std::ldexp(v, -f.pow2));
  const double span = std::ldexp(1.0, f.bits);
  return f.is_signed ? count >= -span / 2 && count < span / 2 : count >= 0 && count < span;
}

// NaN fails both comparisons, so it is never taken for a whole number.
bool Whole(double v, double lo, double hi) { return v >= lo && v <= hi && v == std::floor(v); }

}  // namespace

// Checks the scaled fields first and the whole numbers after them, reporting the first misfit. The
// 40-bit entries let wrapping angles reach 256 semicircles either way, far inside what Q's int64_t
// can hold. On success *field becomes null; field itself may be null.
bool NavEnc_Rinex_Fits(const RinexNavEph& r, const char** field) {
  // Angles that wrap (M0, Omega0, omega) are taken modulo 2 pi by the field itself: only a
  // bound that keeps the count's cast defined is asked of them.
  const FieldRange ranges[] = {
      {"TGD", r.tgd, -31, false, 8, true},         {"af0", r.af0, -31, false, 22, true},
      {"af1", r.af1, -43, false, 16, true},        {"af2", r.af2, -55, false, 8, true},
      {"Crs", r.crs, -5, false, 16, true},         {"delta n", r.delta_n, -43, true, 16, true},
      {"M0", r.m0, -31, true, 40, true},           {"Cuc", r.cuc, -29, false, 16, true},
      {"e", r.e, -33, false, 32, false},           {"Cus", r.cus, -29, false, 16, true},
      {"sqrt A", r.sqrt_a, -19, false, 32, false}, {"Cic", r.cic, -29, false, 16, true},
      {"Omega0", r.omega0, -31, true, 40, true},   {"Cis", r.cis, -29, false, 16, true},
      {"i0", r.i0, -31, true, 32, true},           {"Crc", r.crc, -5, false, 16, true},
      {"omega", r.omega, -31, true, 40, true},     {"Omega dot", r.omega_dot, -43, true, 24, true},
      {"IDOT", r.idot, -43, true, 14, true},
  };
  const char* bad = nullptr;
  for (const FieldRange& f : ranges) {
    if (!Fits(f)) {
      bad = f.name;
      break;
    }
  }
  if (bad == nullptr) {
    // The limit 604784 for toe and toc is the week's 604800 s less one 16 s unit, which gives the
    // highest count, 37799.
    if (!Whole(r.week, 0, 65535))
      bad = "week";
    else if (!Whole(r.iode, 0, 255))
      bad = "IODE";
    else if (!Whole(r.iodc, 0, 1023))
      bad = "IODC";
    else if (!Whole(r.health, 0, 63))
      bad = "health";
    else if (!Whole(r.l2_codes, 0, 3))
      bad = "L2 codes";
    else if (!Whole(r.l2p_flag, 0, 1))
      bad = "L2 P flag";
    else if (!(r.toe >= 0 && r.toe <= 604784))
      bad = "toe";
    else if (!(r.toc_sow >= 0 && r.toc_sow <= 604784))
      bad = "toc";
  }
  if (field != nullptr) *field = bad;
  return bad == nullptr;
}

bool NavEnc_Header_Fits(const RinexNavHeader& h, const char** field) {
  const char* bad = nullptr;
  if (h.has_iono) {
    // Each coefficient has its own scale, so the exponent is looked up by index.
    static constexpr int kAlphaPow2[4] = {-30, -27, -24, -24};
    static constexpr int kBetaPow2[4] = {11, 14, 16, 16};
    for (int i = 0; i < 4 && bad == nullptr; ++i) {
      if (!Fits({"ION ALPHA", h.alpha[i], kAlphaPow2[i], false, 8, true})) bad = "ION ALPHA";
      // Alpha and beta are tested together for each index. When both fail, the alpha label stands;
      // a bad beta[0] is reported before alpha[1] is looked at.
      if (!Fits({"ION BETA", h.beta[i], kBetaPow2[i], false, 8, true})) bad = bad != nullptr ? bad : "ION BETA";
    }
  }
  // tot is sent in units of 4096 s within the week.
  if (bad == nullptr && h.has_utc &&
      (!Fits({"A0", h.a0, -30, false, 32, true}) || !Fits({"A1", h.a1, -50, false, 24, true}) ||
       !(h.tot >= 0 && h.tot <= 602112 && h.tot % 4096 == 0) || !(h.wnt >= 0))) {
    // 602112 is 147 x 4096, the last whole unit before the week ends at 604800 s, so the count
    // fits 8 bits.
    bad = "DELTA-UTC";
  }
  if (bad == nullptr && h.has_leap && !(h.leap_seconds >= -128 && h.leap_seconds <= 127)) bad = "LEAP SECONDS";
  if (field != nullptr) *field = bad;
  return bad == nullptr;
}

// Both range tests come before the first write, which is what leaves p untouched on failure. The
// has_utc and has_leap flags are not consulted, and alpha and beta keep what p already held.
bool NavEnc_Utc_From_Header(const RinexNavHeader& h, NavEncIonoUtc* p) {
  const FieldRange a0{"A0", h.a0, -30, false, 32, true}, a1{"A1", h.a1, -50, false, 24, true};
  if (!Fits(a0) || !Fits(a1)) return false;
  p->a0 = static_cast<int32_t>(std::round(h.a0 / 0x1p-30));
  p->a1 = static_cast<int32_t>(std::round(h.a1 / 0x1p-50));
  p->tot = h.tot / 4096;
  p->wnt = h.wnt % 256;
  // Equal values before and after the event tell a receiver that no leap second is pending.
  p->dt_ls = p->dt_lsf = h.leap_seconds;
  p->wn_lsf = p->wnt;
  p->dn = 1;
  return true;
}

// Takes the first bound that is not below the accuracy: 2.4 m gives 0, 3.0 m gives 1. Anything
// above 6144 m, and NaN, falls through to 15.
int NavEnc_Ura_Index(double accuracy_m) {
  static constexpr double kBounds[15] = {2.4,  3.4,   4.85,  6.85,  9.65,   13.65,  24.0,  48.0,
                                         96.0, 192.0, 384.0, 768.0, 1536.0, 3072.0, 6144.0};
  for (int i = 0; i < 15; ++i) {
    if (accuracy_m <= kBounds[i]) return i;
  }
  return 15;
}

// The casts rely on values that passed NavEnc_Rinex_Fits. Angles stay in radians until they are
// packed, and aodo is not set here, so it keeps the value o came with.
void NavEnc_From_Rinex(const RinexNavEph& r, NavEncEph* o) {
  o->sv = r.prn;
  o->week = static_cast<int>(r.week);
  o->l2_codes = static_cast<int>(r.l2_codes);
  o->ura_index = NavEnc_Ura_Index(r.sv_accuracy);
  o->health = static_cast<int>(r.health);
  o->iodc = static_cast<int>(r.iodc);
  o->l2p_flag = static_cast<int>(r.l2p_flag);
  o->tgd = r.tgd;
  o->toc = static_cast<int>(std::lround(r.toc_sow));
  o->af0 = r.af0;
  o->af1 = r.af1;
  o->af2 = r.af2;
  o->iode = static_cast<int>(r.iode);
  o->crs = r.crs;
  o->delta_n = r.delta_n;
  o->m0 = r.m0;
  o->cuc = r.cuc;
  o->e = r.e;
  o->cus = r.cus;
  o->sqrt_a = r.sqrt_a;
  o->toe = static_cast<int>(std::lround(r.toe));
  // The flag says that the curve fit is longer than 4 hours: 4 gives 0, 6 gives 1.
  o->fit_flag = r.fit_interval > 4.0 ? 1 : 0;
  o->cic = r.cic;
  o->omega0 = r.omega0;
  o->cis = r.cis;
  o->i0 = r.i0;
  o->crc = r.crc;
  o->omega = r.omega;
  o->omega_dot = r.omega_dot;
  o->idot = r.idot;
}

void NavEnc_Finish_Subframe(const uint32_t data24[10], NavEncSubframe* out) {
  // Parity of a word depends on the last two bits of the word before it. Starting from zeros is
  // right because word 10 of the preceding subframe is made to end in 0, 0.
  uint32_t d29 = 0, d30 = 0;
  for (int i = 0; i < 10; ++i) {
    uint32_t data = data24[i] & 0xFFFFFFu;
    if (i == 1 || i == 9) {
      // Choose bits 23-24 so that D29 and D30 of this word come out 0.
      for (uint32_t t = 0; t < 4; ++t) {
        // Overwrites the two lowest data bits, so the builders must put nothing in them in words 2
        // and 10.
        const uint32_t cand = (data & ~3u) | t;
        if ((Nav_Calc_Parity(d29, d30, cand) & 3u) == 0) {
          data = cand;
          break;
        }
      }
    }
    out->words[i] = Nav_Encode_Word(d29, d30, data);
    d29 = (out->words[i] >> 1) & 1u;
    d30 = out->words[i] & 1u;
  }
}

// Chains on the bits as received, so a wrong D29 or D30 can fail its own word and the following
// one as well.
int NavEnc_Decode_Subframe(const NavEncSubframe& in, SubframeWords* out) {
  uint32_t d29 = 0, d30 = 0;
  int failed = 0;
  for (int i = 0; i < 10; ++i) {
    if (!Nav_Check_Word(d29, d30, in.words[i], &out->words[i])) ++failed;
    d29 = (in.words[i] >> 1) & 1u;
    d30 = in.words[i] & 1u;
  }
  return failed;
}

void NavEnc_Subframe_Bits(const NavEncSubframe& in, uint8_t bits[300]) {
  for (int w = 0; w < 10; ++w) {
    // Bit 29 of a word goes first: bit 0 of the second word lands at index 59.
    for (int b = 0; b < 30; ++b) bits[w * 30 + b] = static_cast<uint8_t>((in.words[w] >> (29 - b)) & 1u);
  }
}

void NavEnc_To_Raw_Eph(const SubframeWords sf[3], RawEphRecord* rec) {
  for (int s = 0; s < 3; ++s) {
    // Skips TLM and HOW, leaving eight words per subframe; word 3 of subframe 2 lands at index 8.
    // sf must hold subframes 1, 2 and 3 in that order.
    for (int w = 0; w < 8; ++w) rec->eph.words[s * 8 + w] = sf[s].words[w + 2] & 0xFFFFFFu;
  }
}

void NavEnc_Ephemeris(const NavEncEph& e, uint32_t how_tow, NavEncSubframe out[3]) {
  uint32_t d[10];
  // Subframe 1.
  Header(how_tow, 1, d);
  // The 10-bit IODC is split: its top two bits end this word and the low eight open d[7]. For
  // 0x2A5 that is 2 here and 0xA5 there.
  d[2] = (M(e.week, 10) << 14) | (M(e.l2_codes, 2) << 12) | (M(e.ura_index, 4) << 8) | (M(e.health, 6) << 2) |
         M(e.iodc >> 8, 2);
  d[3] = M(e.l2p_flag, 1) << 23;
  d[4] = 0;
  d[5] = 0;
  d[6] = Q(e.tgd, -31, 8);
  // toc and toe travel in units of 16 s, so 7200 s is sent as 450.
  d[7] = (M(e.iodc, 8) << 16) | M(e.toc / 16, 16);
  d[8] = (Q(e.af2, -55, 8) << 16) | Q(e.af1, -43, 16);
  d[9] = Q(e.af0, -31, 22) << 2;
  NavEnc_Finish_Subframe(d, &out[0]);

  // Subframe 2.
  Header(how_tow + 1, 2, d);
  // The 32-bit values do not fit one word. Their top 8 bits follow a 16-bit field and the other 24
  // fill the next word.
  const uint32_t m0 = QSemi(e.m0, -31, 32);
  const uint32_t ecc = Q(e.e, -33, 32);
  const uint32_t sqa = Q(e.sqrt_a, -19, 32);
  d[2] = (M(e.iode, 8) << 16) | Q(e.crs, -5, 16);
  d[3] = (QSemi(e.delta_n, -43, 16) << 8) | (m0 >> 24);
  d[4] = m0 & 0xFFFFFFu;
  d[5] = (Q(e.cuc, -29, 16) << 8) | (ecc >> 24);
  d[6] = ecc & 0xFFFFFFu;
  d[7] = (Q(e.cus, -29, 16) << 8) | (sqa >> 24);
  d[8] = sqa & 0xFFFFFFu;
  d[9] = (M(e.toe / 16, 16) << 8) | (M(e.fit_flag, 1) << 7) | (M(e.aodo, 5) << 2);
  NavEnc_Finish_Subframe(d, &out[1]);

  // Subframe 3.
  Header(how_tow + 2, 3, d);
  const uint32_t om0 = QSemi(e.omega0, -31, 32);
  const uint32_t inc = QSemi(e.i0, -31, 32);
  const uint32_t w = QSemi(e.omega, -31, 32);
  d[2] = (Q(e.cic, -29, 16) << 8) | (om0 >> 24);
  d[3] = om0 & 0xFFFFFFu;
  d[4] = (Q(e.cis, -29, 16) << 8) | (inc >> 24);
  d[5] = inc & 0xFFFFFFu;
  d[6] = (Q(e.crc, -5, 16) << 8) | (w >> 24);
  d[7] = w & 0xFFFFFFu;
  d[8] = QSemi(e.omega_dot, -43, 24);
  // IODE is sent in subframes 2 and 3 alike, so a receiver can tell that both belong to the same
  // set.
  d[9] = (M(e.iode, 8) << 16) | (QSemi(e.idot, -43, 14) << 2);
  NavEnc_Finish_Subframe(d, &out[2]);
}

void NavEnc_Almanac_Page(const NavEncAlm& a, uint32_t how_tow, NavEncSubframe* out) {
  uint32_t d[10];
  Header(how_tow, a.sv <= 24 ? 5 : 4, d);
  const uint32_t af0 = Q(a.af0, -20, 11);
  // Bit 22 sets the two-bit data ID to binary 01; the SV number follows in six bits.
  d[2] = (1u << 22) | (M(a.sv, 6) << 16) | Q(a.e, -21, 16);
  d[3] = (M(a.toa / 4096, 8) << 16) | QSemi(a.delta_i, -19, 16);
  d[4] = (QSemi(a.omega_dot, -38, 16) << 8) | M(a.health, 8);
  d[5] = Q(a.sqrt_a, -11, 24);
  d[6] = QSemi(a.omega0, -23, 24);
  d[7] = QSemi(a.omega, -23, 24);
  d[8] = QSemi(a.m0, -23, 24);
  // The 11-bit af0 lies on both sides of af1: a count of 0x2A5 is sent as 0x54 above it and 5
  // below.
  d[9] = ((af0 >> 3) << 16) | (Q(a.af1, -38, 11) << 5) | ((af0 & 7u) << 2);
  NavEnc_Finish_Subframe(d, out);
}

void NavEnc_Iono_Utc_Page(const NavEncIonoUtc& p, uint32_t how_tow, NavEncSubframe* out) {
  uint32_t d[10];
  Header(how_tow, 4, d);
  d[2] = (1u << 22) | (56u << 16) | (M(p.alpha[0], 8) << 8) | M(p.alpha[1], 8);
  d[3] = (M(p.alpha[2], 8) << 16) | (M(p.alpha[3], 8) << 8) | M(p.beta[0], 8);
  d[4] = (M(p.beta[1], 8) << 16) | (M(p.beta[2], 8) << 8) | M(p.beta[3], 8);
  d[5] = M(p.a1, 24);
  // a0 is split the other way from the ephemeris values: 24 high bits here, the low 8 at the head
  // of the next word.
  d[6] = (static_cast<uint32_t>(p.a0) >> 8) & 0xFFFFFFu;
  d[7] = ((static_cast<uint32_t>(p.a0) & 0xFFu) << 16) | (M(p.tot, 8) << 8) | M(p.wnt, 8);
  d[8] = (M(p.dt_ls, 8) << 16) | (M(p.wn_lsf, 8) << 8) | M(p.dn, 8);
  d[9] = M(p.dt_lsf, 8) << 16;
  NavEnc_Finish_Subframe(d, out);
}

void NavEnc_Health_1_24_Page(int toa_count, int wna, const uint8_t health6[24], uint32_t how_tow, NavEncSubframe* out) {
  uint32_t d[10];
  Header(how_tow, 5, d);
  d[2] = (1u << 22) | (51u << 16) | (M(toa_count, 8) << 8) | M(wna, 8);
  for (int w = 0; w < 6; ++w) {
    d[3 + w] = 0;
    // Four 6-bit values per word, lowest SV highest: SV 6 is index 5 and lands in d[4] at shift
    // 12.
    for (int k = 0; k < 4; ++k) d[3 + w] |= M(health6[w * 4 + k], 6) << (18 - 6 * k);
  }
  d[9] = 0;
  NavEnc_Finish_Subframe(d, out);
}

void NavEnc_Health_25_32_Page(const uint8_t health6[8], uint32_t how_tow, NavEncSubframe* out) {
  uint32_t d[10];
  Header(how_tow, 4, d);
  d[2] = (1u << 22) | (63u << 16);
  d[3] = d[4] = d[5] = d[6] = 0;
  // SV 25 sits alone in the low six bits, SVs 26-29 fill d[8], and SVs 30-32 take the top of d[9],
  // whose low six bits stay zero.
  d[7] = M(health6[0], 6);
  d[8] = 0;
  for (int k = 0; k < 4; ++k) d[8] |= M(health6[1 + k], 6) << (18 - 6 * k);
  d[9] = 0;
  for (int k = 0; k < 3; ++k) d[9] |= M(health6[5 + k], 6) << (18 - 6 * k);
  NavEnc_Finish_Subframe(d, out);
}

// rec is written only after all three subframes have passed parity, so a false return leaves it as
// it was.
bool NavEnc_Raw_Eph_From_Rinex(const RinexNavEph& r, uint32_t how_count, RawEphRecord* rec) {
  NavEncEph in;
  NavEnc_From_Rinex(r, &in);
  NavEncSubframe sub[3];
  NavEnc_Ephemeris(in, how_count, sub);
  SubframeWords sf[3];
  for (int k = 0; k < 3; ++k)
    if (NavEnc_Decode_Subframe(sub[k], &sf[k]) != 0) return false;
  *rec = RawEphRecord{};
  NavEnc_To_Raw_Eph(sf, rec);
  return true;
}
