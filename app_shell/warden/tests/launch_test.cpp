// Launch codes over recording programs.
#include <map>

#include "app_shell/warden/tests/shell_test_device.h"

namespace shelltest::launch_test {
namespace {

struct Target {
  const char16_t* path;
  const char16_t* title;
};

// Several programs share a window title, such as "WynSettings" and "DTV". The title therefore
// can't tell which one was started, and the test counts starts by file name instead.
const Target kTargets[] = {
    {u"Tunedeck.exe", u"Music"},
    {u"Pictarn.exe", u"Photo"},
    {u"Cautionbox.exe", u"UnplugApp"},
    {u"\\ShellDisk\\VideoPlayer\\Kinolet.exe", u"ksMediaPlayerWindow"},
    {u"Tvbridge.exe", u"DTV"},
    {u"\\ShellDisk\\DTV\\Dtvtuner.exe", u"DTV"},
    {u"Filewalk.exe", u"Filewalk"},
    {u"Brightness.exe", u"WynSettings"},
    {u"Chargeview.exe", u"Chargeview"},
    {u"Language.exe", u"WynSettings"},
    {u"Volume.exe", u"WynSettings"},
    {u"Information.exe", u"WynSettings"},
    {u"Reset.exe", u"WynSettings"},
    {u"Meridian.exe", u"WynSettings"},
    {u"Phonedeck.exe", u"Bluetooth Menu"},
    {u"Contacts.exe", u"Contacts"},
};

// Programs missing from starts are expected not to start at all, so each case also checks that its
// codes launch nothing else.
struct LaunchCase {
  const char* name;
  std::vector<ce::WPARAM> codes;
  std::map<std::string, int> starts;  // program file name -> starts caused by the codes
  std::function<void()> setup;        // guest thread, before the codes
  std::function<void()> check;        // guest thread, after them
  bool navigation = true;             // the navigation program is installed
};

// Without a backslash rfind gives npos, and npos + 1 wraps to 0, so "Tunedeck.exe" stays whole
// while "\ShellDisk\DTV\Dtvtuner.exe" becomes "Dtvtuner.exe". The narrowing to char suits ASCII
// names, which is what the table holds.
std::string Name(const char16_t* path) {
  std::u16string p = path;
  p = p.substr(p.rfind(u'\\') + 1);
  return std::string(p.begin(), p.end());
}

class LaunchTest : public ShellDevice, public ::testing::WithParamInterface<LaunchCase> {
 protected:
  // Phonedeck and Contacts are running before Warden starts, since their codes post commands to an
  // open window. The other targets are recorded and left for the codes to start.
  void Boot(bool navigation) {
    startdeck_ = Record(u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck);
    Record(u"Igniter.exe", u"Igniter", shell::kHeartbeatIgniter);
    Record(u"Positor.exe", u"");
    for (const Target& t : kTargets) targets_[Name(t.path)] = Record(t.path, t.title);
    if (navigation) {
      targets_["NavStub.exe"] = Record(u"\\ShellDisk\\Navi\\NavStub.exe", u"NavStub", 0, u"NavStubClass");
    }
    WriteModel(ModelText());
    StartProgram(u"Igniter.exe");
    StartProgram(u"Phonedeck.exe");
    StartProgram(u"Contacts.exe");
    StartProgram(u"Warden.exe");
    Wait(5000);
  }

  std::shared_ptr<Recording> startdeck_;
  std::map<std::string, std::shared_ptr<Recording>> targets_;
};

TEST_P(LaunchTest, StartsOrFrontsWhatTheCodeNames) {
  InHost([&] {
    const LaunchCase& c = GetParam();
    Boot(c.navigation);
    if (c.setup) InHost(c.setup);
    std::map<std::string, int> before;
    // Boot has already started two of the targets, so the counts are compared with this snapshot
    // and not with zero.
    for (auto& [name, r] : targets_) before[name] = r->Starts();
    for (ce::WPARAM code : c.codes) {
      ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_LAUNCH_APP, code));
      // The pause lets a program open its window before the next code. With {4, 4} the second code
      // has to find the navigation window and bring it to the front.
      Wait(1500);
    }
    for (auto& [name, r] : targets_) {
      const auto it = c.starts.find(name);
      EXPECT_EQ(r->Starts() - before[name], it == c.starts.end() ? 0 : it->second) << name;
    }
    if (c.check) InHost(c.check);
  });
}

