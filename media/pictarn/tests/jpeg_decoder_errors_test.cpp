// What the decoder refuses, how it fails, and the input edges it must survive.
#include <gtest/gtest.h>

#include <cstring>

#include "media/pictarn/tests/jpeg_test_support.h"

namespace pictarn::test {
namespace {

struct ErrorCase {
  const char* file;
  JpegErrorCode code;
};

const ErrorCase kErrorCases[] = {
    {"bad_arith_64x48.jpg", kJpegArithmetic},               // -215
    {"bad_lossless_64x48.jpg", kJpegFrameType},             // -218
    {"bad_12bit_64x48.jpg", kJpegPrecision},                // -205
    {"bad_width8193_64x48.jpg", kJpegWidth},                // -207
    {"bad_cmyk_64x48.jpg", kJpegComponentCount},            // -225
    {"bad_chroma2x1_64x48.jpg", kJpegSampling},             // -226
    {"bad_junk600_420_64x48.jpg", kJpegNoStartOfImage},     // -217
    {"bad_missing_rst_420_64x48.jpg", kJpegRestartMarker},  // -228
    {"bad_dc_table4_64x48.jpg", kJpegHuffmanSlotInvalid},   // -201
    {"bad_noninterleaved_444_64x48.jpg", kJpegScanHeader},  // -212
    {"bad_prog_huge_8192x8192.jpg", kJpegOutOfMemory},      // -233
};

class ErrorTest : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(ErrorTest, FailsWithItsCodeAndTheException) {
  const OurDecode r = DecodeWithOurs(ReadFixture(GetParam().file));
  EXPECT_EQ(r.error, GetParam().code);
  EXPECT_EQ(r.what, "JPEG decode failed.");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, ErrorTest, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name) {
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           }
                           return name;
                         });

// Header segments written in front of a good picture's own (right after its start of image).
std::vector<uint8_t> WithSegments(const std::string& file, const std::vector<uint8_t>& segments) {
  std::vector<uint8_t> data = ReadFixture(file);
  data.insert(data.begin() + 2, segments.begin(), segments.end());
  return data;
}

struct SegmentCase {
  const char* name;
  std::vector<uint8_t> segments;
  JpegErrorCode code;
};

// Malformed segments: each ends the decode with its code.
TEST(JpegDecoderSegments, MalformedSegmentsGiveTheirCodes) {
  std::vector<uint8_t> tooManyCodes = {0xFF, 0xC4, 0x00, 0x13, 0x00};
  for (int i = 0; i < 16; ++i) tooManyCodes.push_back(16);  // 256 codes
  const SegmentCase cases[] = {
      {"DHT length 1", {0xFF, 0xC4, 0x00, 0x01}, kJpegHuffmanSegmentShort},
      {"DHT counts above 255", tooManyCodes, kJpegHuffmanCountsTooLarge},
      {"DHT symbols missing",
       {0xFF, 0xC4, 0x00, 0x13, 0x00, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       kJpegHuffmanSegmentShort},
      {"DHT slot 8",
       {0xFF, 0xC4, 0x00, 0x14, 0x14, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},
       kJpegHuffmanSlotInvalid},
      {"DQT length 1", {0xFF, 0xDB, 0x00, 0x01}, kJpegQuantSegmentLength},
      {"DQT table 4", {0xFF, 0xDB, 0x00, 0x43, 0x04}, kJpegQuantTableNumber},
      {"DQT short", {0xFF, 0xDB, 0x00, 0x10, 0x00, 1, 2, 3}, kJpegQuantSegmentShort},
      {"DRI length 5", {0xFF, 0xDD, 0x00, 0x05, 0x00, 0x01, 0x00}, kJpegRestartLength},
      {"APP1 length 1", {0xFF, 0xE1, 0x00, 0x01}, kJpegSegmentLength},
      {"DAC", {0xFF, 0xCC, 0x00, 0x06, 0x00, 0x10, 0x01, 0x10}, kJpegArithmetic},
      {"TEM", {0xFF, 0x01}, kJpegUnexpectedMarker},
      {"RST0 between segments", {0xFF, 0xD0}, kJpegUnexpectedMarker},
      {"EOI before the frame", {0xFF, 0xD9}, kJpegFrameType},
  };
  for (const SegmentCase& c : cases) {
    const OurDecode r = DecodeWithOurs(WithSegments("b444_64x48.jpg", c.segments));
    EXPECT_EQ(r.error, c.code) << c.name;
  }
}

// A frame header edited in place: offset of the SOF0 segment found by search.
std::vector<uint8_t> EditFrame(const std::string& file, size_t fieldOffset, std::vector<uint8_t> bytes) {
  std::vector<uint8_t> data = ReadFixture(file);
  for (size_t i = 2; i + 1 < data.size(); ++i) {
    if (data[i] == 0xFF && (data[i + 1] == 0xC0 || data[i + 1] == 0xC2)) {
      std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<ptrdiff_t>(i + fieldOffset));
      break;
    }
  }
  return data;
}

