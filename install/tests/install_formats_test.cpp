// The CRC list, the package cabinets and their manifest, without a device.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app_shell/shellcommon/crc16.h"
#include "install/cabinet/cabinet.h"
#include "install/cardgen/card_builder.h"
#include "install/tallywise/crc_list.h"

// The POSIX headers need not declare environ, so it is declared here for RunProgram, which hands
// it to posix_spawnp to give the child this process's environment.
extern char** environ;

namespace {

using tallywise::ListLineKind;

// Each text goes through ParseCrcList and the resulting kinds are compared in order, so a missing,
// extra or misplaced line fails the case. The outcome depends on shape alone: "1d0f \n" counts as
// an entry although its path is empty, while "1d0f\n" is NoSpace.
TEST(CrcList, LinesAreTakenSkippedOrFailedByTheirShape) {
  struct Case {
    const char* text;
    std::vector<ListLineKind> kinds;
    // Compared only when the first line is an Entry; for the other cases the empty string is a
    // filler.
    const char* firstPath;
  };
  using K = ListLineKind;
  const Case cases[] = {
      {"1d0f \\ShellDisk\\Shell\\Warden.exe\n", {K::Entry}, "\\ShellDisk\\Shell\\Warden.exe"},
      {"1d0f \\SDMMC\\My Music\\a b.mp3\r\r\n", {K::Entry}, "\\SDMMC\\My Music\\a b.mp3"},  // spaces kept, CRs dropped
      {"\n\r\nx\n", {K::Skipped, K::Skipped, K::Skipped}, ""},                              // at most one character
      {"1d0f \\a\n1d0f \\b", {K::Entry, K::Skipped}, "\\a"},                                // last line without LF
      {"1d0f \n", {K::Entry}, ""},                                                          // empty path: fails later
      {"1d0f\n", {K::NoSpace}, ""},
      {" 1d0f \\a\n", {K::Entry}, "\\a"},  // the separator is the first space after the first character
  };
  for (const Case& c : cases) {
    const auto lines = tallywise::ParseCrcList(c.text);
    std::vector<ListLineKind> kinds;
    for (const auto& l : lines) kinds.push_back(l.kind);
    EXPECT_EQ(kinds, c.kinds) << c.text;
    if (!lines.empty() && lines[0].kind == K::Entry) {
      EXPECT_EQ(lines[0].path, c.firstPath) << c.text;
    }
  }
  // The leading space stays in the CRC text, because the search for the separator starts after the
  // first character.
  EXPECT_EQ(tallywise::ParseCrcList(" 1d0f \\a\n")[0].crcText, " 1d0f");
}

// The list is 20,007 bytes: six for "1d0f \", 20,000 letters and the LF. The first 16,383 bytes
// form one piece and the remaining 3,624 the next. That second piece ends in LF but holds no
// space, hence NoSpace, so an overlong line yields two results and no entry.
TEST(CrcList, ALineBeyondTheReadersLimitComesInPieces) {
  const std::string longPath(20000, 'p');
  const auto lines = tallywise::ParseCrcList("1d0f \\" + longPath + "\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].kind, ListLineKind::Skipped);  // the first 16,383 bytes carry no LF
  EXPECT_EQ(lines[1].kind, ListLineKind::NoSpace);
}

TEST(CrcList, ListedValuesReadAsHexLikeTheCRuntime) {
  struct Case {
    const char* text;
    uint16_t computed;
    bool matches;
  };
  // "11d0f" is 0x11D0F, which would equal 0x1D0F if it were cut to 16 bits; it must be compared at
  // full width. "zz" against 0 shows that text without a hex digit is no match, even for a
  // computed CRC of zero.
  const Case cases[] = {
      {"1d0f", 0x1D0F, true},   {"1D0F", 0x1D0F, true},   {"0x1d0f", 0x1D0F, true},
      {"001d0f", 0x1D0F, true}, {"11d0f", 0x1D0F, false},  // above FFFF never matches
      {"1d0fzz", 0x1D0F, true},                            // digits up to the first other character
      {"zz", 0, false},         {"", 0xFFFF, false},      {"ffff", 0xFFFF, true},
  };
  for (const Case& c : cases) EXPECT_EQ(tallywise::CrcMatches(c.text, c.computed), c.matches) << c.text;
}

// The fraction is dropped, not rounded: 2 of 3 is 66.67 and gives 66. A total of zero gives 0, so
// an empty list needs no special case in the caller.
TEST(CrcList, PercentIsTheIntegerPartInSinglePrecision) {
  EXPECT_EQ(tallywise::Percent(1, 4), 25);
  EXPECT_EQ(tallywise::Percent(4, 4), 100);
  EXPECT_EQ(tallywise::Percent(1, 3), 33);
  EXPECT_EQ(tallywise::Percent(2, 3), 66);
  EXPECT_EQ(tallywise::Percent(0, 0), 0);
}

TEST(PackageCrc, TheDecimalValueOfTheCardsFileIsTheModbusCrc) {
  // 7439 in "Deployer.ini" is 0x1D0F; the published check value of CRC-16/MODBUS is 0x4B37.
  EXPECT_EQ(7439, 0x1D0F);
  // A std::string's size leaves out the terminator, so exactly nine bytes enter the CRC; a tenth
  // zero byte would change the value.
  const std::string check = "123456789";
  EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size()), 0x4B37);
}

