// Settings file, language texts, change notification, file helpers and power handling.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/msgqueue.h"
#include "ce/registry.h"
#include "ce/power.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/file_util.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/memory_division.h"
#include "media/kinolet/services/notifier.h"
#include "media/kinolet/services/power_manager.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/settings_file.h"
#include "media/kinolet/services/simple_str.h"
#include "media/kinolet/services/status_message.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet::services_test {
namespace {

using test::PlayerDevice;

// ---- settings file ----

TEST(SettingsFileTest, LineRules) {
  // One row is a whole file's text, the key to ask for, the value expected back and the number of
  // entries the parser should have stored.
  struct Case {
    const char* text;
    const char16_t* key;
    const char16_t* value;  // null: absent
    size_t count;
  };
  // In the first row the section line, the line starting with a semicolon and the line with an
  // empty key store nothing, so the count is 1. A line is split at its first equals sign without
  // trimming around it: "Key = Value" gives the key "Key " and the value " Value", and "K=a=b"
  // gives the value "a=b".
  const Case cases[] = {
      {"[Root]\r\nA=1\r\n;B=2\r\n=3\r\n", u"A", u"1", 1},
      {"Key = Value\r\n", u"Key ", u" Value", 1},
      {"X=12", u"X", u"12", 1},           // a last line without line end is taken whole
      {"X=1 \r\n", u"X", u"1 ", 1},       // trailing blanks stay
      {"\n\n   Y=2\r\n", u"Y", u"2", 1},  // leading line feeds, then blanks, go
      {"A=1\r\nA=2\r\n", u"A", u"2", 1},  // a later line overwrites
      {"NoEquals\r\n[Section]\r\n", u"NoEquals", nullptr, 0},
      {"K=a=b\r\n", u"K", u"a=b", 1},
  };
  PlayerDevice dev;
  dev.Run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text);
      CSettingsFile file;
      file.LoadText(c.text);
      EXPECT_EQ(file.Count(), c.count);
      // The marker text shows that a failed lookup leaves the caller's string as it was. An empty
      // start value could not tell "untouched" from "cleared".
      std::u16string value = u"<unset>";
      EXPECT_EQ(file.GetString(c.key, value), c.value != nullptr);
      EXPECT_EQ(value, c.value != nullptr ? c.value : u"<unset>");
    }
  });
}

TEST(SettingsFileTest, IntegersSaveAndFonts) {
  PlayerDevice dev;
  // The file has to exist on the device before Run, because both CSettingsFile and CreateSkinFont
  // read it there; CreateSkinFont gets no settings object from the test.
  dev.Write("ShellDisk/VideoPlayer/Skin/AppSettingsFile.txt",
            "[Root]\r\nCloseMessageID=-12abc\r\nLetters=abc\r\nDefaultFontName=Arial\r\nDefaultFontCharSet=128\r\n");
  dev.Run([&] {
    CSettingsFile file;
    const char16_t* path = u"\\ShellDisk\\VideoPlayer\\Skin\\AppSettingsFile.txt";
    ASSERT_TRUE(file.Load(path));
    // An integer is read from the leading number and the rest is ignored, so "-12abc" gives -12.
    // Text without a leading number gives 0, not the default; the default 5 is for a key that is
    // missing.
    EXPECT_EQ(file.GetInt(u"CloseMessageID", 5), -12);
    EXPECT_EQ(file.GetInt(u"Letters", 5), 0);
    EXPECT_EQ(file.GetInt(u"Missing", 5), 5);
    EXPECT_FALSE(file.Save());  // nothing set since the load
    // The character set always comes from the file; the face only when asked for.
    ce::HFONT font{};
    ASSERT_TRUE(CreateSkinFont(font, u"Tahoma", 16, 700, false, 1, 0));
    ce::LOGFONT lf{};
    ASSERT_GT(ce::GetObject(font, sizeof lf, &lf), 0);
    EXPECT_EQ(lf.lfCharSet, 128);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Tahoma");
    EXPECT_EQ(lf.lfQuality, 5);
    ce::DeleteObject(font);
    // The same request with 0x101 instead of 0 as the last argument makes the face name of the
    // file, Arial, replace the passed Tahoma. The previous font was deleted first because this
    // call overwrites the handle.
    ASSERT_TRUE(CreateSkinFont(font, u"Tahoma", 16, 700, false, 1, 0x101));
    ce::GetObject(font, sizeof lf, &lf);
    EXPECT_EQ(std::u16string(lf.lfFaceName), u"Arial");
    ce::DeleteObject(font);
    // Setting a value is what makes Save write: the same call returned false a few lines above.
    file.SetString(u"MessageBoxAutoHide", u"3");
    EXPECT_TRUE(file.Save());
  });
  // Checked on the host after the run. The section line must still come first, and CloseMessageID
  // must be written back as its original text "-12abc", not as the -12 that GetInt returned.
  const std::string saved = dev.ReadHost("ShellDisk/VideoPlayer/Skin/AppSettingsFile.txt");
  EXPECT_EQ(saved.rfind("[Root]\r\n", 0), 0u);
  EXPECT_NE(saved.find("MessageBoxAutoHide=3\r\n"), std::string::npos);
  EXPECT_NE(saved.find("CloseMessageID=-12abc\r\n"), std::string::npos);
}

