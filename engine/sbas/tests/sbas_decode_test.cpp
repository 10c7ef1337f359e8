// SBAS message decoding: bit access, field scaling, real MSAS messages decoded
// against fields worked out by hand from their bits, and malformed messages.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "engine/sbas/sbas_crc.h"
#include "engine/sbas/sbas_msg.h"
#include "engine/sbas/sbas_tables.h"
#include "engine/sbas/tests/sbas_test_util.h"

namespace {

SbasDecodedMsg Decode(const SbasMsgRecord& r, int test_flag = 1, int* result = nullptr) {
  SbasDecodedMsg m;
  const int ok = Sbas_Decode_Record(r, test_flag, &m);
  if (result) *result = ok;
  return m;
}

// Writes `value` into `width` bits at data bit `first` (1-based).
void Put(uint8_t* d, int first, int width, uint32_t value) {
  for (int i = 0; i < width; ++i) {
    const int bit = first - 1 + i;
    const uint32_t b = (value >> (width - 1 - i)) & 1u;
    d[bit >> 3] = static_cast<uint8_t>((d[bit >> 3] & ~(0x80u >> (bit & 7))) | (b << (7 - (bit & 7))));
  }
}

TEST(SbasBits, GetBitsReadsFromTheFirstDataBit) {
  uint8_t d[kSbasDataBytes] = {0xA5, 0x3C};
  EXPECT_EQ(Sbas_Get_Bits(1, 8, d), 0xA5u);
  EXPECT_EQ(Sbas_Get_Bits(8, 1, d), 1u);
  EXPECT_EQ(Sbas_Get_Bits(5, 8, d), 0x53u);
  EXPECT_EQ(Sbas_Get_Bits(1, 16, d), 0xA53Cu);
  // Out of the 27 bytes, or a width beyond 32: read as 0, never past the buffer.
  std::memset(d, 0xFF, sizeof d);
  EXPECT_EQ(Sbas_Get_Bits(216, 1, d), 1u);
  EXPECT_EQ(Sbas_Get_Bits(216, 2, d), 0u);
  EXPECT_EQ(Sbas_Get_Bits(0, 4, d), 0u);
  EXPECT_EQ(Sbas_Get_Bits(1, 33, d), 0u);
}

TEST(SbasBits, SignExtension) {
  struct Case {
    uint32_t v;
    int n;
    int32_t want;
  };
  const Case cases[] = {{0x800, 12, -2048},           {0x7FF, 12, 2047},    {0x1, 1, -1},
                        {0x20000000, 30, -536870912}, {0xFFFFFFFF, 32, -1}, {0xFF0, 4, 0}};
  for (const auto& c : cases) EXPECT_EQ(Util_Sign_Extend(c.v, c.n), c.want) << c.v << "/" << c.n;
}

TEST(SbasDecode, FieldScalingEdges) {
  SbasMsgRecord r{};
  r.valid = 1;
  r.type = 2;
  Put(r.data, 5, 12, 0x800);
  Put(r.data, 17, 12, 0x7FF);
  SbasDecodedMsg m = Decode(r);
  EXPECT_FLOAT_EQ(m.fast.prc[0], -256.0f);
  EXPECT_FLOAT_EQ(m.fast.prc[1], 255.875f);

  SbasMsgRecord g{};
  g.type = 9;
  Put(g.data, 26, 30, 1u << 29);
  m = Decode(g);
  EXPECT_DOUBLE_EQ(m.geo.x, -0.08 * std::ldexp(1.0, 29));

  SbasMsgRecord io{};
  io.type = 26;
  Put(io.data, 9, 9, 511);
  Put(io.data, 18, 4, 3);
  Put(io.data, 22, 9, 80);
  m = Decode(io);
  EXPECT_FLOAT_EQ(m.iono.delay[0], 0.0f);
  EXPECT_EQ(m.iono.givei[0], 3);
  EXPECT_EQ(m.iono.dnu[0], 1);
  EXPECT_FLOAT_EQ(m.iono.delay[1], 10.0f);
  EXPECT_EQ(m.iono.dnu[1], 0);
}

// 1481 107986 137 1: 53 | 07 = 000001 11 -> type 1, data bits 1-2 set; FF FF FF
// -> bits 3-26; FC -> bits 27-32. Message byte 17 = 02 sets message bit 142 =
// data bit 129, byte 18 = 02 data bit 137; the final 80 is data bit 211, so the
// IODP (bits 211-212) is binary 10 = 2. Mask: PRN 1-32, 129, 137.
TEST(SbasDecodeReal, PrnMask) {
  int ok = 0;
  const SbasDecodedMsg m = Decode(
      Record_From_Line("1481 107986 137  1 : 5307FFFFFFFC0000000000000000000000020200000000000000000080"), 1, &ok);
  ASSERT_EQ(ok, 1);
  EXPECT_EQ(m.mask.iodp, 2);
  ASSERT_EQ(m.mask.count, 34);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(m.mask.prn[i], i + 1);
  EXPECT_EQ(m.mask.prn[32], 129);
  EXPECT_EQ(m.mask.prn[33], 137);
  EXPECT_EQ(m.mask.map[129], 32);
  EXPECT_EQ(m.mask.map[33], kSbasNone);
  EXPECT_EQ(m.mask.map[0], kSbasNone);
}

// 1481 107971 129 2: 0A = 000010 10 -> type 2, IODF 2; 9F = 10 011111 -> IODP 2
// and the first 6 bits of PRC 1 (011111 111111 = 0x7FF -> 255.875, the filler of
// an unmonitored SV). PRC 5 (message bits 66-77: C0 low 6 bits, 09 high 6 bits)
// = 000000 000010 = 2 -> 0.25 m. UDREI 1 (message bits 174-177) = 1111 = 15,
// UDREI 5 (message bits 190-193: B9 low 2 bits 01, FB high 2 bits 11) = 7.
TEST(SbasDecodeReal, FastCorrections) {
  const SbasDecodedMsg m =
      Decode(Record_From_Line("1481 107971 129  2 : 530A9FFDFFDFFDFFC009FFDFFDFFFFF9FFDFFC001FFFFBB9FBB9BB9B80"));
  EXPECT_EQ(m.fast.iodf, 2);
  EXPECT_EQ(m.fast.iodp, 2);
  const float prc[13] = {255.875f, 255.875f, 255.875f, 255.875f, 0.25f, 255.875f, 255.875f,
                         255.875f, -0.25f,   255.875f, 255.875f, 0.0f,  255.875f};
  const uint8_t udrei[13] = {15, 14, 14, 14, 7, 14, 14, 14, 6, 14, 14, 6, 14};
  for (int i = 0; i < 13; ++i) {
    EXPECT_FLOAT_EQ(m.fast.prc[i], prc[i]) << i;
    EXPECT_EQ(m.fast.udrei[i], udrei[i]) << i;
  }
}

// 1481 108024 137 9: 26 = 001001 10 -> type 9; IODN = 10 + CC's 110011 = 179;
// t0 = CC's 00 + A8 + 8D's 100 = 1348 x 16 s = 21568 s; URA = 8D's 0110 = 6.
TEST(SbasDecodeReal, GeoNavigation) {
  const SbasDecodedMsg m =
      Decode(Record_From_Line("1481 108024 137  9 : C626CCA88D3219858A4019DD9FFF4CDFBEF7F393FE1B00809003F78280"));
  EXPECT_EQ(m.geo.iodn, 179);
  EXPECT_EQ(m.geo.t0, 21568);
  EXPECT_EQ(m.geo.ura, 6);
  EXPECT_NEAR(m.geo.x, -34544339.12, 1e-6);
  EXPECT_NEAR(m.geo.y, 24163428.8, 1e-6);
  EXPECT_NEAR(m.geo.z, -1146.8, 1e-6);
  EXPECT_FLOAT_EQ(m.geo.vx, -1.30125f);
  EXPECT_FLOAT_EQ(m.geo.vy, -0.4975f);
  EXPECT_FLOAT_EQ(m.geo.vz, -1.94f);
  EXPECT_FLOAT_EQ(m.geo.ax, 2.5e-5f);
  EXPECT_FLOAT_EQ(m.geo.ay, 1.125e-4f);
  EXPECT_FLOAT_EQ(m.geo.az, 0.0f);
  EXPECT_DOUBLE_EQ(m.geo.af0, -34 * std::ldexp(1.0, -31));
  EXPECT_DOUBLE_EQ(m.geo.af1, 10 * std::ldexp(1.0, -40));
}

TEST(SbasDecodeReal, DegradationParameters) {
  const SbasDecodedMsg m =
      Decode(Record_From_Line("1481 107994 129 10 : C628360984C80130644DC53800C724B000000000000000000000000000"));
  // Raw counts 54 38 76 256 152 100 311 83 256 6 228 300 0 0 0.
  EXPECT_FLOAT_EQ(m.params.brrc, 0.108f);
  EXPECT_FLOAT_EQ(m.params.cltc_lsb, 0.076f);
  EXPECT_FLOAT_EQ(m.params.cltc_v1, 0.0038f);
  EXPECT_EQ(m.params.iltc_v1, 256);
  EXPECT_FLOAT_EQ(m.params.cltc_v0, 0.304f);
  EXPECT_EQ(m.params.iltc_v0, 100);
  EXPECT_FLOAT_EQ(m.params.cgeo_lsb, 0.1555f);
  EXPECT_FLOAT_EQ(m.params.cgeo_v, 0.00415f);
  EXPECT_EQ(m.params.igeo, 256);
  EXPECT_FLOAT_EQ(m.params.cer, 3.0f);
  EXPECT_FLOAT_EQ(m.params.ciono_step, 0.228f);
  EXPECT_EQ(m.params.iiono, 300);
  EXPECT_FLOAT_EQ(m.params.ciono_ramp, 0.0f);
  EXPECT_EQ(m.params.rss_udre, 0);
  EXPECT_EQ(m.params.rss_iono, 0);
}

TEST(SbasDecodeReal, DegradationFactorsAndIgpMask) {
  SbasDecodedMsg m =
      Decode(Record_From_Line("1481 108018 129  7 : C61C63FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC000000000000000000"));
  EXPECT_EQ(m.degr.t_lat, 1);
  EXPECT_EQ(m.degr.iodp, 2);
  for (int i = 0; i < 34; ++i) EXPECT_EQ(m.degr.ai[i], 15) << i;
  for (int i = 34; i < 51; ++i) EXPECT_EQ(m.degr.ai[i], 0) << i;

  m = Decode(Record_From_Line("1481 107993 137 18 : 9A48DF0000000000FC0000FFC0007FF0003FFC001FFC0007FF8003FF80"));
  EXPECT_EQ(m.igp.n_bands, 3);
  EXPECT_EQ(m.igp.band, 7);
  EXPECT_EQ(m.igp.iodi, 3);
  ASSERT_EQ(m.igp.count, 73);
  EXPECT_EQ(m.igp.igp[0], 40);
  EXPECT_EQ(m.igp.igp[5], 45);
  EXPECT_EQ(m.igp.igp[6], 64);
  EXPECT_EQ(m.igp.igp[72], 200);
}

// 1481 107975 137 25: two velocity-code-1 halves: mask number 2 (PRN 2), IODE 22,
// dx -1.25 dy 3.25 dz -2.125 m, daf0 -5 x 2^-31 s, rates 0, -1, +1 x 2^-11 m/s,
// daf1 -1 x 2^-39 s/s, t0 21600 s, IODP 2; then mask number 17, IODE 47.
TEST(SbasDecodeReal, LongTermCorrections) {
  const SbasDecodedMsg m =
      Decode(Record_From_Line("1481 107975 129 25 : 9A6610B7F6035FBFFD807F80FF951AA25E0A406803FF20000000254680"));
  ASSERT_EQ(m.n_lt, 2);
  const SbasLtHalf& h = m.lt[0];
  EXPECT_EQ(h.vel_code, 1);
  EXPECT_EQ(h.n_sv, 1);
  EXPECT_EQ(h.iodp, 2);
  EXPECT_EQ(h.sv[0].mask_no, 2);
  EXPECT_EQ(h.sv[0].iode, 22);
  EXPECT_FLOAT_EQ(h.sv[0].dx, -1.25f);
  EXPECT_FLOAT_EQ(h.sv[0].dy, 3.25f);
  EXPECT_FLOAT_EQ(h.sv[0].dz, -2.125f);
  EXPECT_DOUBLE_EQ(h.sv[0].daf0, -5 * std::ldexp(1.0, -31) * 299792458.0);
  EXPECT_FLOAT_EQ(h.sv[0].dxr, 0.0f);
  EXPECT_FLOAT_EQ(h.sv[0].dyr, -1.0f / 2048);
  EXPECT_FLOAT_EQ(h.sv[0].dzr, 1.0f / 2048);
  EXPECT_DOUBLE_EQ(h.sv[0].daf1, -1 * std::ldexp(1.0, -39) * 299792458.0);
  EXPECT_EQ(h.sv[0].t0, 21600);
  EXPECT_EQ(m.lt[1].sv[0].mask_no, 17);
  EXPECT_EQ(m.lt[1].sv[0].iode, 47);
  EXPECT_FLOAT_EQ(m.lt[1].sv[0].dx, 5.125f);
}

TEST(SbasDecode, LongTermVelocityCode0Then1DecodesThreeSvs) {
  SbasMsgRecord r{};
  r.type = 25;
  // First half: code 0, SVs at mask numbers 3 and 4, IODP 1.
  Put(r.data, 1, 1, 0);
  Put(r.data, 2, 6, 3);
  Put(r.data, 8, 8, 77);
  Put(r.data, 16, 9, 0x1FF);  // dx = -1 -> -0.125 m
  Put(r.data, 43, 10, 4);     // daf0
  Put(r.data, 53, 6, 4);
  Put(r.data, 104, 2, 1);
  // Second half: code 1, mask number 5.
  Put(r.data, 107, 1, 1);
  Put(r.data, 108, 6, 5);
  const SbasDecodedMsg m = Decode(r);
  EXPECT_EQ(m.lt[0].n_sv + m.lt[1].n_sv, 3);
  EXPECT_EQ(m.lt[0].sv[0].mask_no, 3);
  EXPECT_EQ(m.lt[0].sv[0].iode, 77);
  EXPECT_FLOAT_EQ(m.lt[0].sv[0].dx, -0.125f);
  EXPECT_DOUBLE_EQ(m.lt[0].sv[0].daf0, 4 * std::ldexp(1.0, -31) * 299792458.0);
  EXPECT_EQ(m.lt[0].sv[1].mask_no, 4);
  EXPECT_EQ(m.lt[0].iodp, 1);
  EXPECT_EQ(m.lt[1].vel_code, 1);
  EXPECT_EQ(m.lt[1].sv[0].mask_no, 5);
}

TEST(SbasDecode, MalformedMessagesAreRefused) {
  struct Case {
    const char* what;
    uint8_t type;
    int first;
    int width;
    uint32_t value;
    int want;
  };
  const Case cases[] = {
      {"IGP mask with 10 bands", 18, 1, 4, 10, 0}, {"IGP mask for band 9", 18, 1, 8, 0x19, 0},
      {"IGP mask for band 15", 18, 1, 8, 0x1F, 0}, {"IGP mask with 0 bands", 18, 1, 4, 0, 1},
      {"IGP mask band 8", 18, 1, 8, 0x18, 1},      {"iono delays band 9", 26, 1, 4, 9, 0},
      {"iono delays block 14", 26, 5, 4, 14, 0},   {"iono delays block 15", 26, 5, 4, 15, 0},
      {"iono delays block 13", 26, 5, 4, 13, 1},   {"type 12 is not decoded", 12, 1, 1, 0, 0},
      {"type 17 is not decoded", 17, 1, 1, 0, 0},  {"type 28 is not decoded", 28, 1, 1, 0, 0},
      {"type 63 is not decoded", 63, 1, 1, 0, 0},
  };
  for (const auto& c : cases) {
    SbasMsgRecord r{};
    r.type = c.type;
    Put(r.data, c.first, c.width, c.value);
    int ok = -1;
    Decode(r, 1, &ok);
    EXPECT_EQ(ok, c.want) << c.what;
  }
  // A PRN mask with 52 bits set holds more PRNs than the list can take.
  SbasMsgRecord r{};
  r.type = 1;
  for (int b = 1; b <= 52; ++b) Put(r.data, b, 1, 1);
  int ok = -1;
  Decode(r, 1, &ok);
  EXPECT_EQ(ok, 0);
  Put(r.data, 52, 1, 0);
  Decode(r, 1, &ok);
  EXPECT_EQ(ok, 1);
}

TEST(SbasDecode, TypeZeroFollowsTheTestFlag) {
  SbasMsgRecord r{};
  r.type = 0;
  Put(r.data, 1, 2, 1);
  Put(r.data, 3, 2, 2);
  Put(r.data, 5, 12, 8);  // 1.0 m
  int ok = 0;
  SbasDecodedMsg m = Decode(r, 0, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(m.fast.iodp, 2);
  EXPECT_FLOAT_EQ(m.fast.prc[0], 1.0f);
  m = Decode(r, 1, &ok);
  EXPECT_EQ(ok, 1);  // goes on so that the sender is recorded
  EXPECT_EQ(m.fast.count, 0);
}

TEST(SbasTables, ValuesAndClamping) {
  EXPECT_FLOAT_EQ(Sbas_Udre_Sigma(0), 0.23f);
  EXPECT_FLOAT_EQ(Sbas_Udre_Sigma(12), 15.2f);
  EXPECT_FLOAT_EQ(Sbas_Udre_Sigma(13), 45.59f);
  EXPECT_FLOAT_EQ(Sbas_Udre_Sigma(200), 45.59f);
  EXPECT_FLOAT_EQ(Sbas_Give_Sigma(13), 4.559f);
  EXPECT_FLOAT_EQ(Sbas_Give_Sigma(14), 13.68f);
  EXPECT_FLOAT_EQ(Sbas_Give_Sigma(99), 13.68f);
  EXPECT_FLOAT_EQ(Sbas_Fc_Degr_Factor(15), 5.8f);
  EXPECT_FLOAT_EQ(Sbas_Fc_Degr_Factor(16), 5.8f);
  EXPECT_FLOAT_EQ(Sbas_Fc_Timeout(0), 360.0f);
  EXPECT_FLOAT_EQ(Sbas_Fc_Timeout(14), 36.0f);
  EXPECT_FLOAT_EQ(Sbas_Fc_Timeout(40), 36.0f);
}

// CRC-24Q check value of the ASCII string "123456789" is 0xCDE703.
TEST(SbasCrc, Crc24qCheckValue) {
  const uint8_t s[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(Sbas_Calc_Crc24q(s, 72), 0xCDE703u);
  // Appending the CRC gives a remainder of 0, which is how a receiver checks it.
  uint8_t t[12];
  std::memcpy(t, s, 9);
  t[9] = 0xCD;
  t[10] = 0xE7;
  t[11] = 0x03;
  EXPECT_EQ(Sbas_Calc_Crc24q(t, 96), 0u);
}

// Every message of the real log decodes without fault; the decoded types match
// the log's type column, and the types that are decoded are accepted.
TEST(SbasDecodeReal, WholeLogDecodes) {
  std::vector<SbasLogEntry> log;
  int bad = 0;
  std::string err;
  if (!SbasLog_Read_File(Data_Path("ubx_20080526.sbs"), &log, &bad, &err)) GTEST_SKIP() << err;
  ASSERT_EQ(log.size(), 474u);
  EXPECT_EQ(bad, 0);
  std::map<int, int> accepted;
  for (const auto& e : log) {
    int ok = 0;
    const SbasDecodedMsg m = Decode(Record_From_Entry(e, 0), 1, &ok);
    EXPECT_EQ(m.type, e.type);
    if (ok) accepted[e.type]++;
  }
  const std::map<int, int> want = {{1, 10}, {2, 80}, {3, 78},  {4, 78},  {7, 5},
                                   {9, 6},  {10, 5}, {18, 14}, {25, 66}, {26, 21}};
  EXPECT_EQ(accepted, want);
}

}  // namespace
