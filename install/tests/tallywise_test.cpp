// Tallywise's check over lists and files made here, and the program's boxes.
#include <string>
#include <vector>

#include "install/common/install_common.h"
#include "install/tallywise/list_check.h"
#include "install/tests/install_device.h"

namespace installtest {
namespace {

// Collects what one or more checks report through their events, in the order of the calls.
struct Seen {
  std::vector<int> percents;
  std::vector<std::u16string> paths;
  std::vector<uint32_t> fileErrors;
  int noConfiguration = 0;
};

// The callbacks keep a reference to seen, not a copy, so it must outlive the returned events.
// Using one Seen for several calls adds up their reports.
tallywise::CheckEvents Recording(Seen& seen) {
  tallywise::CheckEvents e;
  e.progress = [&seen](const std::u16string& path, int percent) {
    seen.paths.push_back(path);
    seen.percents.push_back(percent);
  };
  e.fileError = [&seen](const std::u16string&, uint32_t error) { seen.fileErrors.push_back(error); };
  e.noConfiguration = [&seen] { ++seen.noConfiguration; };
  return e;
}

// Puts the files on the simulated device before each test and runs CheckList against them through
// InHost. The tests build their lists with Line, so the listed CRCs follow the contents in files_
// and need no change when those are edited.
class TallywiseCheck : public InstallDevice {
 protected:
  // Four files with known contents; one path holds a space.
  void SetUp() override {
    InstallDevice::SetUp();
    for (const auto& [path, bytes] : files_) Write(Wide(path), bytes);
  }
  // Each call writes its list to the same path. The result is assigned through a reference inside
  // the InHost callback, because CheckList has to run there while the test needs the value here.
  tallywise::CheckResult Check(const std::string& list, Seen& seen) {
    Write(u"\\SDMMC\\list.txt", list);
    tallywise::CheckResult r;
    InHost([&] { r = tallywise::CheckList(u"\\SDMMC\\list.txt", Recording(seen)); });
    return r;
  }

 public:
  // Builds "CRC path LF" for file i, with the file's real CRC unless crc replaces it. It is public
  // because the case table's lambdas reach it through a TallywiseCheck&, and the derived test
  // class may not use a protected member through a reference to its base.
  std::string Line(size_t i, const char* crc = nullptr) {
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04x", CrcOf(files_[i].second));
    return std::string(crc ? crc : hex) + " " + files_[i].first + "\n";
  }

