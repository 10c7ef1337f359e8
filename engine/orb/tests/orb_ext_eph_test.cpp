// The extended-ephemeris record: byte placement against the engine's reader, the check
// byte, the clock field, the plausibility limits and the arc lookup.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_ext_eph.h"
#include "engine/orb/tests/orb_test_model.h"

namespace {

OrbElementsRecord Elements() {
  OrbElementsRecord el;
  el.week = 566;
  el.toe = 403200;
  el.m0 = -1.25;
  el.a = 26559700.0;
  el.omega0 = 2.5;
  el.i0 = 0.96;
  el.e = 0.0123;
  el.omega = -0.4;
  return el;
}

OrbExtEphInputs Inputs() {
  OrbExtEphInputs in;
  in.sv = 7;
  in.clock_time = 566 * 604800 + 396000;
  in.af0 = 1.5e-4;
  in.af1 = -2.0e-12;
  in.af2 = 0.0;
  in.fit_code = 2;
  in.orbit_flag = 1;
  in.clock_grade = 3;
  return in;
}

uint32_t Field(const uint8_t* f, int at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) {
    v |= static_cast<uint32_t>(f[at + i]) << (8 * i);
  }
  return v;
}

// Each field lands at its place in the record and reads back through the same table.
TEST(OrbExtEphTest, FieldsLandWhereTheReaderTakesThem) {
  uint8_t record[48];
  ASSERT_EQ(1, Orb_Pack_Ext_Eph(Elements(), Inputs(), record));
  uint8_t f[42];
  ASSERT_EQ(1, Orb_Unpack_Ext_Eph(record, f));
  EXPECT_EQ(7, f[0]);
  EXPECT_EQ(566u, Field(f, 1, 2));
  EXPECT_EQ(0, f[3]);
  EXPECT_EQ(403200u / 16, Field(f, 4, 2));
  EXPECT_EQ(static_cast<uint16_t>(static_cast<int16_t>(std::trunc(-2.0e-12 * std::ldexp(1.0, 43)))), Field(f, 6, 2));
  // af0 carried from the clock's epoch to toe: 7200 s of drift.
  const double af0 = 1.5e-4 - 2.0e-12 * 7200.0;
  EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(std::trunc(af0 * std::ldexp(1.0, 31)))) & 0x3FFFFFu,
            Field(f, 8, 3));
  EXPECT_EQ(static_cast<uint32_t>(static_cast<int32_t>(std::trunc(-1.25 * std::ldexp(1.0, 31) / M_PI))),
            Field(f, 11, 4));
  EXPECT_NEAR(std::ldexp(static_cast<double>(Field(f, 19, 4)), -19), std::sqrt(26559700.0), 2e-6);
  EXPECT_EQ(2, f[35]);
  EXPECT_EQ(static_cast<uint32_t>(Inputs().clock_time + 619315200), Field(f, 36, 4));
  EXPECT_EQ(1, f[40]);
  EXPECT_EQ(3, f[41]);
  for (int p = 42; p < 47; ++p) {
    EXPECT_EQ(0, record[p]) << p;
  }
}

TEST(OrbExtEphTest, CheckByteCoversTheFlagAndGradeBytes) {
  uint8_t a[48], b[48];
  OrbExtEphInputs in = Inputs();
  ASSERT_EQ(1, Orb_Pack_Ext_Eph(Elements(), in, a));
  in.clock_grade = 0;
  ASSERT_EQ(1, Orb_Pack_Ext_Eph(Elements(), in, b));
  EXPECT_EQ(0, std::memcmp(a, b, 41));
  EXPECT_NE(a[47], b[47]);
  uint8_t f[42];
  a[41] ^= 0x10;  // a changed grade byte alone fails the check
  EXPECT_EQ(0, Orb_Unpack_Ext_Eph(a, f));
}

TEST(OrbExtEphTest, ClockThatOutgrowsItsFieldRefusesTheRecord) {
  OrbExtEphInputs in = Inputs();
  in.af0 = 9.7e-4;  // 2^21 counts of 2^-31 s are 9.766e-4 s
  in.af1 = 1.0e-9;  // 7200 s of drift carries it past the field
  uint8_t record[48];
  EXPECT_EQ(0, Orb_Pack_Ext_Eph(Elements(), in, record));
  for (uint8_t byte : record) {
    EXPECT_EQ(0, byte);
  }
  in.af1 = 0.0;
  EXPECT_EQ(1, Orb_Pack_Ext_Eph(Elements(), in, record));
}

TEST(OrbExtEphTest, EphemerisTimeOfModuleTimeZero) {
  OrbExtEphInputs in = Inputs();
  in.clock_time = 0;
  in.af1 = 0.0;
  uint8_t record[48], f[42];
  ASSERT_EQ(1, Orb_Pack_Ext_Eph(Elements(), in, record));
  ASSERT_EQ(1, Orb_Unpack_Ext_Eph(record, f));
  EXPECT_EQ(619315200u, Field(f, 36, 4));
}

TEST(OrbExtEphTest, FitCodesByArcIndex) {
  const struct {
    int arc;
    int code;
  } cases[] = {{0, 1}, {17, 1}, {18, 2}, {29, 2}, {30, 3}, {39, 3}, {41, 3}, {42, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, Orb_Fit_Code(c.arc)) << c.arc;
  }
}

TEST(OrbExtEphTest, PlausibilityLimits) {
  const struct {
    double e, a, i;
    bool ok;
  } cases[] = {
      {0.05, 26.5e6, 0.96, true},        {0.0500001, 26.5e6, 0.96, false}, {0.01, 36.0e6, 0.96, true},
      {0.01, 36.0e6 + 1.0, 0.96, false}, {0.01, 22.09e6, 0.96, true},      {0.01, 22.09e6 - 1.0, 0.96, false},
      {0.01, 26.5e6, 0.673, true},       {0.01, 26.5e6, 0.6729, false},    {0.01, 26.5e6, 1.2501, false},
      {NAN, 26.5e6, 0.96, false},
  };
  for (const auto& c : cases) {
    OrbElementsRecord el = Elements();
    el.e = c.e;
    el.a = c.a;
    el.i0 = c.i;
    EXPECT_EQ(c.ok, Orb_Elements_Plausible(el)) << c.e << " " << c.a << " " << c.i;
  }
}

// Arcs located by time: a request at seconds 100 uses toe 96; the end of the last arc has none.
TEST(OrbExtEphTest, ArcLookupAlignsAndStopsAtTheEnd) {
  auto ctx = orbtest::NewContext();
  ctx->state = kOrbReady;
  OrbPredictionRecord record;
  record.start = 566 * 604800;
  record.arc_count = 2;
  for (int k = 0; k < 2; ++k) {
    record.arcs[k].c[0][0] = 1000.0 * (k + 1);
    record.arcs[k].c[0][1] = 7200.0;  // x grows one metre per second within an arc
  }
  double pos[3];
  ASSERT_EQ(1, Orb_Pred_Position(*ctx, 566, 100, record, pos));
  EXPECT_DOUBLE_EQ(1100.0, pos[0]);
  ASSERT_EQ(1, Orb_Pred_Position(*ctx, 566, 7200 + 5, record, pos));
  EXPECT_DOUBLE_EQ(2005.0, pos[0]);
  EXPECT_EQ(0, Orb_Pred_Position(*ctx, 566, 14400, record, pos));
  EXPECT_EQ(0, Orb_Pred_Position(*ctx, 565, 604799, record, pos));
  ctx->state = kOrbDisabled;
  EXPECT_EQ(0, Orb_Pred_Position(*ctx, 566, 100, record, pos));
}

}  // namespace