// ---- language texts ----

std::string LanguageFile(std::u16string_view lines, bool bom = true) {
  // FF FE is the byte order mark of UTF-16 little endian. Passing false leaves it out, to build a
  // file the loader must refuse.
  return (bom ? std::string("\xFF\xFE") : std::string()) + test::Utf16Le(lines);
}

TEST(LanguageTextTest, ParseRules) {
  struct Case {
    std::string bytes;
    int32_t id;
    const char16_t* text;
  };
  // For a repeated id the first text wins, unlike in the settings file, where the last one does. A
  // line without a tab is skipped and reading goes on, while an empty line ends it. Only the first
  // tab separates, so "c\td" keeps its second tab, and " 42x" counts as id 42.
  const Case cases[] = {
      {LanguageFile(u"123\tNow Playing\r\n"), 123, u"Now Playing"},
      {LanguageFile(u"123\tNow Playing\r\n", false), 123, CLanguageText::kFallback},  // no FF FE
      {LanguageFile(u"7\tfirst\r\n7\tsecond\r\n"), 7, u"first"},
      {LanguageFile(u"7\tlast line"), 7, CLanguageText::kFallback},
      {LanguageFile(u"1\ta\r\n\r\n2\tb\r\n"), 2, CLanguageText::kFallback},  // stops at an empty line
      {LanguageFile(u"no tab\r\n3\tc\td\r\n"), 3, u"c\td"},
      {LanguageFile(u" 42x\tspaced\r\n"), 42, u"spaced"},
      {std::string("\xFF"), 1, CLanguageText::kFallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    // Each row gets its own device, so no row can see the English.txt of the one before.
    PlayerDevice d;
    d.Write("ShellDisk/VideoPlayer/Skin/English.txt", c.bytes);
    d.Run([&] {
      CLanguageText texts;
      texts.Reload(CAppPath::GetSkinDir(), u"");
      EXPECT_EQ(std::u16string(texts.GetText(c.id)), c.text);
    });
  }
}

TEST(LanguageTextTest, ReloadFollowsTheLanguageNameAndFallsBackToEnglish) {
  PlayerDevice dev;
  dev.Write("ShellDisk/VideoPlayer/Skin/English.txt", LanguageFile(u"1\tHello\r\n"));
  dev.Write("ShellDisk/VideoPlayer/Skin/French.txt", LanguageFile(u"1\tBonjour\r\n"));
  dev.Write("ShellDisk/VideoPlayer/Skin/German.txt", LanguageFile(u"1\tHallo\r\n", false));
  dev.Run([] {
    CLanguageText texts;
    const std::u16string skin = CAppPath::GetSkinDir();
    texts.Reload(skin, u"French");
    EXPECT_EQ(std::u16string(texts.GetText(1)), u"Bonjour");
    // The load count makes a reload visible that the returned texts would not show, since loading
    // the same file again gives the same text.
    const int32_t loads = texts.LoadCount();
    texts.Reload(skin, u"French");  // same name: no reload
    EXPECT_EQ(texts.LoadCount(), loads);
    texts.Reload(skin, u"");
    EXPECT_EQ(std::u16string(texts.GetText(1)), u"Hello");
    texts.Reload(skin, u"Italian");  // missing: English
    EXPECT_EQ(std::u16string(texts.GetText(1)), u"Hello");
    texts.Reload(skin, u"German");  // no FF FE: counts as loaded and empty, not retried
    EXPECT_EQ(std::u16string(texts.GetText(1)), CLanguageText::kFallback);
    const int32_t afterGerman = texts.LoadCount();
    // Looking up an id that is not there must not start another load, even though the table is
    // empty after the German file.
    texts.GetText(2);
    EXPECT_EQ(texts.LoadCount(), afterGerman);
  });
}

// ---- change notification ----

class Recorder : public CListener {
 public:
  // The code is recorded first, so a call in which the listener removes itself still shows up in
  // calls. The base class then gets the notification too, and its result is passed on.
  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override {
    calls.push_back(code);
    if (removeSelfOn == code && sender != nullptr) sender->RemoveListener(this);
    return CListener::OnNotify(code, sender, value);
  }
  std::vector<int32_t> calls;
  // No code sent in these tests is -1, so a recorder keeps its subscription unless a test sets
  // this.
  int32_t removeSelfOn = -1;
};

TEST(NotifierTest, TwoWayLinksUndoThemselves) {
  PlayerDevice dev;
  dev.Run([] {
    // The recorders are declared outside the inner block so that they outlive the notifier and can
    // show what its destruction did to them.
    Recorder a;
    Recorder b;
    Recorder c;
    {
      CNotifier n;
      n.AddListener(&a);
      n.AddListener(&b);
      n.AddListener(&b);  // twice: called twice
      n.AddListener(&c);
      // The first listener leaves the list while Notify is still walking it. The two after it must
      // be called all the same, b twice because it was added twice.
      a.removeSelfOn = 1100;
      EXPECT_TRUE(n.Notify(1100, &n, 1));
      EXPECT_EQ(a.calls, std::vector<int32_t>{1100});
      EXPECT_EQ(b.calls, (std::vector<int32_t>{1100, 1100}));
      EXPECT_EQ(c.calls, std::vector<int32_t>{1100});
      EXPECT_FALSE(n.HasListener(&a));
      EXPECT_FALSE(a.Follows(&n));
      // While disabled, Notify still returns true but calls nobody, so c stays at its single call.
      n.DisableNotify();
      EXPECT_TRUE(n.Notify(1101, &n, 0));
      EXPECT_EQ(c.calls.size(), 1u);
      n.EnableNotify();
    }  // destroyed: code 0 detaches every listener
    EXPECT_EQ(b.FollowedCount(), 0);
    EXPECT_EQ(c.calls.back(), 0);
    // This is the opposite direction: the listener dies first. It lives on the heap so that it can
    // be deleted while three notifiers still hold it, and each of them must have dropped its
    // pointer.
    auto* d = new Recorder;
    CNotifier n1;
    CNotifier n2;
    CNotifier n3;
    n1.AddListener(d);
    n2.AddListener(d);
    n3.AddListener(d);
    delete d;
    EXPECT_EQ(n1.ListenerCount() + n2.ListenerCount() + n3.ListenerCount(), 0);
  });
}

TEST(StatusMessageTest, PostStoresCountsAndNotifies) {
  PlayerDevice dev;
  dev.Run([] {
    Recorder r;
    CStatusMessage& status = TheStatusMessage();
    status.AddListener(&r);
    // The 300 characters are cut to kMaxText, and the cut text still counts as one post with one
    // notification.
    status.Post(std::u16string(300, u'x').c_str());
    EXPECT_EQ(status.GetText().size(), CStatusMessage::kMaxText);
    EXPECT_EQ(status.PostCount(), 1);
    EXPECT_EQ(r.calls, std::vector<int32_t>{kNotifyStatusText});
    // The status object is reached through a global accessor, while r is local, so the link is
    // undone before r goes out of scope.
    status.RemoveListener(&r);
  });
}

// ---- file helpers ----

// CSimpleStr::Format against the C library's printf on the same patterns, texts longer than
// one scratch buffer included.
TEST(SimpleStrTest, FormatMatchesPrintf) {
  auto printed = [](const char* pattern, auto... args) {
    char buffer[512];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return std::string(buffer);
  };
  // The string starts with other text because Format has to replace the content, not append to it.
  auto formatted = [](const char16_t* pattern, auto... args) {
    CSimpleStr s(u"old text");
    s.Format(pattern, args...);
    return test::Narrow(s.str());
  };
  const std::pair<std::string, std::string> cases[] = {
      {formatted(u"MyList%02d", 7), printed("MyList%02d", 7)},
      {formatted(u"%d X %d", 1024, -768), printed("%d X %d", 1024, -768)},
      {formatted(u"%02u:%02u:%02u", 1u, 2u, 3u), printed("%02u:%02u:%02u", 1u, 2u, 3u)},
      {formatted(u"0:%02lld:%02lld", int64_t{5}, int64_t{59}), printed("0:%02lld:%02lld", 5LL, 59LL)},
      {formatted(u"%2.2f", 29.97), printed("%2.2f", 29.97)},
      {formatted(u"<< %dX", 16), printed("<< %dX", 16)},
      {formatted(u"%08X", 0xBEEFu), printed("%08X", 0xBEEFu)},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
  // Longer than a scratch buffer of 100 characters: the whole text.
  const std::string longName(250, 'n');
  // Here %s takes a 16-bit string, which the C library's %s does not, so the expected text is put
  // together by hand. It has 7 + 250 + 8 = 265 characters.
  const std::u16string wideName = test::Wide(longName);
  EXPECT_EQ(formatted(u"\\SDMMC\\%s.mp4 (%d)", wideName.c_str(), 3), "\\SDMMC\\" + longName + ".mp4 (3)");
}

TEST(FileUtilTest, SizesAndPathParts) {
  struct Size {
    int64_t bytes;
    const char16_t* text;
  };
  // Division by 1024 cuts off and does not round: 1048575 bytes are 1023KB. MB is the largest
  // unit, so 5368709120 bytes read 5120MB; that size also needs more than 32 bits.
  for (const Size s : {Size{0, u"0"}, Size{1023, u"1023"}, Size{1024, u"1KB"}, Size{1048575, u"1023KB"},
                       Size{1048576, u"1MB"}, Size{5368709120LL, u"5120MB"}}) {
    EXPECT_EQ(CFileUtil::FormatFileSize(s.bytes), s.text) << s.bytes;
  }
  // The name is what follows the last backslash, and a path without one gives an empty name. The
  // title ends at the last dot, so "a.b.mp4" gives "a.b"; without a dot it is empty instead of the
  // whole name.
  EXPECT_EQ(CFileUtil::GetFileName(u"\\SDMMC\\a.b.mp4"), u"a.b.mp4");
  EXPECT_EQ(CFileUtil::GetFileName(u"nofolder"), u"");
  EXPECT_EQ(CFileUtil::GetFileTitle(u"\\SDMMC\\a.b.mp4"), u"a.b");
  EXPECT_EQ(CFileUtil::GetFileTitle(u"\\SDMMC\\.hidden"), u"");
  EXPECT_EQ(CFileUtil::GetFileTitle(u"\\SDMMC\\noext"), u"");
  EXPECT_EQ(CFileUtil::GetFolderPath(u"\\SDMMC\\Video\\a.mp4"), u"\\SDMMC\\Video");
  PlayerDevice dev;
  dev.Write("SDMMC/Video/a.mp4", std::string(2000, 'v'));
  dev.Run([] {
    EXPECT_EQ(CAppPath::GetAppDir(), u"\\ShellDisk\\VideoPlayer");
    EXPECT_EQ(CAppPath::GetSkinDir(), u"\\ShellDisk\\VideoPlayer\\Skin");
    EXPECT_TRUE(CFileUtil::FileExists(u"\\sdmmc\\video\\A.MP4"));
    EXPECT_FALSE(CFileUtil::FileExists(u"\\SDMMC\\Video\\b.mp4"));
    EXPECT_EQ(CFileUtil::GetFileSize(u"\\SDMMC\\Video\\a.mp4"), 2000);
    // A missing file gives -1, which keeps it apart from an existing file of 0 bytes.
    EXPECT_EQ(CFileUtil::GetFileSize(u"\\SDMMC\\Video\\b.mp4"), -1);
    EXPECT_GT(CFileUtil::GetFileTime(u"\\SDMMC\\Video\\a.mp4"), 0);
    EXPECT_TRUE(CFileUtil::FolderHasFiles(u"\\SDMMC\\Video"));
    EXPECT_FALSE(CFileUtil::FolderHasFiles(u"\\SDMMC\\None"));
    // The documents folder is the platform's: its default, then the one the device names.
    EXPECT_EQ(CAppPath::GetDocumentsDir(), u"\\My Documents");
    EXPECT_EQ(ce::GetFileAttributes(u"\\My Documents") & ce::FILE_ATTRIBUTE_DIRECTORY, ce::FILE_ATTRIBUTE_DIRECTORY);
    ce::HKEY key{};
    ce::DWORD disposition = 0;
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"System\\Explorer\\Shell Folders", 0, nullptr, 0, 0, nullptr,
                                 &key, &disposition),
              ce::ERROR_SUCCESS);
    const std::u16string docs = u"\\Personal";
    // The size of a REG_SZ value is given in bytes and includes the terminating zero: (9 + 1) * 2
    // = 20 for "\Personal".
    ce::RegSetValueEx(key, u"My Documents", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(docs.c_str()),
                      static_cast<ce::DWORD>((docs.size() + 1) * sizeof(char16_t)));
    ce::RegCloseKey(key);
    // The same call now returns the new folder, so the registry value must be looked up again and
    // not remembered from the first call.
    EXPECT_EQ(CAppPath::GetDocumentsDir(), docs);
    EXPECT_EQ(ce::GetFileAttributes(docs.c_str()) & ce::FILE_ATTRIBUTE_DIRECTORY, ce::FILE_ATTRIBUTE_DIRECTORY);
  });
}

