// Our decoder against libjpeg-turbo (integer DCT, no fancy upsampling) on generated pictures.
#include <gtest/gtest.h>

#include <cmath>

#include "media/pictarn/tests/jpeg_test_support.h"

namespace pictarn::test {
namespace {

struct OracleCase {
  const char* file;
  const char* oracleFile;  // what libjpeg decodes (it refuses junk before the start of image)
};

// Differences come from the transform order (rows first here, columns first in libjpeg) and the
// colour tables' rounding. Grey: within 1. Colour: a luma and a chroma step of 1 can add up to 3
// in a few samples per ten thousand (3e-5 on the large picture); the rest are within 2.
constexpr int kGreyBound = 1;
constexpr int kColourBound = 3;
constexpr double kColourShareAbove2 = 1e-3;

const OracleCase kCases[] = {
    {"b444_64x48.jpg", nullptr},     {"b422_64x48.jpg", nullptr},         {"b440_64x48.jpg", nullptr},
    {"b420_64x48.jpg", nullptr},     {"grey_64x48.jpg", nullptr},         {"grey_q100_33x17.jpg", nullptr},
    {"grey_40x25.jpg", nullptr},     {"rst_rows_420_64x48.jpg", nullptr}, {"rst_blocks_444_64x48.jpg", nullptr},
    {"opt_420_64x48.jpg", nullptr},  {"exif_com_420_64x48.jpg", nullptr}, {"junk100_420_64x48.jpg", "b420_64x48.jpg"},
    {"ext_sof1_64x48.jpg", nullptr}, {"prog_420_64x48.jpg", nullptr},     {"prog_444_33x17.jpg", nullptr},
    {"prog_grey_17x9.jpg", nullptr}, {"prog_rst_422_64x48.jpg", nullptr}, {"b420_1x1.jpg", nullptr},
    {"b444_17x9.jpg", nullptr},      {"b420_17x9.jpg", nullptr},          {"b422_33x17.jpg", nullptr},
    {"b420_33x17.jpg", nullptr},     {"b420_2048x1536.jpg", nullptr},     {"pad8192_420_64x48.jpg", nullptr},
    {"rgb_444_64x48.jpg", nullptr},
};

class OracleTest : public ::testing::TestWithParam<OracleCase> {};

TEST_P(OracleTest, MatchesLibjpegWithinBound) {
  const OracleCase& c = GetParam();
  const std::vector<uint8_t> data = ReadFixture(c.file);
  const OurDecode ours = DecodeWithOurs(data);
  ASSERT_EQ(ours.error, 0) << ours.what;
  const Picture oracle = DecodeWithLibjpeg(c.oracleFile ? ReadFixture(c.oracleFile) : data);
  ASSERT_EQ(ours.picture.width, oracle.width);
  ASSERT_EQ(ours.picture.height, oracle.height);
  ASSERT_EQ(ours.picture.channels, oracle.channels);
  ASSERT_EQ(ours.picture.pixels.size(), oracle.pixels.size());
  const Difference d = Compare(ours.picture, oracle);
  if (oracle.channels == 1) {
    EXPECT_LE(d.maxAbs, kGreyBound);
  } else {
    EXPECT_LE(d.maxAbs, kColourBound);
    EXPECT_LE(d.shareAbove2, kColourShareAbove2);
  }
  EXPECT_LT(std::fabs(d.mean), 0.05);
  RecordProperty("max_abs", d.maxAbs);
  std::printf("%-28s max|d| %d  mean %+.4f  share>2 %.2e\n", c.file, d.maxAbs, d.mean, d.shareAbove2);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, OracleTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<OracleCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace pictarn::test
