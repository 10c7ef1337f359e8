// The default image's pictures leave the programs' own texts readable: screens of the launcher,
// the power-loss countdown, the multimedia warning and two applets, drawn in the device's
// fonts, are read back with tesseract. Every caption the program draws is found, and none of
// the labels the old placeholder pictures carried.
#include <functional>

#include "app_shell/startdeck/tests/launcher_device.h"
#include "app_shell/systemsetting/tests/applet_device.h"
#include "tools/testsupport/screen_ocr.h"

namespace imagetest {
namespace {

// What placeholder pictures used to print: file names, sizes and the names of their regions.
const char* const kPlaceholderWords[] = {"btn_", "listbtn", "480x272",  "startdeck", "status",
                                         "tabs", "caption", "resetgps", "resetfac",  "frame"};

struct Shot {
  std::string name;
  ce::sim::Image image;
  std::vector<std::string> captions;
};

// Read after the device has ended, so that its threads do not compete with tesseract.
void ExpectReadable(const std::vector<Shot>& shots) {
  ASSERT_TRUE(testsupport::OcrAvailable()) << "tesseract-ocr is missing: run tools/setup.sh";
  for (const Shot& s : shots) {
    const auto read = testsupport::OcrSparseText(s.image, s.name);
    ASSERT_TRUE(read) << "tesseract failed on " << s.name;
    const std::string text = testsupport::OcrLowered(*read);
    for (const std::string& caption : s.captions)
      EXPECT_NE(text.find(testsupport::OcrLowered(caption)), std::string::npos)
          << s.name << ": \"" << caption << "\" not read in:\n"
          << text;
    for (const char* word : kPlaceholderWords)
      EXPECT_EQ(text.find(word), std::string::npos) << s.name << ": placeholder text \"" << word << "\" in:\n" << text;
  }
}

class ShellScreensRead : public launchertest::LauncherDevice {};

TEST_F(ShellScreensRead, LauncherPagesShowEveryCaption) {
  launchertest::Model model = launchertest::ImageModel();
  model.real_fonts = true;
  Boot(model);
  std::vector<Shot> shots;
  // One guest step: between two host steps the device's clock runs on freely (timers, the
  // backlight), so a picture is taken in the same step as the wait before it.
  InHost([&] {
    StartLauncher(6000);
    shots.push_back({"favourites", Screen(), {"Navigation", "Music", "Photos", "Video", "Volume"}});
    Tap(441, 229);  // the system tab, as a person taps it
    Wait(2000);
    shots.push_back({"system", Screen(), {"Brightness", "Language", "Volume", "Time zone", "Information", "Reset"}});
  });
  TearDown();
  ExpectReadable(shots);
}

TEST_F(ShellScreensRead, CountdownAndWarningShowTheirTextsAndButtons) {
  launchertest::Model model = launchertest::ImageModel();
  model.real_fonts = true;
  Boot(model);
  std::vector<Shot> shots;
  // One guest step: between two host steps the countdown could run out and the device suspend.
  InHost([&] {
    Start(u"Unplug.exe");
    Wait(1500);
    shots.push_back({"countdown", Screen(), {"External power lost", "Turn the device off", "Yes", "No"}});
    Tap(334, 208);  // no: the device keeps running
    Wait(1000);
    Start(u"Cautionbox.exe");
    Wait(1500);
    shots.push_back({"warning", Screen(), {"Warning", "Do not watch TV while driving", "Accept", "Cancel"}});
  });
  TearDown();
  ExpectReadable(shots);
}

class AppletScreensRead : public applettest::AppletDevice {};

TEST_F(AppletScreensRead, ResetAndInformationPagesShowTheirLabels) {
  applettest::Model model;
  model.real_fonts = true;
  Boot(model);
  std::vector<Shot> shots;
  InHost([&] {  // one guest step, so that the clock runs on only in the waits
    Start(u"Reset.exe", 3000);
    ASSERT_TRUE(PageOpen());
    shots.push_back({"reset", Screen(), {"Reset GPS", "Factory settings", "Calibrate screen"}});
    Exit();  // the exit button, top left
    Wait(2000);
    Start(u"Information.exe", 3000);
    ASSERT_TRUE(PageOpen());
    shots.push_back({"information", Screen(), {"Model", "Software version", "GPS version"}});
  });
  ASSERT_EQ(shots.size(), 2u);
  TearDown();
  ExpectReadable(shots);
}

}  // namespace
}  // namespace imagetest