TEST(JpegDecoderFrame, SizeLimitsAndLength) {
  EXPECT_EQ(DecodeWithOurs(EditFrame("b444_64x48.jpg", 5, {0x00, 0x00})).error, kJpegHeight);
  EXPECT_EQ(DecodeWithOurs(EditFrame("b444_64x48.jpg", 5, {0x20, 0x01})).error, kJpegHeight);
  EXPECT_EQ(DecodeWithOurs(EditFrame("b444_64x48.jpg", 7, {0x00, 0x00})).error, kJpegWidth);
  EXPECT_EQ(DecodeWithOurs(EditFrame("b444_64x48.jpg", 9, {0x05})).error, kJpegTooManyComponents);
  EXPECT_EQ(DecodeWithOurs(EditFrame("b444_64x48.jpg", 2, {0x00, 0x12})).error, kJpegFrameLength);
  EXPECT_EQ(DecodeWithOurs(EditFrame("b444_64x48.jpg", 1, {0xC3})).error, kJpegFrameType);
  EXPECT_EQ(DecodeWithOurs(EditFrame("b444_64x48.jpg", 1, {0xC9})).error, kJpegArithmetic);
}

// The first marker `code` of a file, edited at `offset` bytes from its 0xFF.
std::vector<uint8_t> EditSegment(const std::string& file, uint8_t code, size_t offset, uint8_t value) {
  std::vector<uint8_t> data = ReadFixture(file);
  for (size_t i = 2; i + 1 < data.size(); ++i) {
    if (data[i] == 0xFF && data[i + 1] == code) {
      data[i + offset] = value;
      break;
    }
  }
  return data;
}

// Scan headers and the tables they need, on the progressive grey picture (its first scan:
// FF DA, length, Ns, Cs, TdTa, Ss, Se, AhAl) and the baseline grey one (frame: Tq at 12).
TEST(JpegDecoderScan, ScanHeaderErrorsGiveTheirCodes) {
  const struct {
    const char* name;
    const char* file;
    uint8_t code;
    size_t offset;
    uint8_t value;
    JpegErrorCode expected;
  } cases[] = {
      {"no components", "prog_grey_17x9.jpg", 0xDA, 4, 0, kJpegScanHeader},
      {"component not in frame", "prog_grey_17x9.jpg", 0xDA, 5, 9, kJpegScanComponent},
      {"DC table 2 undefined", "prog_grey_17x9.jpg", 0xDA, 6, 0x20, kJpegNoHuffmanTable},
      {"DC scan with AC band", "prog_grey_17x9.jpg", 0xDA, 8, 5, kJpegProgressiveParameters},
      {"Se above 63", "prog_grey_17x9.jpg", 0xDA, 8, 64, kJpegProgressiveParameters},
      {"Ah not Al + 1", "prog_grey_17x9.jpg", 0xDA, 9, 0x20, kJpegSuccessiveApproximation},
      {"quantization table 3 undefined", "grey_64x48.jpg", 0xC0, 12, 3, kJpegNoQuantTable},
      {"AC table id 4", "grey_64x48.jpg", 0xDA, 6, 0x04, kJpegHuffmanSlotInvalid},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DecodeWithOurs(EditSegment(c.file, c.code, c.offset, c.value)).error, c.expected) << c.name;
  }
}

// A progressive file of endless scan headers stops after 1000 scans instead of walking the
// picture once for each.
TEST(JpegDecoderScan, ScanCountIsBounded) {
  std::vector<uint8_t> data = ReadFixture("prog_grey_17x9.jpg");
  data.resize(data.size() - 2);  // without its end of image
  const std::vector<uint8_t> dcScan = {0xFF, 0xDA, 0x00, 0x08, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (int i = 0; i < 1001; ++i) data.insert(data.end(), dcScan.begin(), dcScan.end());
  data.push_back(0xFF);
  data.push_back(0xD9);
  EXPECT_EQ(DecodeWithOurs(data).error, kJpegProgressiveParameters);
}

// An 8192 x 8192 grey frame opens (only its headers are read).
TEST(JpegDecoderFrame, LargestFrameOpens) {
  const std::vector<uint8_t> data = EditFrame("grey_64x48.jpg", 5, {0x20, 0x00, 0x20, 0x00});
  CJpegMemoryStream stream(data.data(), data.size());
  CJpegDecoder decoder;
  decoder.Open(&stream);
  EXPECT_EQ(decoder.width(), 8192);
  EXPECT_EQ(decoder.height(), 8192);
  EXPECT_EQ(decoder.componentCount(), 1);
}

TEST(JpegDecoderInput, EmptyStreamIsNoData) {
  const std::vector<uint8_t> nothing;
  EXPECT_EQ(DecodeWithOurs(nothing).error, kJpegNoData);
}

// A file cut inside its entropy data is finished from the synthetic end bytes: full height or
// corrupt data, never a read past the buffer (ASan watches). Cut at exactly 4096 bytes, the
// empty read that follows is the end of input, not a read error.
TEST(JpegDecoderInput, TruncatedFilesDecodeToFullHeightOrCorruptData) {
  for (const char* file : {"trunc_half_420_64x48.jpg", "trunc_4096_420_2048x1536.jpg"}) {
    const OurDecode r = DecodeWithOurs(ReadFixture(file));
    if (r.error == 0) {
      EXPECT_EQ(r.picture.pixels.size(), static_cast<size_t>(r.picture.width) * r.picture.height * 3) << file;
    } else {
      EXPECT_EQ(r.error, kJpegCorruptData) << file;
    }
  }
  const std::vector<uint8_t> whole = ReadFixture("b420_64x48.jpg");
  for (size_t cut = 200; cut < whole.size(); cut += 97) {
    const OurDecode r =
        DecodeWithOurs(std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut)));
    EXPECT_TRUE(r.error == 0 || r.error == kJpegCorruptData || r.error == kJpegNoHuffmanTable ||
                r.error == kJpegNoQuantTable || r.error == kJpegUnexpectedMarker)
        << "cut at " << cut << ": " << r.error;
  }
}

