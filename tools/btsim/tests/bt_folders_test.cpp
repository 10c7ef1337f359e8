// The simulated phone's folders: only what the host folder holds is reachable (no "..", no
// links out of it), names arrive as UTF-16 high byte first, blocks carry at most 800 bytes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tools/btsim/bt_folders.h"

namespace {

namespace fs = std::filesystem;
using btsim::PhoneFolders;

TEST(BtsimFolders, OnlyTheHostFolderIsReachable) {
  const fs::path base = fs::temp_directory_path() / ("btsim_folders_" + std::to_string(::getpid()));
  // A folder left by an aborted run with the same process id would make the symlink calls below
  // throw, because they refuse an existing name.
  fs::remove_all(base);
  fs::create_directories(base / "phone" / "Pics");
  std::ofstream(base / "secret.jpg") << "outside";
  std::ofstream(base / "phone" / "Pics" / "a&b.jpg") << "12345";
  fs::create_directory_symlink(base, base / "phone" / "out");
  fs::create_symlink(base / "secret.jpg", base / "phone" / "link.jpg");

  PhoneFolders f(base / "phone");
  EXPECT_EQ(f.Listing(),
            "<?xml version=\"1.0\"?>\n<!DOCTYPE folder-listing SYSTEM \"obex-folder-listing.dtd\">\n"
            "<folder-listing version=\"1.0\">\n  <folder name=\"Pics\"/>\n</folder-listing>\n");
  EXPECT_FALSE(f.GoUp());
  // "out" leads to a real directory and "Pics/.." resolves to the root itself, yet both are
  // refused: Enter takes one plain child name and follows no link.
  for (const char* bad : {"..", "out", ".", "Pics/..", ""}) EXPECT_FALSE(f.Enter(bad)) << bad;
  EXPECT_FALSE(f.ReadFile("link.jpg"));
  EXPECT_FALSE(f.ReadFile("../secret.jpg"));
  ASSERT_TRUE(f.Enter("Pics"));
  // The parent entry appears only below the root. The listing escapes "&" for XML, while ReadFile
  // takes the raw name.
  EXPECT_NE(f.Listing().find("<parent-folder/>\n  <file name=\"a&amp;b.jpg\" size=\"5\"/>"), std::string::npos);
  EXPECT_EQ(f.ReadFile("a&b.jpg").value_or(""), "12345");
  EXPECT_TRUE(f.GoUp());
  fs::remove_all(base);
}

TEST(BtsimFolders, NamesAndBlocks) {
  // Explicit lengths keep the embedded zero bytes. The pair D83D DE00 gives 0x10000 + (0x3D << 10)
  // + 0x200 = 0x1F600, four bytes in UTF-8.
  const struct {
    std::string utf16;
    std::optional<std::string> utf8;
  } names[] = {
      {std::string("\0A\0b", 4), "Ab"},
      {std::string("\x00\xE9", 2), "\xC3\xA9"},
      {std::string("\xD8\x3D\xDE\x00", 4), "\xF0\x9F\x98\x80"},  // a surrogate pair
      {std::string("\xD8\x3D", 2), std::nullopt},                // a lone high surrogate
      {std::string("\xDE\x00\x00\x41", 4), std::nullopt},        // a lone low surrogate
      {std::string("\x00", 1), std::nullopt},                    // half a unit
  };
  for (const auto& c : names) EXPECT_EQ(btsim::Utf16BigEndianToUtf8(c.utf16), c.utf8);

  // 1700 bytes split into 800, 800 and 100. Each block has a five-byte head ending in the length,
  // high byte first (0x0320 = 800), then data and ">": 5 + 800 + 1 = 806.
  const auto blocks = btsim::TransferBlocks('f', std::string(1700, 'x'));
  ASSERT_EQ(blocks.size(), 3u);
  EXPECT_EQ(blocks[0].substr(0, 5), std::string("<ff\x03\x20", 5));
  EXPECT_EQ(blocks[0].size(), 806u);
  EXPECT_EQ(blocks[2].substr(0, 5), std::string("<ff\x00\x64", 5));
  EXPECT_EQ(blocks[2].back(), '>');
  const auto broken = btsim::TransferBlocks('f', "abc", true);
  ASSERT_EQ(broken.size(), 1u);
  // The true flag drops the closing ">", leaving 5 + 3 bytes. The literal is split because
  // "\x03abc" would read as one hex escape.
  EXPECT_EQ(broken[0], std::string("<ff\x00\x03"
                                   "abc",
                                   8));
  EXPECT_TRUE(btsim::TransferBlocks('d', "").empty());
}

}  // namespace
