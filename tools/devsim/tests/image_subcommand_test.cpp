// devsim installs the default device image into a new root (fresh or configured), keeps a
// root's own files on later runs, and draws the image's gallery.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "ce/kernel.h"
#include "ce/windows.h"
#include "app_shell/shellcommon/stand_ins.h"
#include "tools/devsim/tests/devsim_run.h"
#include "tools/imagegen/src/file_formats.h"

namespace {

namespace fs = std::filesystem;
using devsim::test::ReadFileText;
using devsim::test::RunDevsim;

// The name joins the tag and the process id, so test processes running side by side keep apart.
// Leftovers at that path are deleted and nothing is created, so devsim meets a root that does not
// exist yet. The caller deletes what devsim puts there.
fs::path TempRoot(const std::string& tag) {
  fs::path p = fs::temp_directory_path() / ("devsim-image-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(p);
  return p;
}

TEST(DevsimImage, ProfilesDecideTheFirstBoot) {
  // No --image argument must give the same result as "configured"; "fresh" is the one case that
  // expects neither the backup nor the calibration data.
  struct Case {
    std::vector<std::string> extra;
    bool backup;       // RegBack.fdf present: the first-boot calibration is skipped
    bool calibration;  // the seed carries CalibrationData
  } cases[] = {{{}, true, true}, {{"--image", "configured"}, true, true}, {{"--image", "fresh"}, false, false}};
  for (const Case& c : cases) {
    // The tag is the same on each pass, so the path is too; the removal at the end of a pass, and
    // again in TempRoot, keeps one profile's files from passing for the next one's.
    const fs::path root = TempRoot("profile");
    std::vector<std::string> args{"--root", root.string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const auto r = RunDevsim(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(root / "fs/ShellDisk/Shell/ZUVovud.ini"));
    EXPECT_TRUE(fs::exists(root / "fs/ShellDisk/Shell/resources/ImageTable.xml"));
    EXPECT_TRUE(fs::exists(root / "stores/DSK1/Part00/AUTORUN.INF"));  // the card waits outside
    // Comparing two booleans tests absence as well: a fresh root that does hold the backup fails
    // here, just as a configured one without it does.
    EXPECT_EQ(fs::exists(root / "fs/ShellDisk/Shell/RegBack.fdf"), c.backup);
    EXPECT_NE(r.out.find("HKCU\\ControlPanel\\Volume"), std::string::npos) << r.out;
    EXPECT_EQ(ReadFileText((root / "registry_seed.reg").string()).find("CalibrationData") != std::string::npos,
              c.calibration);
    fs::remove_all(root);
  }
}

TEST(DevsimImage, ARootKeepsItsFilesAndNoneInstallsNothing) {
  const fs::path root = TempRoot("keep");
  ASSERT_EQ(RunDevsim({"--root", root.string()}).code, 0);
  // The temporary stream closes at the end of the statement, so the new text is on disk before the
  // second run starts. One file rewritten and one removed would both show up a run that installs
  // the image again.
  std::ofstream(root / "fs/ShellDisk/Shell/kor.cfg", std::ios::trunc) << "NMEA_COM 7\n";
  fs::remove(root / "fs/ShellDisk/Shell/Volume.wav");
  const auto again = RunDevsim({"--root", root.string(), "--warm", "--storage-card"});
  ASSERT_EQ(again.code, 0) << again.err;
  EXPECT_EQ(ReadFileText((root / "fs/ShellDisk/Shell/kor.cfg").string()), "NMEA_COM 7\n");
  EXPECT_FALSE(fs::exists(root / "fs/ShellDisk/Shell/Volume.wav"));  // a deleted file stays deleted
  EXPECT_TRUE(fs::exists(root / "fs/SDMMC/Deployer.ini"));           // the inserted card holds the fixture
  fs::remove_all(root);

  const fs::path bare = TempRoot("none");
  const auto none = RunDevsim({"--root", bare.string(), "--image", "none"});
  ASSERT_EQ(none.code, 0) << none.err;
  EXPECT_FALSE(fs::exists(bare / "fs/ShellDisk/Shell"));
  // The profile test expects a longer key with this beginning in the output of a run with an
  // image, so its absence here shows that no such registry lines were printed.
  EXPECT_EQ(none.out.find("HKCU\\ControlPanel"), std::string::npos);
  fs::remove_all(bare);
}

TEST(DevsimImage, GalleryShowsEveryPicture) {
  // Just the unique path is wanted here. The name has no dot in it, so replace_extension appends
  // ".png".
  const fs::path file = TempRoot("gallery").replace_extension(".png");
  const auto r = RunDevsim({"image", "--gallery", file.string()});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("pictures"), std::string::npos) << r.out;
  const std::string bytes = ReadFileText(file.string());
  std::string error;
  auto png = imagegen::DecodePng(imagegen::Bytes(bytes.begin(), bytes.end()), &error);
  ASSERT_TRUE(png) << error;
  // The width is exact, while the height has a lower bound alone, so a gallery that grows by more
  // rows still passes.
  EXPECT_EQ(png->canvas.Width(), 1700);
  EXPECT_GT(png->canvas.Height(), 3000);
  fs::remove(file);

  const auto nothing = RunDevsim({"image"});
  EXPECT_EQ(nothing.code, 2);
  EXPECT_NE(nothing.err.find("nothing to do"), std::string::npos) << nothing.err;
  const auto bad = RunDevsim({"--image", "sideways"});
  EXPECT_EQ(bad.code, 2);
}

// The stand-ins open the windows the system looks for and end when closed or tapped.
TEST(DevsimImage, StandInsOpenTheirWindowsAndCloseOnRequest) {
  devsim::CommandSet set;
  devsim::RegisterBuiltins(set);
  int checked = 0;
  // The work comes in two stages: this callback adds the programs to the settings first, and the
  // run function it returns later receives the session made with them.
  set.AddSubcommand("probe", "checks the stand-ins", [&checked](devsim::DeviceSettings& settings) {
    for (const auto& p : shell::ShellStandIns()) {
      if (p.devicePath.find(u"WynShell") != std::u16string::npos) continue;  // it would start the shell
      // The path is narrowed one char16_t at a time, which keeps it intact as long as it is plain
      // ASCII.
      settings.programs.push_back(std::string(p.devicePath.begin(), p.devicePath.end()));
    }
    devsim::Subcommand sub;
    sub.run = [&checked](devsim::Session& session) {
      session.RunAsGuest([&checked] {
        ce::Sleep(500);
        for (const auto& p : shell::ShellStandIns()) {
          const auto& b = p.behaviour;
          if (b.title.empty() || p.devicePath.find(u"WynShell") != std::u16string::npos) continue;
          EXPECT_NE(ce::FindWindow(b.className.empty() ? nullptr : b.className.c_str(), b.title.c_str()), nullptr)
              << std::string(p.devicePath.begin(), p.devicePath.end());
          ++checked;
          for (const auto& [cls, title] : b.moreWindows) {
            EXPECT_NE(ce::FindWindow(cls.c_str(), title.c_str()), nullptr);
            ++checked;
          }
        }
        const ce::HWND nav = ce::FindWindow(u"NavStubClass", u"NavStub");
        EXPECT_TRUE(ce::IsWindowVisible(nav));
        ce::PostMessage(nav, ce::WM_CLOSE, 0, 0);
        // PostMessage returns before the message is handled, so the sleep gives the window's own
        // program time to close it before the next lookup.
        ce::Sleep(500);
        EXPECT_EQ(ce::FindWindow(u"NavStubClass", nullptr), nullptr);
        // A person leaves a full-screen stand-in with a tap.
        const ce::HWND filewalk = ce::FindWindow(u"Filewalk", u"Filewalk");
        // A failed ASSERT leaves just this lambda. The run function still returns 0, but the test
        // is already marked as failed.
        ASSERT_TRUE(filewalk);
        ce::PostMessage(filewalk, ce::WM_LBUTTONUP, 0, 0);
        ce::Sleep(500);
        EXPECT_EQ(ce::FindWindow(u"Filewalk", nullptr), nullptr);
      });
      return 0;
    };
    return sub;
  });
  std::ostringstream out, err;
  EXPECT_EQ(set.Main({"probe"}, out, err), 0) << err.str();
  // The floor catches a list that came back empty or was mostly skipped, where the loops would
  // pass without checking much.
  EXPECT_GE(checked, 20);
}

}  // namespace
