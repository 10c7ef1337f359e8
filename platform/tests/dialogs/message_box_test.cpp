/*
 * Runs message boxes inside a simulated device and checks the text they show, the answer they
 * return and who answers them. The fixture gives a program and a library their own string tables
 * and installs the library with one exported function, which guest code reaches through
 * LoadLibrary and GetProcAddress. StartOnProgram hands back a future with the box's answer, so the
 * test thread can look at the screen, tap a button or wait while the box is up. Two tests put a
 * MessageBoxScript in charge of the answers, and the last one taps the button itself.
 */
#include "ce/kernel.h"
#include "mfc/afx.h"
#include "platform/tests/dialogs/dialog_test_support.h"

namespace ce::message_box_test {
namespace {

constexpr UINT kIdsAsk = 10;
// Both modules use the same id with different texts, so the loaded string tells whose resources
// are current.
constexpr StringResource kProgramStrings[] = {{kIdsAsk, u"program text"}};
constexpr StringResource kLibraryStrings[] = {{kIdsAsk, u"Delete the favourite?"}};
constexpr ResourceTable kProgramTable = {kProgramStrings, {}, {}};
constexpr ResourceTable kLibraryTable = {kLibraryStrings, {}, {}};

// Gives an empty string when the module has no such text, which matches neither table entry.
std::u16string Text(HINSTANCE module) {
  char16_t buf[128];
  return LoadString(module, kIdsAsk, buf, 128) > 0 ? std::u16string(buf) : u"";
}

// The library export: a box with a text of the library's own resources.
int LibraryAsk() {
  // The scope covers both the lookup and the box; the program's resources are expected back once
  // it ends.
  mfc::ModuleStateScope scope(GetModuleHandle(u"LumUi.dll"));
  const std::u16string text = Text(mfc::AfxGetResourceHandle());
  return MessageBox(nullptr, text.c_str(), u"Startdeck", MB_YESNO);
}

class MessageBoxTest : public test::DialogDevice {
 protected:
  MessageBoxTest() {
    sim::RegisterResources(device_, u"Dlgtest.exe", kProgramTable);
    sim::RegisterResources(device_, u"LumUi.dll", kLibraryTable);
    sim::ModuleSpec spec;
    spec.fileName = "LumUi.dll";
    spec.exports = {CE_EXPORT(LibraryAsk)};
    sim::InstallModule(device_, u"\\Windows\\LumUi.dll", spec);
  }
};

TEST_F(MessageBoxTest, LibraryShowsABoxFromItsOwnResourcesAndTheCallersStayCurrent) {
  sim::MessageBoxScript script(
      device_, [](const sim::MessageBoxRecord& box) { ADD_FAILURE() << "unexpected box: " << text::ToUtf8(box.text); });
  script.Expect(IDYES, 10000);
  auto result = StartOnProgram([] {
    const HMODULE library = LoadLibrary(u"LumUi.dll");
    auto ask = reinterpret_cast<int (*)()>(GetProcAddress(library, "LibraryAsk"));
    // -1 means the export was not found and -2 that the library's resources stayed current;
    // neither can pass for IDYES.
    const int answer = ask != nullptr ? ask() : -1;
    // The program's own resources are current again.
    return Text(mfc::AfxGetResourceHandle()) == u"program text" ? answer : -2;
  });
  // Looked for from a guest thread, which holds the device clock while it looks: the box is
  // answered only after 10 s of device time.
  std::optional<sim::WindowInfo> box, text, yes, no;
  device_.NewProcess(u"watcher")->Run([&] {
    // At most 500 sleeps of 10 ms, or 5 s of device time, so the search ends before the scripted
    // answer at 10 s.
    for (int i = 0; i < 500 && !Find(u"No", u"BUTTON"); ++i) Sleep(10);
    box = Find(u"Startdeck", u"Dialog");
    text = Find(u"Delete the favourite?", u"STATIC");
    yes = Find(u"Yes", u"BUTTON");
    no = Find(u"No", u"BUTTON");
  });
  EXPECT_TRUE(box) << "a real box is on the screen while it waits for its answer";
  EXPECT_TRUE(text);
  EXPECT_TRUE(yes);
  EXPECT_TRUE(no);
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), IDYES);
  const auto shown = script.Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"Delete the favourite?");
  EXPECT_TRUE(shown[0].expected);
  EXPECT_EQ(script.Pending(), 0u);
}

TEST_F(MessageBoxTest, AnUnexpectedBoxIsReportedWithItsTextAndNeverHangs) {
  std::vector<std::u16string> reported;
  // Nothing is expected here, so the box goes to the callback and is answered with IDCANCEL.
  sim::MessageBoxScript script(device_, [&](const sim::MessageBoxRecord& box) { reported.push_back(box.text); });
  auto result =
      StartOnProgram([] { return MessageBox(nullptr, u"CreateFile failed on INI file", nullptr, MB_OKCANCEL); });
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), IDCANCEL);
  ASSERT_EQ(reported.size(), 1u);
  EXPECT_EQ(reported[0], u"CreateFile failed on INI file");
}

TEST_F(MessageBoxTest, ABoxIsAnsweredByTappingItsButton) {
  auto result = StartOnProgram([] { return MessageBox(nullptr, u"Retry?", u"Card", MB_RETRYCANCEL); });
  sim::DeviceInput input(device_);
  // The box must be up and drawn before its button is looked up and its rectangle tapped.
  ASSERT_TRUE(input.WaitIdle(10000));
  const auto retry = Find(u"Retry", u"BUTTON");
  ASSERT_TRUE(retry);
  input.Tap(Centre(retry->rect));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), IDRETRY);
}

}  // namespace
}  // namespace ce::message_box_test
