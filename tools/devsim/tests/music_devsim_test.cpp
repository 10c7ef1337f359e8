// devsim music: a device with music on its card and flash; a second run on the same root reads
// the stored database instead of scanning.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "media/songstore/tests/tag_fixtures.h"
#include "tools/devsim/tests/devsim_run.h"

namespace songstore {
namespace {

namespace fs = std::filesystem;
using namespace test;
using devsim::test::RunDevsim;

TEST(DevsimMusic, SecondRunReadsTheStoredDatabase) {
  const fs::path base = fs::temp_directory_path() / ("devsim-music-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const std::string audio(300, '\xFF');
  WriteHostFile(base / "card/Rock/one.mp3", audio + Id3v1("First Song", "The Band", "Debut"));
  WriteHostFile(base / "card/Rock/two.wma", AsfFile(AsfContent(u"Second Song", u"Other Band")));
  WriteHostFile(base / "card/loose.mp3", audio);
  WriteHostFile(base / "flash/Music/flash.mp3", audio + Id3v1("Flash Song", "The Band", "Debut"));
  // The navigation folders the player leaves out, in the file beside its program.
  WriteHostFile(base / "card/NavData/voice.mp3", audio + Id3v1("Turn Left", "Navigator", "Voices"));
  WriteHostFile(base / "root/ShellDisk/Shell/DOVadeviZarEzudov.ini",
                "[NavFolder]\r\nFolder=\\SDMMC\\NavData,\\MyFlashDisk\\NavData\r\n");
  const std::vector<std::string> args{"music",
                                      "--root",
                                      (base / "root").string(),
                                      "--card",
                                      (base / "card").string(),
                                      "--flash",
                                      (base / "flash").string(),
                                      "--list"};
  const auto first = RunDevsim(args);
  ASSERT_EQ(first.code, 0) << first.err;
  EXPECT_NE(first.out.find("\\SDMMC: scanned, wrote \\SDMMC\\_MusicENGLISH.db"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("[songs] 4"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("  First Song | The Band | Debut | \\SDMMC\\Rock\\one.mp3"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("  loose.mp3 | Unknow | Unknow | \\SDMMC\\loose.mp3"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("  Second Song | Other Band | Rock | \\SDMMC\\Rock\\two.wma"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("[albums] 3\n  Debut\n  Rock\n  Unknow\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("[authors] 3\n  Other Band\n  The Band\n  Unknow\n"), std::string::npos) << first.out;
  EXPECT_EQ(first.out.find("voice.mp3"), std::string::npos) << "an excluded folder's song";

  const auto second = RunDevsim(args);
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_NE(second.out.find("\\SDMMC: read \\SDMMC\\_MusicENGLISH.db"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("\\MyFlashDisk: read \\MyFlashDisk\\_MusicENGLISH.db"), std::string::npos) << second.out;
  // The same listing from the stored file.
  EXPECT_EQ(second.out.substr(second.out.find("[songs]")), first.out.substr(first.out.find("[songs]")));
  fs::remove_all(base);
}

TEST(DevsimMusic, RefusesWithoutList) { EXPECT_NE(RunDevsim({"music", "--card", "/"}).code, 0); }

}  // namespace
}  // namespace songstore
