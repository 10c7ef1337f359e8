// Touch calibration: the value checks, the calibration picture "b.bmp" (its header, padded
// rows of odd widths, the two lines drawn), and the copies to and from "ZUVovud.ini".
#include <string>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/tests/lumapi_screen_fixture.h"

namespace lumtest::lumapi_calibration_test {
namespace {

// Two tests run the calibration calls inside the shell process and judge them by what they leave
// on the device. The first writes a one-colour picture, has it turned into a new bitmap, and reads
// that file back byte by byte. The second carries one calibration text from the registry value to
// the model's ini file, then deletes the value. Steps build on the files and values left by
// earlier steps, so their order matters.
constexpr const char16_t* kTouchKey = u"HARDWARE\\DEVICEMAP\\TOUCH";

std::string ReadDeviceFile(const char16_t* path) {
  std::string out;
  ce::HANDLE f =
      ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, ce::HANDLE{});
  // A missing file gives the same empty string as an empty one; the size check in the test then
  // stops before a byte is indexed.
  if (f == ce::INVALID_HANDLE_VALUE) return out;
  char buf[4096];
  ce::DWORD got = 0;
  while (ce::ReadFile(f, buf, sizeof buf, &got, nullptr) && got != 0) out.append(buf, got);
  ce::CloseHandle(f);
  return out;
}

uint32_t Le32(const std::string& b, size_t at) {
  // Each byte passes through uint8_t first, since a signed char of 0x80 or more would spread its
  // sign over the higher bytes. The size 391738 is stored as 3A FA 05 00, and its FA needs this.
  return static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8) |
         (static_cast<uint8_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

class CalibrationTest : public LumApiScreenFixture {};

TEST_F(CalibrationTest, PictureFileHeaderRowsAndText) {
  struct Case {
    int w, h;
    // 58 bytes of headers plus the rows, each padded to a multiple of four: 480 pixels take 1440
    // bytes, so 58 + 272 * 1440 = 391738; 101 pixels take 303 bytes, padded to 304.
    uint32_t fileSize;
  } cases[] = {{480, 272, 391738}, {101, 20, 58 + 20 * 304}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    InShell([&] {
      ce::CreateDirectory(u"\\ShellDisk\\Shell\\ZOVORad", nullptr);
      WriteDeviceFile(u"\\ShellDisk\\Shell\\ZOVORad\\pic.bmp",
                      BmpBytes(c.w, c.h, [](int, int) { return ce::RGB(10, 20, 30); }));
      // Without this the second turn could read the picture left by the first.
      ce::DeleteFile(u"\\windows\\b.bmp");
      LumCreateCalibrationBMP(u"\\ShellDisk\\Shell\\ZOVORad\\pic.bmp");
      const std::string b = ReadDeviceFile(u"\\windows\\b.bmp");
      ASSERT_EQ(b.size(), c.fileSize);
      EXPECT_EQ(b.substr(0, 2), "BM");
      EXPECT_EQ(Le32(b, 2), c.fileSize);
      EXPECT_EQ(Le32(b, 10), 58u);
      EXPECT_EQ(Le32(b, 14), 40u);
      EXPECT_EQ(Le32(b, 18), static_cast<uint32_t>(c.w));
      EXPECT_EQ(Le32(b, 22), static_cast<uint32_t>(c.h));
      EXPECT_EQ(b[26], 1);
      EXPECT_EQ(b[28], 24);
      // The bottom row's first pixel is the picture's, blue-green-red.
      EXPECT_EQ(static_cast<uint8_t>(b[58]), 30);
      EXPECT_EQ(static_cast<uint8_t>(b[59]), 20);
      EXPECT_EQ(static_cast<uint8_t>(b[60]), 10);
      if (c.w == 480) {
        // White text inside (60, 50)-(420, 222): rows 50.. from the top are near the end.
        int white = 0;
        for (int y = 50; y < 100; ++y) {
          for (int x = 60; x < 420; ++x) {
            // Rows are stored bottom up, so y = 50 of 272 is file row 221 and x = 60 starts at 58
            // + 221 * 1440 + 180 = 318478.
            const size_t at = 58 + static_cast<size_t>((c.h - 1 - y) * 1440 + x * 3);
            white += static_cast<uint8_t>(b[at]) == 255 && static_cast<uint8_t>(b[at + 2]) == 255;
          }
        }
        EXPECT_GT(white, 50);
      }
    });
  }
  InShell([&] {
    ce::DeleteFile(u"\\windows\\b.bmp");
    LumCreateCalibrationBMP(u"\\ShellDisk\\Shell\\ZOVORad\\missing.bmp");
    EXPECT_EQ(ce::GetFileAttributes(u"\\windows\\b.bmp"), ce::INVALID_FILE_ATTRIBUTES);
  });
}

TEST_F(CalibrationTest, ValueChecksAndCopiesToAndFromTheModelFile) {
  InShell([&] {
    // Another value makes the key exist, so the checks must look for the calibration value itself.
    SetBytes(ce::HKEY_LOCAL_MACHINE, kTouchKey, u"Other", ce::REG_DWORD, {1, 0, 0, 0});
    EXPECT_FALSE(LumCheckIfCalibrated());
    EXPECT_FALSE(LumCheckIfCalibratedHasDate());
    LumRegistryDeleteCalibrateSetting();  // nothing to delete
    // Without "ZUVovud.ini" nothing is written, and no file is made.
    LumSetINI2CalibrationData(u"123 456 789");
    EXPECT_TRUE(LumCheckIfCalibrated());
    EXPECT_TRUE(LumCheckIfCalibratedHasDate());
    bool found = false;
    const std::vector<uint8_t> value = GetBytes(ce::HKEY_LOCAL_MACHINE, kTouchKey, u"CalibrationData", &found);
    // The value has a fixed size whatever the text: 11 characters fill bytes 0 to 21, and byte 22
    // is the first one after them.
    ASSERT_EQ(value.size(), 260u);
    EXPECT_EQ(value[22], 0) << "zeroed after the text";
    LumSetCalibrationData2INI();
    EXPECT_EQ(ce::GetFileAttributes(u"\\ShellDisk\\Shell\\ZUVovud.ini"), ce::INVALID_FILE_ATTRIBUTES);
    WriteDeviceFile(u"\\ShellDisk\\Shell\\ZUVovud.ini", "[Initial]\r\nFmUSA=1\r\n");
    // The copy has to get through to a read-only file as well.
    ce::SetFileAttributes(u"\\ShellDisk\\Shell\\ZUVovud.ini", ce::FILE_ATTRIBUTE_READONLY);
    LumSetCalibrationData2INI();
    ce::WCHAR got[64] = {};
    ProfileGetString(u"Calibration", u"CalData", nullptr, got, 64, u"\\ShellDisk\\Shell\\ZUVovud.ini");
    EXPECT_EQ(std::u16string(got), u"123 456 789");
    LumRegistryDeleteCalibrateSetting();
    EXPECT_FALSE(LumCheckIfCalibratedHasDate());
  });
}

}  // namespace
}  // namespace lumtest::lumapi_calibration_test
