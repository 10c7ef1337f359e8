// The model-file generator: the file it writes, its blocks against the source tables,
// the ranges it refuses, and the default file of the build.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_model_layout.h"
#include "engine/orb/tests/orb_test_model.h"
#include "tools/orbgen/orbgen_model.h"

namespace {

namespace m = orb::model;

TEST(OrbgenTest, FileLayoutAndHeader) {
  const std::vector<uint8_t> b = orbtest::ModelBytes(60866, 61265);
  // Day table: 399 + 730 days in 32-day records, and one record more.
  ASSERT_EQ(static_cast<size_t>(m::kFixedPartSize + m::kEopTableSize + m::kEopPredictionSize + m::kDayTableHeaderSize +
                                37 * m::kDayRecordSize),
            b.size());
  EXPECT_EQ(m::kFormatNumber, orb::GetI32(b.data() + m::kHeaderFormat));
  EXPECT_EQ(m::kFixedPartSize, orb::GetI32(b.data() + m::kHeaderEopOffset));
  EXPECT_EQ(0, b[m::kHeaderAged]);
  // Gravity: JGM-3 C20 scaled from 6378136.3 m to 6378137 m.
  const uint8_t* g = b.data() + m::kGravityOffset;
  EXPECT_NEAR(-4.84165374886470e-04 * std::pow(6378136.3 / 6378137.0, 2), orb::GetF64(g + 8 * 3), 1e-18);
  EXPECT_EQ(12, orb::GetI32(g + m::kGravityDegree));
  EXPECT_EQ(1, orb::GetI32(g + m::kGravityTideSystem));
  // Satellite table: 32 records; PRN 1 in 2024-05 is SVN G049, an IIR-M of 1080 kg.
  const uint8_t* sat = b.data() + m::kSatelliteTableOffset;
  EXPECT_EQ(32, orb::GetI32(sat + m::kSatelliteCount));
  EXPECT_EQ(1, orb::GetI32(sat + 72));
  EXPECT_EQ(1080.0, orb::GetF64(sat + 16));
  EXPECT_EQ(32, orb::GetI32(sat + 31 * 96 + 72));
  // Nutation: the full IAU 2000A series; the first term is the 18.6-year term.
  const uint8_t* nut = b.data() + m::kNutationOffset;
  EXPECT_EQ(1365, orb::GetI32(nut + m::kNutationTermCount));
  EXPECT_EQ(-172064161, orb::GetI32(nut + m::kNutationCoefficients));
  EXPECT_EQ(1, static_cast<int8_t>(nut[m::kNutationMultipliers + 4 * 1365]));
}

TEST(OrbgenTest, EopRowsComeFromTheDailyTable) {
  const orbgen::OrbData& data = orbtest::Data();
  const OrbEopTable t = orbgen::BuildEopTable(data, 61000, 61009);
  ASSERT_EQ(10, t.count);
  const orbgen::EopRow* row = nullptr;
  for (const auto& r : data.eop) {
    if (r.mjd == 61004) {
      row = &r;
    }
  }
  ASSERT_NE(nullptr, row);
  EXPECT_DOUBLE_EQ(61004.0 + 18.0 / 86400.0, t.column[kEopEpoch][4]);
  EXPECT_DOUBLE_EQ(row->xp * orb::kArcsecToRad, t.column[kEopXp][4]);
  EXPECT_DOUBLE_EQ(row->ut1_utc / 86400.0, t.column[kEopUt1Utc][4]);
  EXPECT_DOUBLE_EQ(18.0 / 86400.0, t.column[kEopGpsUtc][4]);
}

TEST(OrbgenTest, RangesThatCannotBeServedAreRefused) {
  orbgen::ModelOptions o;
  std::vector<uint8_t> bytes;
  std::string error;
  o.from_mjd = 61000;
  o.to_mjd = 60000;
  EXPECT_FALSE(orbgen::BuildModelFile(orbtest::Data(), o, &bytes, &error));
  o.from_mjd = 40000;
  o.to_mjd = 40100;  // before 2000 and before the data
  EXPECT_FALSE(orbgen::BuildModelFile(orbtest::Data(), o, &bytes, &error));
  o.from_mjd = 70000;
  o.to_mjd = 70100;  // after the data
  EXPECT_FALSE(orbgen::BuildModelFile(orbtest::Data(), o, &bytes, &error));
  int32_t mjd = 0;
  EXPECT_TRUE(orbgen::ParseDate("2026-08-13", &mjd));
  EXPECT_EQ(61265, mjd);
  EXPECT_FALSE(orbgen::ParseDate("2026-13-01", &mjd));
  EXPECT_FALSE(orbgen::ParseDate("2026-08-13x", &mjd));
  orbgen::OrbData none;
  EXPECT_FALSE(orbgen::ReadOrbData("/nonexistent", &none, &error));
}

TEST(OrbgenTest, DefaultModelOfTheBuildStartsTheModule) {
  const std::string path = std::string(NAV_BINARY_DIR) + "/orb/";
  auto ctx = orbtest::NewContext();
  Orb_Set_Path(*ctx, path.c_str());
  if (!std::filesystem::exists(path + "ORBT000A")) {
    GTEST_SKIP() << "no default model file in this build";
  }
  // The stores go into a scratch copy so that the build folder stays as built.
  orbtest::ScratchDir dir;
  std::filesystem::copy_file(path + "ORBT000A", dir.File("ORBT000A"));
  Orb_Set_Path(*ctx, dir.Prefix().c_str());
  EXPECT_EQ(1, Orb_Init(*ctx));
  EXPECT_EQ(kOrbReady, ctx->state);
}

}  // namespace
