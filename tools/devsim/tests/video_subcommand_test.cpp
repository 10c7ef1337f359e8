// devsim video --card DIR --scan: folders per scan, types, formats, containers, stored lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "media/kinolet/library/play_list_file.h"
#include "tools/devsim/video_subcommand.h"
#include "ce/sim/screen.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

// Creates the missing parent folders first, because an ofstream does not make them and would write
// nothing. Binary mode keeps the bytes exactly as given.
void Put(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// The prefix is a little-endian 32-bit count of UTF-16 code units, not of bytes. u"MyList"
// therefore starts with 06 00 00 00, followed by the text.
std::string Str(std::u16string_view s) {
  std::string out;
  const uint32_t n = static_cast<uint32_t>(s.size());
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(n >> (8 * i)));
  return out + test::Utf16Le(s);
}

// Little-endian, lowest byte first: 20 becomes 14 00 00 00. The cast to unsigned makes the shifts
// of a negative value plain bit moves.
std::string I32(int32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
  return out;
}

// Builds a card and a separate device root in one temporary folder, runs the command in process
// and checks the captured text section by section.
TEST(VideoSubcommandTest, ScanPrintsWhatThePlayerSees) {
  ce::test::TempDir dir;
  const std::filesystem::path card = dir.path() / "card";
  // The explicit length 12 (4 size bytes plus "ftypmp42") is needed because the literal begins
  // with NULs. It is split after \x18 since the following f would otherwise be read as another hex
  // digit.
  Put(card / "Video" / "Holiday" / "beach.mp4", std::string("\0\0\0\x18"
                                                            "ftypmp42",
                                                            12) +
                                                    std::string(20, '\0'));
  // The content is plain text, yet the clip is still expected in the listing.
  Put(card / "Video" / "clip.mov", "not really");
  Put(card / "Music" / "song.mp3", std::string("\xFF\xFB\x90\x64", 4) + std::string(40, '\0'));
  // A folder holding only a text file must not show up anywhere in the output.
  Put(card / "Empty" / "readme.txt", "x");
  // A link leading out of the card, which the video section must not list.
  std::filesystem::create_directory_symlink("/etc", card / "Video" / "escape");
  const std::filesystem::path root = dir.path() / "root";
  // The fields are packed back to back, so each must have its exact width. The length 2 keeps the
  // NUL in "\x01\x00"; without it the string would end after one byte and shift the rest. The 20
  // is the id expected in the output below.
  const std::string list = Str(CPlayListFile::kMagic) + I32(3) + Str(u"MyList") + I32(20) + I32(0) +
                           std::string("\x01\x00", 2) + I32(0) + I32(0);
  Put(root / "fs" / "ShellDisk" / "VideoPlayer" / "ksiPlayFolder.lst", list);
  devsim::CommandSet set;
  set.AddSubcommand("video", "video", VideoSubcommand);
  std::ostringstream out;
  std::ostringstream err;
  const int rc = set.Main({"video", "--root", root.string(), "--card", card.string(), "--scan"}, out, err);
  ASSERT_EQ(rc, 0) << err.str();
  const std::string text = out.str();
  const size_t video = text.find("[video scan]");
  const size_t music = text.find("[music scan]");
  const size_t photo = text.find("[photo scan]");
  const size_t lists = text.find("[play lists]");
  // find gives npos, the largest size_t, for a missing heading, so losing any of the first three
  // breaks this chain. The order also keeps the substr lengths below from wrapping around.
  ASSERT_TRUE(video < music && music < photo && photo < lists) << text;
  const std::string videoPart = text.substr(video, music - video);
  EXPECT_NE(videoPart.find("beach  type 4  format 0x1  container 0x1"), std::string::npos) << text;
  EXPECT_NE(videoPart.find("clip  type 0  format 0x8  container 0x8"), std::string::npos) << text;
  EXPECT_EQ(videoPart.find("Music"), std::string::npos) << text;
  EXPECT_EQ(videoPart.find("escape"), std::string::npos) << text;
  EXPECT_EQ(text.find("Empty"), std::string::npos) << text;
  EXPECT_NE(text.substr(music, photo - music).find("song  type 2  format 0x40000  container 0x800"), std::string::npos)
      << text;
  EXPECT_NE(text.substr(lists).find("MyList (id 20, 0 items)"), std::string::npos) << text;
  EXPECT_NE(set.Main({"video"}, out, err), 0);  // nothing asked
}

}  // namespace
}  // namespace kinolet