TEST(CardModelFile, TheShellVersionBecomesThePackagesVersion) {
  // The cases cover replacing the value inside [Shell] while the same key in [Calibration] keeps
  // its 7, adding the key at the end of a [Shell] section that lacks it, and appending the whole
  // section when there is none. A replaced last line without a line end gains CR LF.
  const struct {
    const char* model;
    const char* expected;
  } cases[] = {
      {"[Shell]\r\nModelZQ7=X\r\nVersion=1.0.0\r\n[Calibration]\r\nVersion=7\r\n",
       "[Shell]\r\nModelZQ7=X\r\nVersion=2.0\r\n[Calibration]\r\nVersion=7\r\n"},
      {"[Shell]\r\nModelZQ7=X\r\n[About]\r\n", "[Shell]\r\nModelZQ7=X\r\nVersion=2.0\r\n[About]\r\n"},
      {"[About]\r\nVersion=1\r\n", "[About]\r\nVersion=1\r\n[Shell]\r\nVersion=2.0\r\n"},
      {"[Shell]\r\nVersion=1", "[Shell]\r\nVersion=2.0\r\n"},
      {"", "[Shell]\r\nVersion=2.0\r\n"},
  };
  for (const auto& c : cases) {
    const std::string in = c.model;
    const std::vector<uint8_t> out = cardgen::WithShellVersion(std::vector<uint8_t>(in.begin(), in.end()), "2.0");
    EXPECT_EQ(std::string(out.begin(), out.end()), c.expected) << c.model;
  }
}

// An accepted line is MEMBER|PATH with a non-empty member and a path that starts with a backslash.
// Empty, "." and ".." components, a trailing backslash, a colon, a quote and a forward slash are
// each refused. Comments, blank lines and CR LF endings are allowed.
TEST(CabinetManifest, DevicePathsMustBeAbsoluteAndPlain) {
  struct Case {
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"Warden.exe|\\ShellDisk\\Shell\\Warden.exe\n", true},
      {"# comment\n\nA|\\A\r\n", true},
      {"Warden.exe \\ShellDisk\\Warden.exe\n", false},
      {"|\\A\n", false},
      {"A|ShellDisk\\A\n", false},
      {"A|\\ShellDisk\\..\\Windows\\A\n", false},
      {"A|\\ShellDisk\\.\\A\n", false},
      {"A|\\ShellDisk\\\\A\n", false},
      {"A|\\ShellDisk\\A\\\n", false},
      {"A|\\C:\\A\n", false},
      {"A|\\ShellDisk\\\"A\n", false},
      {"A|\\ShellDisk/A\n", false},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(cabinet::ParseManifest(c.text, &error).has_value(), c.ok) << c.text << " " << error;
  }
  // Parsing without an error string must work too, and formatting the result has to give back the
  // same text with the entries in their order.
  const auto parsed = cabinet::ParseManifest("a|\\X\\a\nb|\\X\\b\n", nullptr);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(cabinet::FormatManifest(*parsed), "a|\\X\\a\nb|\\X\\b\n");
}

