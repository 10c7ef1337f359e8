// devsim bt --fetch: the scenario's phone serves a folder next to the scenario file; the fetched
// photo, its name not ASCII, is byte-identical on the device. Text in and out is UTF-8.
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

// The phone's name, a received message and a sent one: UTF-8 on the command line and in the
// output, the device's own text on the wire.
TEST(DevsimBtFiles, TextInAndOutIsUtf8) {
  const fs::path dir = fs::temp_directory_path() / ("devsim_bt_text_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "phones.txt") << "phone address=00112233AABB name=\"J\xC3\xB6rg\" accept=2\n"
                                       "dial phone=00112233AABB answer_after=1 hangup_after=3\n"
                                       "message phone=00112233AABB at=2 from=\"+4930123\" text=\"Gr\xC3\xBC\xC3\x9F"
                                       "e \xC5\x92\"\n";
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  std::ostringstream out, err;
  const int code = set.Main({"bt", "--scenario", (dir / "phones.txt").string(), "--sms",
                             "Gr\xC3\xBC\xC3\x9F"
                             "e \xC5\x92",
                             "--root", (dir / "device").string()},
                            out, err);
  const std::string o = out.str() + err.str();
  fs::remove_all(dir);
  EXPECT_EQ(code, 0) << o;
  EXPECT_NE(o.find("connected: 00112233AABB \"J\xC3\xB6rg\""), std::string::npos) << o;
  EXPECT_NE(o.find("message received from +4930123: \"Gr\xC3\xBC\xC3\x9F"
                   "e \xC5\x92\""),
            std::string::npos)
      << o;
  // "Œ" is outside the GSM alphabet: the message goes as UCS-2, one character per code unit.
  EXPECT_NE(o.find("0047007200FC00DF006500200152"), std::string::npos) << o;
}

// A transfer cut by the phone's link going fails at the link's end (the file transfer's "link
// closed" event), not after its time limit: the module's log ends within seconds of the cut. The
// cuts are placed from an uncut run's log (shortly after the request for the listing and for the
// file), so they stay inside those steps however the steps before them are timed.
TEST(DevsimBtFiles, ACutTransferFailsAtTheLinksEnd) {
  const fs::path dir = fs::temp_directory_path() / ("devsim_bt_cut_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "phone" / "Pictures");
  std::ofstream(dir / "phone" / "Pictures" / "a.jpg", std::ios::binary) << std::string(40000, 'x');
  std::ofstream(dir / "phones.txt") << "phone address=00112233AABB name=\"Anna\" accept=2,6\n"
                                       "folder phone=00112233AABB path=phone\n"
                                       "dial phone=00112233AABB answer_after=1 hangup_after=1\n";
  const auto fetch = [&](const std::string& faults, int& code) {
    std::ofstream(dir / "faults.txt") << faults;
    devsim::CommandSet set;
    devsim::RegisterBuiltins(set);
    std::ostringstream out, err;
    code = set.Main({"bt", "--scenario", (dir / "phones.txt").string(), "--fetch", "Pictures/a.jpg", "--faults",
                     (dir / "faults.txt").string(), "--root", (dir / "device").string()},
                    out, err);
    return out.str() + err.str();
  };
  // The device time of the first log line holding `what` after `from`.
  const auto timeOf = [](const std::string& o, const std::string& what, const std::string& from = "") {
    const size_t at = o.find(what, o.find(from));
    if (at == std::string::npos) return 0ul;
    const size_t start = o.rfind('\n', at) + 1;
    return std::stoul(o.substr(start, at - start));
  };
  int code = -1;
  const std::string whole = fetch("", code);
  ASSERT_EQ(code, 0) << whole;
  ASSERT_NE(whole.find("fetched"), std::string::npos) << whole;
  const unsigned long listing = timeOf(whole, " > (L3");  // the request for the folder's listing
  const unsigned long file = timeOf(whole, " > (L4");     // the request for the file
  const unsigned long fileEnd = timeOf(whole, " > (qq)", " > (L4");
  ASSERT_GT(listing, 0ul) << whole;
  ASSERT_GT(file, listing) << whole;
  ASSERT_GT(fileEnd, file) << whole;
  // Cuts inside the listing's answer and halfway through the file's blocks.
  for (const unsigned long cut : {listing + 40, file + (fileEnd - file) / 2}) {
    SCOPED_TRACE(cut);
    const std::string o = fetch("disconnect t=" + std::to_string(cut) + "\n", code);
    EXPECT_EQ(code, 1) << o;
    EXPECT_EQ(o.find("fetched"), std::string::npos) << o;
    EXPECT_NE(o.find(cut > file ? "fetch a.jpg: failed" : "folder Pictures: refused"), std::string::npos) << o;
    // The last line of the module's log: its device time.
    const size_t last = o.rfind(" > (");
    ASSERT_NE(last, std::string::npos) << o;
    const size_t start = o.rfind('\n', last) + 1;
    EXPECT_LT(std::stoul(o.substr(start, last - start)), cut + 5000ul) << o;
  }
  fs::remove_all(dir);
}

// Text the device's code page cannot carry is refused, never sent with "?" in its place; text it
// can carry goes.
TEST(DevsimBtFiles, MessageTextOutsideTheCodePageIsRefused) {
  const fs::path dir = fs::temp_directory_path() / ("devsim_bt_sms_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(dir / "phones.txt") << "phone address=00112233AABB name=\"Anna\" accept=2\n"
                                       "dial phone=00112233AABB answer_after=1 hangup_after=1\n"
                                       "message phone=00112233AABB answer=MO\n";
  const struct {
    const char* text;
    bool goes;
  } cases[] = {
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x82\xAC",
       false},                  // Cyrillic
      {"\xE4\xB8\xAD", false},  // a CJK character
      {"Gr\xC3\xBC\xC3\x9F"
       "e \xE2\x82\xAC",
       true},  // all in the code page
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    devsim::CommandSet set;
    devsim::RegisterBuiltins(set);
    std::ostringstream out, err;
    const int code = set.Main(
        {"bt", "--scenario", (dir / "phones.txt").string(), "--sms", c.text, "--root", (dir / "device").string()}, out,
        err);
    const std::string o = out.str() + err.str();
    EXPECT_EQ(code, c.goes ? 0 : 1) << o;
    EXPECT_EQ(o.find("message to 0123: sent\n") != std::string::npos, c.goes) << o;
    EXPECT_EQ(o.find("(MD") != std::string::npos, c.goes) << "nothing goes to the phone for refused text\n" << o;
    if (!c.goes) {
      EXPECT_NE(o.find("message to 0123: not sent: "), std::string::npos) << o;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