namespace kinolet {
namespace {

// devsim video FILE --frame T --png OUT: the picture shown after T seconds of play.
TEST(VideoSubcommandTest, FrameAtADeviceTimeMatchesFfmpegsPictureThere) {
  ce::test::TempDir dir;
  const std::filesystem::path clip = dir.path() / "clip.mp4";
  const std::filesystem::path png = dir.path() / "frame.png";
  // Ten frames a second for two seconds gives 20 pictures of 100 ms each. The test needs ffmpeg on
  // the path, and the quotes keep the clip's path one shell word.
  const std::string make =
      "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=10:duration=2 -pix_fmt yuv420p "
      "-c:v mpeg4 -q:v 2 '" +
      clip.string() + "'";
  ASSERT_EQ(std::system(make.c_str()), 0);
  devsim::CommandSet set;
  set.AddSubcommand("video", "video", VideoSubcommand);
  std::ostringstream out, err;
  // 1.05 s lies in the middle of the picture shown from 1.0 to 1.1 s, so a small timing error on
  // either side still selects the same frame.
  ASSERT_EQ(set.Main({"video", clip.string(), "--frame", "1.05", "--png", png.string()}, out, err), 0) << err.str();
  EXPECT_NE(out.str().find("frame at 1050 ms, 160x120"), std::string::npos) << out.str();
  std::string error;
  const auto image = ce::sim::ReadPng(png, &error);
  ASSERT_TRUE(image.has_value()) << error;
  ASSERT_EQ(image->width, 160);
  ASSERT_EQ(image->height, 120);
  // ffmpeg's picture at 1.0 s (the frame on screen from 1.0 to 1.1 s).
  const std::string rgbFile = (dir.path() / "ref.rgb").string();
  ASSERT_EQ(std::system(("ffmpeg -v error -y -ss 1.0 -i '" + clip.string() +
                         "' -frames:v 1 -f rawvideo -pix_fmt rgb24 '" + rgbFile + "'")
                            .c_str()),
            0);
  std::ifstream in(rgbFile, std::ios::binary);
  const std::string rgb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 57600 bytes, three per pixel. The loop reads through a raw pointer, so the size has to be
  // settled first.
  ASSERT_EQ(rgb.size(), 160u * 120u * 3u);
  double diff = 0;
  for (int i = 0; i < 160 * 120; ++i) {
    // Each pixel packs red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, while rgb24
    // stores them as three successive bytes.
    const uint32_t p = image->argb[static_cast<size_t>(i)];
    const auto* r = reinterpret_cast<const uint8_t*>(rgb.data()) + 3 * i;
    diff += std::abs(static_cast<int>((p >> 16) & 0xFF) - r[0]) + std::abs(static_cast<int>((p >> 8) & 0xFF) - r[1]) +
            std::abs(static_cast<int>(p & 0xFF) - r[2]);
  }
  // The mean difference per channel must stay under one level out of 255, a total below 57600,
  // which leaves room for rounding in the colour conversion.
  EXPECT_LT(diff / (160.0 * 120.0 * 3.0), 1.0);
  // A FILE without --png, and a missing FILE, are refused.
  EXPECT_NE(set.Main({"video", clip.string(), "--frame", "1"}, out, err), 0);
  EXPECT_NE(set.Main({"video", (dir.path() / "none.mp4").string(), "--png", png.string()}, out, err), 0);
}

}  // namespace
}  // namespace kinolet