// Runs a program with an argument vector (no shell); its exit status.
int RunProgram(const std::vector<std::string>& args) {
  // The pointers refer to the strings in args, which outlive the call. The closing null marks the
  // end of the vector for posix_spawnp.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The name is looked up in PATH. A program that cannot be started gives -1, which callers treat
  // like any other non-zero status.
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and also gives -1, so it cannot pass for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A file that cannot be opened reads as empty, so a comparison with non-empty expected bytes fails
// instead of throwing.
std::vector<uint8_t> ReadHost(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a scratch folder on the host, named after the process id so that test processes
// running at the same time do not share one. Without gcab the tests are skipped; TearDown still
// runs then, with dir_ empty and nothing to remove.
class CabinetTool : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunProgram({"gcab", "--version"}) != 0) GTEST_SKIP() << "gcab is not installed (tools/setup.sh)";
    dir_ = std::filesystem::temp_directory_path() / ("cabinet_" + std::to_string(::getpid()));
    // An earlier process with the same id may have left files behind, and they must not mix with
    // this run's.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "in");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::filesystem::path dir_;
};

TEST_F(CabinetTool, ReadsWhatGcabWrites) {
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before gcab reads it.
  std::ofstream(dir_ / "in" / "_manifest.txt", std::ios::binary) << "Warden.exe|\\ShellDisk\\Shell\\Warden.exe\n";
  // A cabinet data block holds at most 32,768 uncompressed bytes, so 70,000 bytes need three
  // blocks and the reader has to join them.
  std::string program(70000, '\0');
  // i * 7 alone would repeat every 256 bytes; i / 13 shifts the pattern, so byte 0 is 0 and byte
  // 256 is 19. A swapped or repeated block therefore shows in the comparison.
  for (size_t i = 0; i < program.size(); ++i) program[i] = static_cast<char>(i * 7 + i / 13);
  std::ofstream(dir_ / "in" / "Warden.exe", std::ios::binary) << program;
  const std::string cab = (dir_ / "made.cab").string();
  // -n stores bare file names; otherwise the scratch folder's path would be part of the member
  // names checked below. -z selects MSZIP compression, so the reader's decompression is tested as
  // well.
  ASSERT_EQ(RunProgram({"gcab", "-c", "-n", "-z", cab, (dir_ / "in" / "_manifest.txt").string(),
                        (dir_ / "in" / "Warden.exe").string()}),
            0);
  std::string error;
  const auto members = cabinet::ReadCabinet(ReadHost(cab), &error);
  ASSERT_TRUE(members) << error;
  ASSERT_EQ(members->size(), 2u);
  EXPECT_EQ((*members)[0].name, "_manifest.txt");
  EXPECT_EQ((*members)[1].name, "Warden.exe");
  EXPECT_EQ((*members)[1].bytes, std::vector<uint8_t>(program.begin(), program.end()));
}

TEST_F(CabinetTool, GcabExtractsWhatWeWrite) {
  // The bytes 0 and 255 show that content is carried as binary, not as text that ends at a zero.
  std::vector<cabinet::Member> members = {{"_manifest.txt", {'a', '|', '\\', 'a', '\n'}}, {"a", {1, 2, 3, 0, 255}}};
  std::vector<uint8_t> cab;
  std::string error;
  ASSERT_TRUE(cabinet::WriteCabinet(members, cab, &error)) << error;
  std::ofstream(dir_ / "ours.cab", std::ios::binary)
      .write(reinterpret_cast<const char*>(cab.data()), static_cast<std::streamsize>(cab.size()));
  std::filesystem::create_directories(dir_ / "out");
  ASSERT_EQ(RunProgram({"gcab", "-x", "-C", (dir_ / "out").string(), (dir_ / "ours.cab").string()}), 0);
  EXPECT_EQ(ReadHost(dir_ / "out" / "a"), members[1].bytes);
  EXPECT_EQ(ReadHost(dir_ / "out" / "_manifest.txt"), members[0].bytes);
}

// The cuts leave nothing, less than the 36-byte cabinet header, and half the file. The check
// refuses only a result whose first member has all 1000 bytes; an error, an empty list or a
// shorter member passes.
TEST(Cabinet, DamagedBytesAreAnErrorNotACrash) {
  std::vector<uint8_t> cab;
  ASSERT_TRUE(cabinet::WriteCabinet({{"a", std::vector<uint8_t>(1000, 'x')}}, cab, nullptr));
  for (size_t cut : {size_t{0}, size_t{10}, cab.size() / 2}) {
    std::string error;
    const auto r = cabinet::ReadCabinet(std::span<const uint8_t>(cab.data(), cut), &error);
    EXPECT_FALSE(r && !r->empty() && r->front().bytes.size() == 1000) << cut;
  }
}

}  // namespace
