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
  // Tags of real taggers: ID3v2.4 unsynchronised by the tag and by each frame, compressed frames.
  WriteHostFile(base / "card/Real/a.mp3", Id3v24TagUnsynchronised(u"Whole Tag", u"Rock & Roll Band", u"Real") + audio);
  WriteHostFile(base / "card/Real/b.mp3",
                Id3v24FrameUnsynchronised(u"Each Frame", u"Rock & Roll Band", u"Real") + audio);
  WriteHostFile(base / "card/Real/c.mp3", Id3v24Compressed("Packed", "Rock & Roll Band", "Real") + audio);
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
  EXPECT_NE(first.out.find("[songs] 7"), std::string::npos) << first.out;
  // Listed by title, and the ampersand printed once, as the screen shows it.
  EXPECT_NE(first.out.find("  Whole Tag | Rock & Roll Band | Real | \\SDMMC\\Real\\a.mp3"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("  Each Frame | Rock & Roll Band | Real | \\SDMMC\\Real\\b.mp3"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("  Packed | Rock & Roll Band | Real | \\SDMMC\\Real\\c.mp3"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("  First Song | The Band | Debut | \\SDMMC\\Rock\\one.mp3"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("  loose.mp3 | Unknow | Unknow | \\SDMMC\\loose.mp3"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("  Second Song | Other Band | Rock | \\SDMMC\\Rock\\two.wma"), std::string::npos)
      << first.out;
  EXPECT_NE(first.out.find("[albums] 4\n  Debut\n  Real\n  Rock\n  Unknow\n"), std::string::npos) << first.out;
  EXPECT_NE(first.out.find("[authors] 4\n  Other Band\n  Rock & Roll Band\n  The Band\n  Unknow\n"), std::string::npos)
      << first.out;
  EXPECT_EQ(first.out.find("voice.mp3"), std::string::npos) << "an excluded folder's song";

  const auto second = RunDevsim(args);
  ASSERT_EQ(second.code, 0) << second.err;
  EXPECT_NE(second.out.find("\\SDMMC: read \\SDMMC\\_MusicENGLISH.db"), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("\\MyFlashDisk: read \\MyFlashDisk\\_MusicENGLISH.db"), std::string::npos) << second.out;
  // The same listing from the stored file.
  EXPECT_EQ(second.out.substr(second.out.find("[songs]")), first.out.substr(first.out.find("[songs]")));

  // The card's database damaged (cut short, a length word flipped, an end word flipped): the next
  // run scans the card again, lists every song and writes the database whole again.
  fs::path stored;
  for (const auto& entry : fs::recursive_directory_iterator(base / "root"))
    if (entry.path().filename() == "_MusicENGLISH.db" && entry.path().parent_path().filename() == "SDMMC")
      stored = entry.path();
  ASSERT_FALSE(stored.empty());
  const std::string whole = devsim::test::ReadFileText(stored.string());
  const size_t title = whole.find(std::string("\x02\xA0", 2));
  const size_t end = whole.find(std::string("\xF1\xA0", 2));
  ASSERT_NE(title, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  std::string lengthFlipped = whole, endFlipped = whole;
  lengthFlipped[title + 2] = static_cast<char>(lengthFlipped[title + 2] ^ 0x10);
  endFlipped[end + 1] = 0;
  for (const std::string& damaged : {whole.substr(0, whole.size() / 2 + 1), lengthFlipped, endFlipped}) {
    WriteHostFile(stored, damaged);
    const auto again = RunDevsim(args);
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_NE(again.out.find("\\SDMMC: scanned"), std::string::npos) << again.out;
    EXPECT_EQ(again.out.substr(again.out.find("[songs]")), first.out.substr(first.out.find("[songs]")));
    EXPECT_EQ(devsim::test::ReadFileText(stored.string()), whole);
  }
  fs::remove_all(base);
}

TEST(DevsimMusic, RefusesWithoutList) { EXPECT_NE(RunDevsim({"music", "--card", "/"}).code, 0); }

// A card of 2001 songs in a folder tree: the library keeps 500 and says how many it left out,
// on the first run (a scan) and on the next (the stored database read); the flash's songs
// count as kept, not left out.
TEST(DevsimMusic, ACardOfMoreSongsThanTheLibraryHoldsTellsHowManyWereLeftOut) {
  const fs::path base = fs::temp_directory_path() / ("devsim-music-many-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const std::string audio(300, '\xFF');
  for (int i = 0; i < 2001; ++i) {
    const std::string folder = "card/Set" + std::to_string(i % 4) + "/Part" + std::to_string(i % 3);
    WriteHostFile(base / folder / ("song" + std::to_string(i) + ".mp3"), audio);
  }
  WriteHostFile(base / "flash/Music/flash.mp3", audio + Id3v1("Flash Song", "The Band", "Debut"));
  const std::vector<std::string> args{"music",
                                      "--root",
                                      (base / "root").string(),
                                      "--card",
                                      (base / "card").string(),
                                      "--flash",
                                      (base / "flash").string(),
                                      "--list"};
  for (const char* run : {"scan", "stored database"}) {
    SCOPED_TRACE(run);
    const auto r = RunDevsim(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("[songs] 500\n"), std::string::npos) << r.out.substr(0, 400);
    EXPECT_NE(r.out.find("  left out: 1502 songs (the library holds 500)\n"), std::string::npos)
        << r.out.substr(0, 400);
  }
  fs::remove_all(base);
}

// Below the limit nothing is said.
TEST(DevsimMusic, ACardTheLibraryHoldsWholeSaysNothingLeftOut) {
  const fs::path base = fs::temp_directory_path() / ("devsim-music-few-" + std::to_string(::getpid()));
  fs::remove_all(base);
  for (int i = 0; i < 499; ++i)
    WriteHostFile(base / "card" / ("song" + std::to_string(i) + ".mp3"), std::string(300, '\xFF'));
  const auto r = RunDevsim({"music", "--card", (base / "card").string(), "--list"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("[songs] 499\n"), std::string::npos);
  EXPECT_EQ(r.out.find("left out"), std::string::npos);
  fs::remove_all(base);
}

}  // namespace
}  // namespace songstore