// ---- power ----

TEST(PowerManagerTest, BacklightOverrideWritesOnceAndRestoresOnlyWhatWasThere) {
  PlayerDevice dev;
  dev.Run([] {
    // Only these two timeouts exist beforehand. UseExt is left out on purpose, as the end of the
    // test checks that it is absent again.
    test::WriteDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"ACTimeout", 60);
    test::WriteDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"BatteryTimeout", 30);
    // The event resets itself when a wait succeeds. The first wait below therefore uses up the
    // first signal, and the second wait can only succeed if the manager signals again.
    const ce::HANDLE changed = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"BackLightChangeEvent");
    {
      CPowerManager power;
      EXPECT_FALSE(power.ThreadRunning());  // parameter 125 at 0: no thread
      EXPECT_TRUE(power.EnableBacklightTimeout(false));
      EXPECT_EQ(ce::WaitForSingleObject(changed, 0), ce::WAIT_OBJECT_0);
      uint32_t v = 99;
      test::ReadDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"ACTimeout", v);
      EXPECT_EQ(v, 0u);
      EXPECT_FALSE(power.EnableBacklightTimeout(false));  // second time: nothing written
      EXPECT_NE(ce::WaitForSingleObject(changed, 0), ce::WAIT_OBJECT_0);
    }  // the destructor restores
    uint32_t ac = 0;
    uint32_t battery = 0;
    uint32_t useExt = 0;
    test::ReadDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"ACTimeout", ac);
    test::ReadDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"BatteryTimeout", battery);
    EXPECT_EQ(ac, 60u);
    EXPECT_EQ(battery, 30u);
    // A value that did not exist before must be gone after the restore, not left behind with some
    // number.
    EXPECT_FALSE(test::ReadDword(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", u"UseExt", useExt));
    ce::CloseHandle(changed);
  });
}