// Video and TV need an acceptance flag. Without it Cautionbox.exe starts and TO_LAUNCH_VIDEO_DTV
// records what was asked for, 0 for video and 1 for TV. Code 8 lies inside the range but starts
// nothing.
const LaunchCase kCases[] = {
    {"NothingBelowFourEightAndAbove22", {0, 1, 2, 3, 8, 23, 100}, {}, nullptr, nullptr},
    {"Navigation", {4}, {{"NavStub.exe", 1}}, nullptr, nullptr},
    {"NavigationRunningIsFronted",
     {4, 4},
     {{"NavStub.exe", 1}},
     nullptr,
     [] { EXPECT_EQ(ce::GetForegroundWindow(), ce::FindWindow(u"NavStubClass", u"NavStub")); }},
    {"Music", {5}, {{"Tunedeck.exe", 1}}, nullptr, nullptr},
    {"Photo",
     {6},
     {{"Pictarn.exe", 1}},
     nullptr,
     [] { EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"IfPhotoIsAlive"), 0xFFFF); }},
    {"VideoTwiceWithoutAcceptance",
     {7, 7},
     {{"Cautionbox.exe", 2}},
     nullptr,
     [] { EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"TO_LAUNCH_VIDEO_DTV"), 0); }},
    {"VideoAccepted",
     {7},
     {{"Kinolet.exe", 1}},
     [] {
       // One launch uses the acceptance up: the check below expects the flag back at 0, so a later
       // launch would need a new one.
       SetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ACEPT_LAUNCH_VIDEO", ce::REG_DWORD, Dword(1));
       ce::CreateDirectory(u"\\ShellDisk\\VideoPlayer", nullptr);
       WriteFileBytes(u"\\ShellDisk\\VideoPlayer\\ksStatus.bin", "resume");
       // DeleteFile fails on a read-only file, so removing the record takes clearing this
       // attribute first.
       ce::SetFileAttributes(u"\\ShellDisk\\VideoPlayer\\ksStatus.bin", ce::FILE_ATTRIBUTE_READONLY);
     },
     [] {
       EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ACEPT_LAUNCH_VIDEO"), 0);
       EXPECT_EQ(ce::GetFileAttributes(u"\\ShellDisk\\VideoPlayer\\ksStatus.bin"), ce::INVALID_FILE_ATTRIBUTES)
           << "the resume record goes, read-only or not";
     }},
    {"TvWithoutAcceptance",
     {9},
     {{"Cautionbox.exe", 1}},
     nullptr,
     [] { EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"TO_LAUNCH_VIDEO_DTV"), 1); }},
    {"TvAcceptedBridge",
     {9},
     {{"Tvbridge.exe", 1}},
     [] {
       SetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ACEPT_LAUNCH_DTV", ce::REG_DWORD, Dword(1));
       // With this flag as well as the acceptance, TV goes to Tvbridge.exe. The TvAcceptedTuner
       // case leaves it out and gets Dtvtuner.exe.
       SetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ENABLE_ZQ6_ZQ7_DTV", ce::REG_DWORD, Dword(1));
     },
     [] { EXPECT_EQ(GetDword(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ACEPT_LAUNCH_DTV"), 0); }},
    {"TvAcceptedTuner",
     {9},
     {{"Dtvtuner.exe", 1}},
     [] { SetValue(ce::HKEY_LOCAL_MACHINE, u"Platform", u"ACEPT_LAUNCH_DTV", ce::REG_DWORD, Dword(1)); },
     nullptr},
    {"Applets",
     {10, 11, 12, 13, 14, 15, 16, 17},
     {{"Filewalk.exe", 1},
      {"Brightness.exe", 1},
      {"Chargeview.exe", 1},
      {"Language.exe", 1},
      {"Volume.exe", 1},
      {"Information.exe", 1},
      {"Reset.exe", 1},
      {"Meridian.exe", 1}},
     nullptr,
     nullptr},
};

INSTANTIATE_TEST_SUITE_P(Codes, LaunchTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LaunchTest, NavigationMissingGivesNoticeZero) {
  InHost([&] {
    Boot(false);
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_LAUNCH_APP, shell::kLaunchNavigation));
    Wait(1500);
    // The whole list is compared, so the notice must come once and no other notice may have come
    // since the boot.
    EXPECT_EQ(startdeck_->WParams(shell::WM_AP_SHELL_NOTICE),
              (std::vector<ce::WPARAM>{shell::kNoticeNavigationNotStarted}));
  });
}

// The phone must get its commands in the order of the posts. The second window belongs to a new
// run of the program, so a handle kept from the first would no longer reach it.
TEST_F(LaunchTest, PhoneAndContactsCodesPostTheirCommandsAndFindARestartedWindow) {
  InHost([&] {
    Boot(true);
    for (ce::WPARAM code : {18, 19, 21, 22, 20}) {
      ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_LAUNCH_APP, code));
      Wait(200);
    }
    EXPECT_EQ(targets_["Phonedeck.exe"]->WParams(shell::WM_AP_BT_MENU_COMMAND), (std::vector<ce::WPARAM>{1, 2, 3, 5}));
    EXPECT_EQ(targets_["Contacts.exe"]->WParams(shell::WM_AP_CONTACTS_SHOW), (std::vector<ce::WPARAM>{0}));
    // The phone program ends and starts again: its new window is looked up.
    ASSERT_TRUE(Post(shell::kTitlePhone, ce::WM_CLOSE));
    Wait(200);
    StartProgram(u"Phonedeck.exe");
    Wait(200);
    ASSERT_TRUE(Post(shell::kTitleWarden, shell::WM_AP_LAUNCH_APP, 18));
    Wait(200);
    // The recording goes on across the restart, so the earlier four commands are still in the list
    // and code 18 adds another 1 at the end.
    EXPECT_EQ(targets_["Phonedeck.exe"]->WParams(shell::WM_AP_BT_MENU_COMMAND),
              (std::vector<ce::WPARAM>{1, 2, 3, 5, 1}));
  });
}

}  // namespace
}  // namespace shelltest::launch_test