// A file of exactly 8192 bytes decodes like the same picture without its padding comment.
TEST(JpegDecoderInput, FileOfWholeBuffersDecodes) {
  const OurDecode padded = DecodeWithOurs(ReadFixture("pad8192_420_64x48.jpg"));
  const OurDecode plain = DecodeWithOurs(ReadFixture("b420_64x48.jpg"));
  ASSERT_EQ(padded.error, 0);
  EXPECT_EQ(padded.picture.pixels, plain.picture.pixels);
}

// A table defined again replaces the first: a bogus DC table 0 in front of the real one.
TEST(JpegDecoderTables, LaterHuffmanTableReplacesEarlier) {
  std::vector<uint8_t> bogus = {0xFF, 0xC4, 0x00, 0x14, 0x00, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
  const OurDecode edited = DecodeWithOurs(WithSegments("b444_64x48.jpg", bogus));
  const OurDecode plain = DecodeWithOurs(ReadFixture("b444_64x48.jpg"));
  ASSERT_EQ(edited.error, 0);
  EXPECT_EQ(edited.picture.pixels, plain.picture.pixels);
}

TEST(JpegDecoderApi, RowsCallsAndStateAfterAnError) {
  const std::vector<uint8_t> grey = ReadFixture("grey_64x48.jpg");
  CJpegMemoryStream stream(grey.data(), grey.size());
  CJpegDecoder decoder;
  const uint8_t* row = nullptr;
  int32_t length = 0;
  EXPECT_EQ(decoder.Start(), -1);  // not opened
  decoder.Open(&stream);
  EXPECT_EQ(decoder.ReadRow(&row, &length), -1);  // not started
  EXPECT_EQ(decoder.Start(), 0);
  EXPECT_EQ(decoder.Start(), 0);
  int rows = 0;
  while (decoder.ReadRow(&row, &length) == 0) {
    EXPECT_EQ(length, 64);
    ++rows;
  }
  EXPECT_EQ(rows, 48);
  EXPECT_EQ(decoder.ReadRow(&row, &length), 1);

  const std::vector<uint8_t> colour = ReadFixture("b420_17x9.jpg");
  CJpegMemoryStream colourStream(colour.data(), colour.size());
  decoder.Open(&colourStream);
  decoder.Start();
  ASSERT_EQ(decoder.ReadRow(&row, &length), 0);
  EXPECT_EQ(length, 4 * 17);
  EXPECT_EQ(row[3], 0);

  const std::vector<uint8_t> bad = ReadFixture("bad_missing_rst_420_64x48.jpg");
  CJpegMemoryStream badStream(bad.data(), bad.size());
  decoder.Open(&badStream);
  decoder.Start();
  EXPECT_THROW(
      {
        while (decoder.ReadRow(&row, &length) == 0) {}
      },
      std::exception);
  EXPECT_EQ(decoder.errorCode(), kJpegRestartMarker);
  EXPECT_EQ(decoder.Start(), -1);
  EXPECT_EQ(decoder.ReadRow(&row, &length), -1);
}

// A pool limit below what a progressive picture's coefficients need gives -233; the default
// 64 MiB holds a 2048 x 1536 picture's 9.6 MB.
TEST(JpegDecoderMemory, PoolLimitBoundsProgressivePictures) {
  const std::vector<uint8_t> data = ReadFixture("prog_420_64x48.jpg");
  EXPECT_EQ(DecodeWithOurs(data, 4096).error, kJpegOutOfMemory);
  EXPECT_EQ(DecodeWithOurs(data).error, 0);
}

}  // namespace
}  // namespace pictarn::test
