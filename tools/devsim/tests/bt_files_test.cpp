// devsim bt --fetch: the scenario's phone serves a folder next to the scenario file; the fetched
// photo, its name not ASCII, is byte-identical on the device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/devsim/devsim_cli.h"

namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(DevsimBtFiles, FetchesAPhotoFromTheScenarioFolder) {
  const fs::path dir = fs::temp_directory_path() / ("devsim_bt_files_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "phone" / "Photos");
  std::string photo;
  for (int i = 0; i < 3000; ++i) photo.push_back(static_cast<char>((i * 7919) >> 3));
  std::ofstream(dir / "phone" / "Photos" / "caf\xC3\xA9.jpg", std::ios::binary) << photo;
  std::ofstream(dir / "phones.txt") << "phone address=00112233AABB name=\"Anna\" accept=2,6\n"
                                       "folder phone=00112233AABB path=phone\n"  // beside the scenario file
                                       "dial phone=00112233AABB answer_after=1 hangup_after=1\n";
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  std::ostringstream out, err;
  const int code = set.Main({"bt", "--scenario", (dir / "phones.txt").string(), "--fetch", "Photos/caf\xC3\xA9.jpg",
                             "--root", (dir / "device").string()},
                            out, err);
  const std::string o = out.str() + err.str();
  EXPECT_EQ(code, 0) << o;
  EXPECT_NE(o.find("folder \"Photos\": 3 item(s)"), std::string::npos) << o;
  EXPECT_NE(o.find("fetched caf\xC3\xA9.jpg -> \\MyFlashDisk\\Photo\\caf\xC3\xA9.jpg"), std::string::npos) << o;
  EXPECT_NE(o.find("> (L4\\x00c\\x00a\\x00f\\x00\\xE9\\x00.\\x00j\\x00p\\x00g)"), std::string::npos) << o;
  EXPECT_EQ(Read(dir / "device" / "fs" / "MyFlashDisk" / "Photo" / "caf\xC3\xA9.jpg"), photo);

  // A file the phone does not list: the run fails.
  std::ostringstream out2, err2;
  EXPECT_EQ(set.Main({"bt", "--scenario", (dir / "phones.txt").string(), "--fetch", "Photos/none.jpg"}, out2, err2), 1);
  EXPECT_NE(out2.str().find("fetch none.jpg: failed (not listed)"), std::string::npos) << out2.str();
  fs::remove_all(dir);
}

}  // namespace
