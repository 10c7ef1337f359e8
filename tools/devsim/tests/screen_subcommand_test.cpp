/*
 * Runs the screen subcommand in-process through a command set and checks its exit code, its
 * messages and the PNG files it writes. One test takes a picture during the run and one at its
 * end, then reads the last one back. The other separates options that are refused, which give code
 * 2, from a picture that can't be written, which gives code 1.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ce/sim/screen.h"
#include "platform/tests/test_device.h"
#include "tools/devsim/devsim_cli.h"
#include "tools/devsim/screen_subcommand.h"

namespace screen_subcommand_test {

namespace {

struct Result {
  int code;
  std::string out;
  std::string err;
};

Result Devsim(const std::vector<std::string>& args) {
  devsim::CommandSet set;
  set.AddSubcommand("screen", "the screen", devsim::ScreenSubcommand);
  std::ostringstream out, err;
  const int code = set.Main(args, out, err);
  return Result{code, out.str(), err.str()};
}

TEST(DevsimScreen, WritesScreenshotsAtDeviceTimesAndAtTheEnd) {
  ce::test::TempDir dir;
  const std::string early = (dir.path() / "early.png").string();
  const std::string end = (dir.path() / "end.png").string();
  // The area crops the pictures, so they measure 100x50 although the screen is 320x240.
  const Result r = Devsim({"screen", "--size", "320x240", "--demo", "--shot-at", "1.5:" + early, "--shot", end,
                           "--area", "0,0,100,50", "--seconds", "3"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("screenshot " + early + " 100x50"), std::string::npos) << r.out;
  std::string error;
  const auto image = ce::sim::ReadPng(end, &error);
  ASSERT_TRUE(image) << error;
  EXPECT_EQ(image->width, 100);
  EXPECT_EQ(image->height, 50);
  EXPECT_EQ(image->At(0, 0), 0xFF102048u);  // the demonstration page's background
}

TEST(DevsimScreen, RefusesBadOptions) {
  // Each case holds the subcommand, one option and its value, which the failure message relies on
  // when it reads args[1] and args[2]. The area 5,5,5,9 has equal left and right edges, so it is
  // empty.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"screen", "--size", "640x480"},
                                             {"screen", "--shot-at", "x:file.png"},
                                             {"screen", "--shot-at", "1:"},
                                             {"screen", "--area", "5,5,5,9"},
                                             {"screen", "--scale", "0"}}) {
    const Result r = Devsim(args);
    EXPECT_EQ(r.code, 2) << args[1] << " " << args[2];
    EXPECT_FALSE(r.err.empty());
  }
  ce::test::TempDir dir;
  const Result r = Devsim({"screen", "--shot", (dir.path() / "no/such/folder/x.png").string()});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
}

}  // namespace

}  // namespace screen_subcommand_test