 protected:
  // Line takes positions in this list, so the order matters to the cases: 2 is the empty file,
  // whose CRC is the start value ffff, and 3 the large one.
  const std::vector<std::pair<std::string, std::string>> files_ = {
      {"\\ShellDisk\\Shell\\Warden.exe", "warden v2"},
      {"\\ShellDisk\\Shell\\Start deck.exe", "startdeck v2"},
      {"\\ShellDisk\\Shell\\Empty.txt", ""},
      {"\\ShellDisk\\Shell\\LumApi.dll", std::string(40000, 'L')},  // more than one read chunk
  };
};

// The percentage is the line's number over all lines, blank ones included. Three files and an
// empty line therefore report 25, 50 and 75 and still pass without reaching 100. A failing line
// reports its progress first and then ends the check: a wrong CRC on the first of two lines gives
// only 50.
TEST_F(TallywiseCheck, ProgressCountsEveryLineAndChecksOnlyEntries) {
  struct Case {
    const char* name;
    std::function<std::string(TallywiseCheck&)> list;
    bool ok;
    std::vector<int> percents;
  };
  const std::vector<Case> cases = {
      {"four files",
       [](TallywiseCheck& t) { return t.Line(0) + t.Line(1) + t.Line(3) + t.Line(2); },
       true,
       {25, 50, 75, 100}},
      {"three files and an empty line",
       [](TallywiseCheck& t) { return t.Line(0) + t.Line(1) + t.Line(3) + "\n"; },
       true,
       {25, 50, 75}},
      {"CR LF and a path with a space",
       [](TallywiseCheck& t) {
         // size() - 1 is the position of the LF, so the CR goes in just before it.
         std::string l = t.Line(1);
         return l.insert(l.size() - 1, "\r");
       },
       true,
       {100}},
      {"0x prefix", [](TallywiseCheck& t) { return "0x" + t.Line(0); }, true, {100}},
      {"an empty file listed ffff passes", [](TallywiseCheck& t) { return t.Line(2, "ffff"); }, true, {100}},
      {"a wrong CRC stops the check", [](TallywiseCheck& t) { return t.Line(0, "1234") + t.Line(1); }, false, {50}},
      {"a value above FFFF", [](TallywiseCheck& t) { return "1" + t.Line(0); }, false, {100}},
      {"a line without a space", [](TallywiseCheck& t) { return std::string("1d0f\n") + t.Line(0); }, false, {50}},
      {"an empty list", [](TallywiseCheck&) { return std::string(); }, true, {}},
  };
  for (const Case& c : cases) {
    Seen seen;
    const auto r = Check(c.list(*this), seen);
    EXPECT_EQ(r.ok, c.ok) << c.name;
    EXPECT_EQ(seen.percents, c.percents) << c.name;
    // A wrong CRC or a missing space fails the check without a file error; that event is for files
    // that cannot be read.
    EXPECT_TRUE(seen.fileErrors.empty()) << c.name;
  }
}

TEST_F(TallywiseCheck, AMissingFileOrAnEmptyPathIsAFileErrorThenAFailure) {
  // ffff is the CRC of no bytes at all, so the second list would pass if an empty path were taken
  // for an empty file.
  for (const std::string& list : {std::string("1d0f \\ShellDisk\\Shell\\Gone.exe\n"), std::string("ffff \n")}) {
    Seen seen;
    const auto r = Check(list, seen);
    EXPECT_FALSE(r.ok) << list;
    EXPECT_EQ(seen.fileErrors.size(), 1u) << list;
  }
}

// Without Deployer.ini the path is empty and the event fires once. With it, 0, 1 and 2 select the
// lists of [Shell], [DTV] and [VideoPlayer], and 3 has no section and gives an empty path.
TEST_F(TallywiseCheck, TheInstalledPackageChoosesTheListAndAMissingFileIsReported) {
  Seen seen;
  std::u16string path;
  InHost([&] { path = tallywise::ListPathFor(0, Recording(seen)); });
  EXPECT_TRUE(path.empty());
  EXPECT_EQ(seen.noConfiguration, 1);
  Write(u"\\SDMMC\\Deployer.ini",
        "[Shell]\r\nCRCLISTPath=\\SDMMC\\s.txt\r\n[DTV]\r\nCRCLISTPath=\\SDMMC\\d.txt\r\n[VideoPlayer]\r\n"
        "CRCLISTPath=\\SDMMC\\v.txt\r\n");
  const std::vector<std::pair<uint32_t, std::u16string>> cases = {
      {0, u"\\SDMMC\\s.txt"}, {1, u"\\SDMMC\\d.txt"}, {2, u"\\SDMMC\\v.txt"}, {3, u""}};
  for (const auto& c : cases) {
    InHost([&] { path = tallywise::ListPathFor(c.first, Recording(seen)); });
    EXPECT_EQ(path, c.second) << c.first;
  }
  // A list that cannot be opened passes without a check.
  tallywise::CheckResult r;
  InHost([&] { r = tallywise::CheckList(u"\\SDMMC\\s.txt", Recording(seen)); });
  EXPECT_TRUE(r.ok);
  // The zero count tells this pass from one in which files were really compared.
  EXPECT_EQ(r.checked, 0u);
}

TEST_F(TallywiseCheck, TheProgramEndsOnSuccessAndAfterTheErrorBoxsOk) {
  Write(u"\\SDMMC\\Deployer.ini", "[VideoPlayer]\r\nCRCLISTPath=\\SDMMC\\list.txt\r\n");
  // The value 2 selects [VideoPlayer], the only section in this Deployer.ini, so the program finds
  // list.txt through it.
  InHost([] { install::WritePlatformFlag(install::kNowInstalledCab, 2); });
  Write(u"\\SDMMC\\list.txt", Line(0) + Line(1));
  EXPECT_FALSE(RunUntilRestartOrEnd(u"\\SDMMC\\Tallywise.exe", 60000));
  EXPECT_TRUE(device_->FindProcess(u"Tallywise.exe") == nullptr);
  EXPECT_TRUE(Boxes().empty());

  // The installation waits for the check: the error box's OK ends it.
  Write(u"\\SDMMC\\list.txt", Line(0) + Line(1, "0"));
  // The answer has to be arranged before the program starts, since the next call runs it to its
  // end. The first entry still matches, so the box comes from the second, listed as 0.
  boxes_->Expect(ce::IDOK, 3000);
  EXPECT_FALSE(RunUntilRestartOrEnd(u"\\SDMMC\\Tallywise.exe", 60000));
  // Comparing the whole list also proves that just one box was shown.
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{u"CRC Check error!"});
  EXPECT_TRUE(device_->FindProcess(u"Tallywise.exe") == nullptr) << "ended by the box's OK";
}

}  // namespace
}  // namespace installtest