TEST(PowerManagerTest, TransitionCodes) {
  struct Case {
    uint32_t message;
    uint32_t flags;
    int32_t code;
  };
  // ON decides even when SUSPEND is set with it, but OFF together with CRITICAL gives no code.
  // Messages other than a transition give 0 too, as the resume row shows with the same ON flag.
  const Case cases[] = {
      {ce::PBT_TRANSITION, ce::POWER_STATE_OFF, 2002},
      {ce::PBT_TRANSITION, ce::POWER_STATE_CRITICAL, 2002},
      {ce::PBT_TRANSITION, ce::POWER_STATE_SUSPEND, 2002},
      {ce::PBT_TRANSITION, ce::POWER_STATE_ON, 2001},
      {ce::PBT_TRANSITION, ce::POWER_STATE_ON | ce::POWER_STATE_SUSPEND, 2001},
      {ce::PBT_TRANSITION, ce::POWER_STATE_OFF | ce::POWER_STATE_CRITICAL, 0},
      {ce::PBT_RESUME, ce::POWER_STATE_ON, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(CPowerManager::CodeForTransition(c.message, c.flags), c.code) << c.flags;
}

// The notification thread calls listeners from its own thread (shares state with the test thread).
class PowerListener : public CListener {
 public:
  // The counters are atomic because this runs on the notification thread while the test thread
  // polls them.
  int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override {
    if (code == kNotifyPowerOff) off.fetch_add(1);
    if (code == kNotifyPowerOn) on.fetch_add(1);
    return CListener::OnNotify(code, sender, value);
  }
  std::atomic<int32_t> off{0};
  std::atomic<int32_t> on{0};
};

TEST(PowerManagerTest, NotificationThreadReportsSuspendAndWakeThenStops) {
  PlayerDevice dev;
  dev.Run([&] {
    PowerListener listener;
    CPowerManager power;
    power.AddListener(&listener);
    ASSERT_TRUE(power.StartNotifications());
    EXPECT_TRUE(power.ThreadRunning());
    ce::GwesPowerOffSystem();  // suspend, then wake
    // The wait ends as soon as both codes have arrived and gives up after 1000 * 10 ms, about ten
    // seconds, so a missing code fails the checks below instead of hanging the test.
    for (int i = 0; i < 1000 && (listener.off.load() == 0 || listener.on.load() == 0); ++i) ce::Sleep(10);
    EXPECT_EQ(listener.off.load(), 1);
    EXPECT_EQ(listener.on.load(), 1);
    // The thread is stopped before the listener is removed, so no notification can come in during
    // the removal.
    power.StopNotifications();
    EXPECT_FALSE(power.ThreadRunning());
    power.RemoveListener(&listener);
  });
}

TEST(MemoryDivisionTest, ReadsItsParametersAndRestoresNothing) {
  PlayerDevice dev;
  dev.Run([] {
    // The parameters must be set before the object is built. Step and minimum are not set here, so
    // 64 and 256 are the defaults.
    TheRegMng().SetIntValue(410, 4096);
    TheRegMng().SetIntValue(413, 0);
    CMemoryDivision division;
    EXPECT_EQ(division.Maximum(), 4096);
    EXPECT_EQ(division.Step(), 64);
    EXPECT_EQ(division.Minimum(), 256);
    EXPECT_FALSE(division.Enabled());
    EXPECT_FALSE(division.Restore());
  });
}

}  // namespace
}  // namespace kinolet::services_test
