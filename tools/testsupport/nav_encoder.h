// IS-GPS-200 L1 C/A navigation-message encoder: subframes 1-3 from an
// ephemeris, almanac pages, the ionosphere/UTC page and the health pages, with
// TLM, HOW and parity. It is the inverse of the engine's subframe decoders.
#pragma once
#include <cstdint>

#include "engine/base/nav_records.h"

struct RinexNavEph;
struct RinexNavHeader;

// Ephemeris in engineering units (angles in radians, as in RINEX).
struct NavEncEph {
  int sv = 1;
  int week = 0;  // full or 10-bit; sent modulo 1024
  int l2_codes = 1;
  int ura_index = 0;
  int health = 0;  // 6 bits
  int iodc = 0;    // 10 bits
  int l2p_flag = 0;
  double tgd = 0;
  int toc = 0;  // s
  double af0 = 0, af1 = 0, af2 = 0;
  int iode = 0;
  double crs = 0, delta_n = 0, m0 = 0, cuc = 0, e = 0, cus = 0, sqrt_a = 0;
  int toe = 0;  // s
  int fit_flag = 0;
  int aodo = 0;
  double cic = 0, omega0 = 0, cis = 0, i0 = 0, crc = 0, omega = 0, omega_dot = 0, idot = 0;
};

struct NavEncAlm {
  int sv = 1;
  double e = 0;
  int toa = 0;           // s
  double delta_i = 0;    // rad, relative to 0.3 semicircles
  double omega_dot = 0;  // rad/s
  int health = 0;        // 8 bits
  double sqrt_a = 0, omega0 = 0, omega = 0, m0 = 0;
  double af0 = 0, af1 = 0;
};

// Raw counts of page 18.
struct NavEncIonoUtc {
  int alpha[4] = {0, 0, 0, 0};
  int beta[4] = {0, 0, 0, 0};
  int32_t a1 = 0, a0 = 0;
  int tot = 0, wnt = 0, dt_ls = 0, wn_lsf = 0, dn = 0, dt_lsf = 0;
};

// One subframe as transmitted: ten 30-bit words (bits 29-0), parity included,
// data bits inverted where the previous word's D30 is 1. D29/D30 of word 10
// are 0, so subframes chain.
struct NavEncSubframe {
  uint32_t words[10];
};

// Whether every value of a RINEX record fits its broadcast field (counts within the field's
// width, whole numbers where the message has them); false with the first field that does not.
// The encoder needs this of its input: a value beyond its field would not survive the cast.
bool NavEnc_Rinex_Fits(const RinexNavEph& r, const char** field);
// Whether the header's ionosphere, UTC and leap-second values fit the fields of page 18 (the ones
// the header holds); false with the first label that does not ("ION ALPHA", "ION BETA",
// "DELTA-UTC", "LEAP SECONDS").
bool NavEnc_Header_Fits(const RinexNavHeader& h, const char** field);
// UTC counts of page 18 from a RINEX header (A0, A1, tot, WNt; the header's leap seconds for
// both delta tLS and delta tLSF, WNLSF = WNt, DN 1); false, out untouched, when A0 or A1 does
// not fit its field.
bool NavEnc_Utc_From_Header(const RinexNavHeader& h, NavEncIonoUtc* out);

// Engineering ephemeris from a RINEX record (URA index from the accuracy in metres).
void NavEnc_From_Rinex(const RinexNavEph& r, NavEncEph* out);
int NavEnc_Ura_Index(double accuracy_m);

// Subframes 1-3; how_tow is the HOW time count (x 6 s) of subframe 1, the next two follow by 1.
void NavEnc_Ephemeris(const NavEncEph& eph, uint32_t how_tow, NavEncSubframe out[3]);
// Almanac page: in subframe 5 for SVs 1-24, subframe 4 otherwise.
void NavEnc_Almanac_Page(const NavEncAlm& alm, uint32_t how_tow, NavEncSubframe* out);
// Subframe 4 page 18.
void NavEnc_Iono_Utc_Page(const NavEncIonoUtc& p, uint32_t how_tow, NavEncSubframe* out);
// Subframe 5 page 25 (SV ID 51): toa count (x 4096 s), WNa, 6-bit health of SVs 1-24.
void NavEnc_Health_1_24_Page(int toa_count, int wna, const uint8_t health6[24], uint32_t how_tow, NavEncSubframe* out);
// Subframe 4 page 25 (SV ID 63): 6-bit health of SVs 25-32.
void NavEnc_Health_25_32_Page(const uint8_t health6[8], uint32_t how_tow, NavEncSubframe* out);

// Ten 24-bit data words to a transmitted subframe (word 2 and 10 get their parity-fix bits).
void NavEnc_Finish_Subframe(const uint32_t data24[10], NavEncSubframe* out);
// Transmitted subframe back to data words, checking parity; returns the number of failed words.
int NavEnc_Decode_Subframe(const NavEncSubframe& in, SubframeWords* out);
// The 300 bits in transmission order (0 or 1 each).
void NavEnc_Subframe_Bits(const NavEncSubframe& in, uint8_t bits[300]);
// Raw ephemeris record from the three subframes' data words.
void NavEnc_To_Raw_Eph(const SubframeWords sf[3], RawEphRecord* rec);
// The raw record an engine keeps of a RINEX record, as the SV would send it (subframes 1-3 with
// this HOW count, parity checked on the way back); false when a subframe fails its parity.
bool NavEnc_Raw_Eph_From_Rinex(const RinexNavEph& r, uint32_t how_count, RawEphRecord* rec);
