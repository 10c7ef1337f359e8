// devsim thumb: the thumbnail written as PNG, borders in the fill colour; a file without a
// picture is reported.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ce/sim/screen.h"
#include "platform/tests/test_device.h"
#include "tools/devsim/tests/devsim_run.h"

namespace miniframe {
namespace {

// Runs the thumb command on a clip made on the spot and on a text file, then judges it by exit
// code, printed text and the pixels of the PNG. All files live in a temporary directory, and
// without ffmpeg the test is skipped.
TEST(ThumbSubcommandTest, WritesThePngOfTheBox) {
  if (std::system("ffmpeg -version > /dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg missing";
  ce::test::TempDir dir;
  const std::string clip = (dir.path() / "wide.avi").string();
  const std::string png = (dir.path() / "thumb.png").string();
  // At 25 frames a second, 0.2 s gives five frames. Input comes from /dev/null so that ffmpeg
  // cannot wait on the terminal.
  ASSERT_EQ(std::system(("ffmpeg -y -loglevel error -f lavfi -i testsrc2=size=320x240:rate=25 -t 0.2 -c:v mjpeg '" +
                         clip + "' < /dev/null")
                            .c_str()),
            0);
  const devsim::test::DevsimOutput r =
      devsim::test::RunDevsim({"thumb", clip, "--size", "100x100", "--fill", "0xFF0000", "--png", png});
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("wide.avi 100x100"), std::string::npos) << r.out;
  std::string error;
  const auto image = ce::sim::ReadPng(png, &error);
  ASSERT_TRUE(image) << error;
  ASSERT_EQ(image->width, 100);
  ASSERT_EQ(image->height, 100);
  // The fill is passed as plain RGB; the pixel read back carries full alpha in its top byte.
  EXPECT_EQ(image->At(50, 0), 0xFFFF0000u);   // 12 rows of fill above the 100 x 75 picture
  EXPECT_EQ(image->At(50, 99), 0xFFFF0000u);  // 13 below
  EXPECT_NE(image->At(50, 50), 0xFFFF0000u);

  // The name has a video extension, so the refusal has to come from the content.
  const std::string text = (dir.path() / "notes.mp4").string();
  std::ofstream(text) << "not a video";
  const devsim::test::DevsimOutput none = devsim::test::RunDevsim({"thumb", text});
  EXPECT_EQ(none.code, 1);
  EXPECT_NE(none.out.find("no thumbnail"), std::string::npos) << none.out;
}

}  // namespace
}  // namespace miniframe
