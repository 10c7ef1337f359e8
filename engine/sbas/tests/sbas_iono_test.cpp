// SBAS ionospheric grid: IGP numbering, cells, pierce points, interpolation,
// and the slant delays of the channels.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sbas/sbas_iono.h"

namespace {

constexpr double kD2R = 0.017453292519943295;

// Rows with ok 0 carry zeros for band and igp only as fillers, because those two are compared only
// when the position is accepted. The pairs to keep in mind are 85 N at -180 and at 180, which must
// give the same band 0, IGP 27, and latitudes 0.009 and 0.02, where the first still counts as the
// equator and the second is refused. The NAN row demands a plain refusal.
TEST(SbasIgp, BandIndexTable) {
  struct Case {
    double lat, lon;
    int ok, band, igp;
  };
  const Case cases[] = {
      {-75, -180, 1, 0, 0}, {85, -180, 1, 0, 27},    {-55, -175, 1, 0, 28}, {85, 180, 1, 0, 27},  {-85, -140, 1, 1, 0},
      {-75, -140, 1, 1, 1}, {85, -90, 1, 2, 77},     {55, 175, 1, 8, 199},  {55, 135, 1, 7, 200}, {-85, 130, 1, 7, 150},
      {75, 0, 1, 4, 126},   {0.009, 0.0, 1, 4, 113}, {0.02, 0.0, 0, 0, 0},  {60, 0, 0, 0, 0},     {85, 5, 0, 0, 0},
      {-85, -180, 0, 0, 0}, {65, 5, 0, 0, 0},        {90, 0, 0, 0, 0},      {NAN, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    uint8_t band = 0, igp = 0;
    EXPECT_EQ(Sbas_Igp_Band_Index(c.lat, c.lon, &band, &igp), c.ok) << c.lat << "," << c.lon;
    if (c.ok) {
      EXPECT_EQ(band, c.band) << c.lat << "," << c.lon;
      EXPECT_EQ(igp, c.igp) << c.lat << "," << c.lon;
    }
  }
}

// The expected size is the cell's width in degrees, and its sign tells whether the cell is usable:
// -5 still comes with four corners filled in, so they are compared in that row too. Corners run
// around the cell, so index k and (k + 2) % 4 are always diagonal neighbours. North of the equator
// corner 0 is the south-west one; at (-62, -3) it is (-55, 0), the corner nearest the equator on
// the east side. At (80, 100) the 85-degree corners lie at 180 and 90, far wider apart than the
// 75-degree ones.
TEST(SbasIgp, CellTable) {
  struct Case {
    double lat, lon;
    int size;
    float clat[4], clon[4];
  };
  const Case cases[] = {
      {40.3, 10.2, 5, {40, 40, 45, 45}, {10, 15, 15, 10}},
      {-62, -3, 10, {-55, -55, -65, -65}, {0, -10, -10, 0}},
      {80, 100, 10, {75, 75, 85, 85}, {100, 110, 180, 90}},
      {55, 20, -5, {55, 55, 60, 60}, {20, 25, 25, 20}},  // 60 is no grid latitude
      {36.2, 138.4, 5, {35, 35, 40, 40}, {135, 140, 140, 135}},
  };
  for (const auto& c : cases) {
    float la[4], lo[4];
    uint8_t band[4], igp[4];
    EXPECT_EQ(Sbas_Find_Igp_Cell(c.lat, c.lon, la, lo, band, igp), c.size) << c.lat << "," << c.lon;
    for (int i = 0; i < 4; ++i) {
      EXPECT_FLOAT_EQ(la[i], c.clat[i]) << c.lat << "," << c.lon << " corner " << i;
      EXPECT_FLOAT_EQ(lo[i], c.clon[i]) << c.lat << "," << c.lon << " corner " << i;
    }
  }
}

// Both ends of the range flip sign, 180 to -180 and -180 to 180, so neither is a fixed point.
// Halves round upwards, not away from zero: -2.5 gives -2 while -2.6 gives -3. The longitude
// difference takes the short way round: 170 - (-170) = 340 becomes -20.
TEST(SbasIgp, WrapAndRound) {
  EXPECT_DOUBLE_EQ(Math_Wrap_Angle(180, 360), -180);
  EXPECT_DOUBLE_EQ(Math_Wrap_Angle(-180, 360), 180);
  EXPECT_DOUBLE_EQ(Math_Wrap_Angle(190, 360), -170);
  EXPECT_DOUBLE_EQ(Math_Round_Nearest(2.5), 3);
  EXPECT_DOUBLE_EQ(Math_Round_Nearest(-2.5), -2);
  EXPECT_DOUBLE_EQ(Math_Round_Nearest(-2.6), -3);
  EXPECT_DOUBLE_EQ(Sbas_Wrap_Lon_Diff(170, -170), -20);
  EXPECT_DOUBLE_EQ(Sbas_Wrap_Lon_Diff(-170, 170), 20);
}

// Angles here are in radians, ordered elevation, azimuth, receiver latitude, receiver longitude,
// whereas the grid functions take degrees.
TEST(SbasPierce, ZenithPoleAndObliquity) {
  double lat = 0, lon = 0;
  ASSERT_EQ(Sbas_Calc_Pierce_Point(90 * kD2R, 0, 0.6, 2.4, &lat, &lon), 1);
  EXPECT_NEAR(lat, 0.6, 1e-9);
  EXPECT_NEAR(lon, 2.4, 1e-9);
  // Receiver at the pole looking up: the pierce point is the pole, no NaN.
  ASSERT_EQ(Sbas_Calc_Pierce_Point(90 * kD2R, 0, M_PI / 2, 0.3, &lat, &lon), 1);
  EXPECT_NEAR(lat, M_PI / 2, 1e-9);
  // Longitude has no meaning at the pole, so only a finite value is required.
  EXPECT_TRUE(std::isfinite(lon));
  // Looking north over the pole from 89.9 degrees.
  ASSERT_EQ(Sbas_Calc_Pierce_Point(80 * kD2R, 0, 89.9 * kD2R, 0.3, &lat, &lon) >= 0, true);
  EXPECT_TRUE(std::isfinite(lat));
  EXPECT_TRUE(std::isfinite(lon));
  EXPECT_NEAR(Sbas_Obliquity(90 * kD2R), 1.0, 1e-12);
  // At 5 degrees the slant path through the layer is about three times the vertical one.
  EXPECT_NEAR(Sbas_Obliquity(5 * kD2R), 3.04, 0.005);
}

TEST(SbasInterp, FourAndThreeCorners) {
  // One 5-degree cell in the corner order of the cell search: south-west, south-east, north-east,
  // north-west.
  const float la[4] = {35, 35, 40, 40}, lo[4] = {135, 140, 140, 135};
  const float d[4] = {4, 4, 4, 4}, s[4] = {1, 1, 1, 1};
  double vd, vs;
  // Equal corner values must come back unchanged wherever the point lies, which holds only if the
  // weights sum to 1.
  ASSERT_EQ(Sbas_Interp_4pt(la, lo, d, s, 36.0, 137.0, &vd, &vs), 1);
  EXPECT_NEAR(vd, 4.0, 1e-9);
  EXPECT_NEAR(vs, 1.0, 1e-9);
  // A plane in latitude and longitude is reproduced exactly by both schemes.
  const float dp[4] = {1, 2, 3, 2};  // 1 + (lon-135)/5 + (lat-35)/5
  ASSERT_EQ(Sbas_Interp_4pt(la, lo, dp, s, 36.0, 137.0, &vd, &vs), 1);
  // The point is (137 - 135) / 5 = 0.4 of the way east and (36 - 35) / 5 = 0.2 of the way north,
  // so the plane gives 1.6.
  EXPECT_NEAR(vd, 1 + 0.4 + 0.2, 1e-9);
  for (int skip = 0; skip < 4; ++skip) {
    // A point a quarter of the way from the corner diagonal to the unusable
    // one towards the cell centre lies inside the triangle of the other three.
    const int b = (skip + 2) % 4;
    // Halfway from corner b, opposite the skipped one, to the cell centre. For skip 0, b is 2 at
    // (40, 140), the point is (38.75, 138.75) and the plane gives 1 + 0.75 + 0.75 = 2.5.
    const double plat = la[b] + (37.5 - la[b]) * 0.5, plon = lo[b] + (137.5 - lo[b]) * 0.5;
    ASSERT_EQ(Sbas_Interp_3pt(la, lo, dp, s, skip, plat, plon, &vd, &vs), 1) << skip;
    EXPECT_NEAR(vd, 1 + (plon - 135) / 5 + (plat - 35) / 5, 1e-6) << skip;
    EXPECT_NEAR(vs, 1.0, 1e-6) << skip;
  }
  // Near the unusable corner the point is outside the triangle: no delay.
  EXPECT_EQ(Sbas_Interp_3pt(la, lo, dp, s, 0, 35.5, 135.5, &vd, &vs), 0);
  // The last pass of the loop left about 2 in vd, so a zero here shows that the failing call
  // cleared it.
  EXPECT_EQ(vd, 0.0);
  // Degenerate cells fail with zero outputs.
  const float flat[4] = {85, 85, 85, 85}, lon4[4] = {0, 90, 180, 270};
  // All four corners share latitude 85, so the cell has no height to interpolate over.
  EXPECT_EQ(Sbas_Interp_4pt(flat, lon4, d, s, 86, 10, &vd, &vs), 0);
  EXPECT_EQ(vd, 0.0);
  // The skipped corner must be an index from 0 to 3; 7 is refused.
  EXPECT_EQ(Sbas_Interp_3pt(la, lo, d, s, 7, 36, 137, &vd, &vs), 0);
}

// One SV on channel 0 seen at elevation `el` with its pierce point (lat, lon);
// the four corner IGPs are registered with the given GIVEIs and delay 4 m.
struct GridFixture {
  SbasIonoWork w;
  SbasStore s;
  SbasSvView sv{};
  // The pierce point is given in degrees and written straight into the work area, so the tests
  // built on this control the cell exactly. SV 3 uses index 2 in the arrays kept by SV, while the
  // slot and channel arrays hold the number 3 itself.
  GridFixture(double plat, double plon, const int givei[4], int el = 90) {
    Sbas_Init_Iono_Work(&w);
    Sbas_Init_Store(&s);
    s.params.valid = 1;
    s.chan_sv[0] = 3;
    sv.el_deg[2] = static_cast<int8_t>(el);
    w.sv_slot[2] = 0;
    w.slot_sv[0] = 3;
    w.pierce_valid[0] = 1;
    w.pierce_lat[0] = static_cast<float>(plat);
    w.pierce_lon[0] = static_cast<float>(plon);
    SbasIgpCell& c = w.cell[0];
    // A negative size, meaning a cell with an unusable corner, counts as no cell, hence the test
    // for greater than zero.
    w.cell_valid[0] = Sbas_Find_Igp_Cell(plat, plon, c.lat, c.lon, c.band, c.igp) > 0;
    // Needs the cell stored above. It must run before the loop below, which finds the corners'
    // entries in the store by band and IGP number; a corner without an entry would be passed over
    // silently.
    Sbas_Alloc_Igp_Entries(&w, &s);
    for (int k = 0; k < 4; ++k) {
      for (auto& e : s.igp) {
        if (e.band == c.band[k] && e.igp == c.igp[k]) {
          e.givei = static_cast<uint8_t>(givei[k]);
          e.delay = 4.0f;
          e.sigma_give = 0.9f;
        }
      }
    }
  }
};

// With longitude 138.4 the point at latitude 36.2 sits 0.68 east and 0.24 north in its cell.
// Without corner 3 (north-west) the remaining triangle covers points whose north share does not
// exceed the east share, so it holds the point; without corner 1 (south-east) the condition is
// reversed and it does not.
TEST(SbasIonoDelay, UsableCornerTable) {
  struct Case {
    const char* what;
    double lat;
    int givei[4];
    int want_valid;
  };
  const Case cases[] = {
      {"four corners", 36.2, {3, 3, 3, 3}, 1},
      {"corner 3 not monitored, point in the other three's triangle", 36.2, {3, 3, 3, 15}, 1},
      {"corner 1 not monitored, point outside the other three's triangle", 36.2, {3, 15, 3, 3}, 0},
      {"two corners not monitored", 36.2, {15, 3, 3, 15}, 0},
      {"pierce point at 76 degrees: cell but no delay", 76.0, {3, 3, 3, 3}, 0},
  };
  for (const auto& c : cases) {
    GridFixture g(c.lat, 138.4, c.givei);
    // The cell itself must be found in each row, even at 76 degrees, so that a missing delay is
    // down to the delay step.
    ASSERT_EQ(g.w.cell_valid[0], 1) << c.what;
    Sbas_Calc_Iono_Delay(g.w, g.sv, &g.s);
    EXPECT_EQ(g.s.chan.iono_valid[0], c.want_valid) << c.what;
    if (c.want_valid) {
      // The correction is the delay with its sign reversed, and at 90 degrees elevation the slant
      // factor is 1.
      EXPECT_NEAR(g.s.chan.iono_corr[0], -4.0, 1e-5) << c.what;
      // 0.81 / 9 = 0.09 for three corners as for four, since all corners carry the same sigma.
      EXPECT_NEAR(g.s.chan.iono_var[0], 0.9 * 0.9 / 9, 1e-6) << c.what;
    }
  }
}

// The same store is run twice with only the parameters' valid flag changed, so the flag alone
// decides the first result. At 5 degrees elevation the 4 m vertical delay becomes about -12.2 m.
TEST(SbasIonoDelay, NeedsDegradationParametersAndScalesBySlantFactor) {
  const int g4[4] = {3, 3, 3, 3};
  GridFixture g(36.2, 138.4, g4, 5);
  g.s.params.valid = 0;
  Sbas_Calc_Iono_Delay(g.w, g.sv, &g.s);
  EXPECT_EQ(g.s.chan.iono_valid[0], 0);
  g.s.params.valid = 1;
  Sbas_Calc_Iono_Delay(g.w, g.sv, &g.s);
  ASSERT_EQ(g.s.chan.iono_valid[0], 1);
  EXPECT_NEAR(g.s.chan.iono_corr[0], -4.0 * Sbas_Obliquity(5 * kD2R), 1e-4);
}

TEST(SbasIonoGrid, EachSlotRefreshedOnceInNEpochs) {
  SbasIonoWork w;
  Sbas_Init_Iono_Work(&w);
  SbasStore s;
  Sbas_Init_Store(&s);
  SbasFixView fix{};
  fix.valid = 1;
  fix.lat = 35.87 * kD2R;
  fix.lon = 138.39 * kD2R;
  SbasSvView sv{};
  // Marks each SV as having no known direction; the ten used below are then given theirs.
  for (auto& e : sv.el_deg) e = -99;
  uint8_t chan[16] = {};
  for (int i = 0; i < 10; ++i) {
    sv.el_deg[i] = static_cast<int8_t>(20 + 5 * i);
    sv.az_deg[i] = static_cast<int16_t>(36 * i);
    chan[i] = static_cast<uint8_t>(i + 1);
  }
  SbasRxLlh rx{};
  int refreshed[10] = {};
  for (int epoch = 0; epoch < 30; ++epoch) {
    Sbas_Find_Iono_Grid_Cells(&w, &rx, fix, chan, sv, &s);
    // Age 0 right after a call means the slot was refreshed in that epoch. Ten SVs over 30 epochs
    // must each be counted 3 times, which fails if some slots are favoured over others.
    for (int v = 0; v < 10; ++v) refreshed[v] += w.slot_age[w.sv_slot[v]] == 0;
  }
  for (int v = 0; v < 10; ++v) EXPECT_EQ(refreshed[v], 3) << "SV " << v + 1;
  for (int v = 0; v < 10; ++v) EXPECT_EQ(w.cell_valid[w.sv_slot[v]], 1) << "SV " << v + 1;
  // Bands of the registered corners hold band slots; channel SVs are copied.
  int held = 0;
  for (const auto& b : s.band) held += b.band != kSbasFreeBand;
  EXPECT_GE(held, 1);
  EXPECT_EQ(s.chan_sv[9], 10);
  // An SV that sets loses its slot.
  sv.el_deg[0] = -3;
  Sbas_Find_Iono_Grid_Cells(&w, &rx, fix, chan, sv, &s);
  // 255 stands for no slot, and a single epoch below the horizon is enough to reach it.
  EXPECT_EQ(w.sv_slot[0], 255);
}

}  // namespace
