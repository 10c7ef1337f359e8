// A screen built from layout templates: a button that pages a five-row list, a list view
// with wrapped text, a caption and a key pad. Scripted stylus input through the window
// system, the events the owner gets, and golden screenshots in the built-in test font.
#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "app_shell/lumguilib/lum_list_box.h"
#include "app_shell/lumguilib/lum_list_view.h"
#include "app_shell/lumguilib/lum_pads.h"
#include "app_shell/lumguilib/tests/lumgui_fixture.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/sim/audio.h"
#include "ce/sim/window_tools.h"
#include "ce/windows.h"
#include "mfc/cwnd.h"
#include "platform/tests/test_device.h"
#include "platform/tests/golden.h"

namespace {

using lumgui_test::kScreenH;
using lumgui_test::kScreenW;

// Each id is handed to a control's Create and comes back as m_nId in OnControlEvent, which is how
// the owner and the expected event list tell the controls apart.
enum ControlId : ce::UINT { kIdNext = 1, kIdList = 2, kIdView = 3, kIdPad = 4, kIdTyped = 5, kIdTitle = 6 };

// The text is what the control held when the event arrived, so a later change to the control does
// not alter the record. The defaulted comparison covers id, code and text.
struct Event {
  ce::UINT id;
  ce::UINT code;
  std::u16string text;
  friend bool operator==(const Event&, const Event&) = default;
};

// What the screen reports to the test thread.
struct Log {
  // Guards events and top, which the screen's own thread writes.
  std::mutex mu;
  std::vector<Event> events;
  // Stays -1 until the first control event has been handled.
  int top = -1;
  // Returns a copy, so the caller can compare it without holding the lock.
  std::vector<Event> Events() {
    std::lock_guard<std::mutex> lock(mu);
    return events;
  }
};

class ItemList : public CLumListBox {
 public:
  void OnListItemDraw(mfc::CDC* dc, mfc::CRect* rect, int item, CLumCtl*) override {
    // The list can ask for rows beyond its last item; with 12 items, a call for item 12 or higher
    // leaves the row blank.
    if (item >= GetItemNums()) return;
    mfc::CString text;
    text.Format(u" Item %d", item);
    dc->SetBkMode(ce::TRANSPARENT);
    dc->SetTextColor(ce::RGB(0, 0, 0));
    dc->DrawText(text, *rect, ce::DT_LEFT | ce::DT_VCENTER | ce::DT_SINGLELINE);
  }
};

// The owner: a window that is also the broker of its controls.
class TestScreen : public mfc::CWnd, public CPostman {
 public:
  explicit TestScreen(Log& log) : log_(log) {}

  // The window comes first because the controls take it as their parent.
  bool Build() {
    if (!CreateEx(0, nullptr, u"LumGuiTest", ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 0, kScreenW, kScreenH}, nullptr,
                  0)) {
      return false;
    }
    SetBackgroundImg(u"BG");
    bool ok = next_.Create(this, this, kIdNext, u"BTN_NEXT");
    // Create stands to the left of && so that it still runs after an earlier control failed.
    ok = list_.Create(this, this, kIdList, u"LIST_ROWS") && ok;
    ok = view_.Create(this, this, kIdView, u"VIEW_TEXT") && ok;
    ok = typed_.Create(this, this, kIdTyped, u"CAPTION_TYPED") && ok;
    ok = title_.Create(this, this, kIdTitle, u"CAPTION_TITLE") && ok;
    // The pad gets its place here and not from a template; LetterKey computes its tap points from
    // the same (110, 92).
    ok = pad_.Create(this, this, kIdPad, 110, 92) && ok;
    // A button template starts hidden, so the button has to be shown explicitly.
    next_.SetVisible(true, false);
    // This already raises LUMCTL_EVENT_OFF, the first entry in the expected event list, before
    // there is any input.
    list_.SetItemNums(12);
    list_.SetVisible(true, false);
    view_.AddItem(u"The quick brown fox jumps over the lazy dog & friends.\nAnother paragraph here.", true);
    Invalidate();
    return ok;
  }

  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override {
    if (msg == ce::WM_LBUTTONDOWN || msg == ce::WM_LBUTTONUP || msg == ce::WM_MOUSEMOVE) {
      // The controls see stylus messages only through this call, made before the base class
      // handles the message.
      BroadcaseMessage(msg, static_cast<ce::UINT>(wParam), lParam);
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
  // All drawing takes place here: the background first, then the controls over it. TRUE tells the
  // window system that the background is done.
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override {
    PaintBackground(*dc, nullptr, nullptr);
    OnControlPaint();
    return ce::TRUE;
  }
  // Constructing the paint DC has the background erased, and destroying it ends the paint. Without
  // it the area would stay invalid and WM_PAINT would keep coming.
  void OnPaint() override { mfc::CPaintDC dc(this); }

  // The event is recorded before the owner acts on it, so events raised by that action come after
  // it in the log. The first lock ends before the controls are called: an event raised inside such
  // a call would enter this method again on the same thread, and std::mutex cannot be locked
  // twice.
  void OnControlEvent(CLumCtl* control, ce::UINT code) override {
    {
      std::lock_guard<std::mutex> lock(log_.mu);
      log_.events.push_back({control->m_nId, code, control->GetText().str()});
    }
    if (control->m_nId == kIdNext && code == LUMCTL_EVENT_CLICKED) list_.MoveNextPage();
    // Text is added on release only, so the held "I", which reports both KEYDOWN and KEYUP, is
    // typed once.
    if (control->m_nId == kIdPad && code == LUMCTL_EVENT_KEYUP) {
      const mfc::CString key = pad_.GetText();
      if (key == mfc::CString(kBackSpace)) {
        text_ = text_.Left(text_.GetLength() - 1);
      } else {
        text_ += key;
      }
      typed_.SetText(text_, true);
    }
    std::lock_guard<std::mutex> lock(log_.mu);
    log_.top = list_.GetTop();
  }

 private:
  Log& log_;
  CLumButton next_;
  ItemList list_;
  CLumListView view_;
  CLumCtl typed_;
  CLumCtl title_;
  CLumKeyPad pad_;
  mfc::CString text_;
};

class ScreenTest : public ::testing::Test {
 protected:
  ScreenTest() : device_(ce::test::Options(dir_)) {
    ce::sim::DrawingOptions options;
    // Keeps the golden pictures independent of the fonts on the host.
    options.test_font_only = true;
    ce::sim::SetDrawingOptions(device_, options);
    lumgui_test::WriteFixture(device_);
    program_ = lumgui_test::ShellProgram(device_, u"Lumtest.exe");
  }

  // Window, controls and message loop share one guest thread, because window messages go to the
  // thread that created the window. The library is loaded before the controls look up their
  // templates. Exit code 1 means that loading failed, 2 that Build failed.
  void StartScreen() {
    program_->StartThread([this] {
      if (!ce::LoadLibrary(u"LumGuiLib.dll")) return ce::DWORD{1};
      TestScreen screen(log_);
      if (!screen.Build()) return ce::DWORD{2};
      ce::MSG msg;
      while (ce::GetMessage(&msg, nullptr, 0, 0) > 0) {
        ce::TranslateMessage(&msg);
        ce::DispatchMessage(&msg);
      }
      return ce::DWORD{0};
    });
  }

  // Compares with tests/golden/<name>.png; NAV_UPDATE_GOLDEN=1 rewrites it.
  void ExpectGolden(const ce::RECT& area, const std::string& name) {
    ce::test::ExpectGolden(ce::sim::CaptureScreen(device_, &area), "app_shell/lumguilib/tests/golden", name);
  }

  // A failed ASSERT leaves this helper only; the calling test goes on.
  void Settle(ce::sim::DeviceInput& input) { ASSERT_TRUE(input.WaitIdle(10000)); }
  void Tap(ce::sim::DeviceInput& input, ce::POINT p) {
    input.StylusDown(p);
    Settle(input);
    input.StylusUp(p);
    Settle(input);
  }

  // Declared before device_, whose options are built from it; members are constructed in this
  // order.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> program_;
  Log log_;
};

constexpr ce::RECT kWhole{0, 0, kScreenW, kScreenH};
constexpr ce::RECT kNextButton{8, 8, 56, 28};
// Letter keys of the pad at (110, 92), 16 x 16 each, eight to a row.
constexpr ce::POINT LetterKey(int i) { return ce::POINT{110 + 16 * (i % 8) + 8, 92 + 16 * (i / 8) + 8}; }

TEST_F(ScreenTest, TapsPagingAndTypingReachTheOwnerInOrder) {
  StartScreen();
  ce::sim::DeviceInput input(device_);
  Settle(input);
  ExpectGolden(kWhole, "screen_initial");

  input.StylusDown(ce::POINT{32, 18});
  Settle(input);
  ExpectGolden(kNextButton, "button_pressed");
  input.StylusUp(ce::POINT{32, 18});
  Settle(input);
  EXPECT_EQ(log_.top, 5) << "the click paged the list";
  ExpectGolden(kWhole, "screen_paged");

  Tap(input, ce::POINT{40, 32 + 16 + 8});  // row 1: item 6
  Tap(input, LetterKey(7));                // "H"
  input.StylusDown(LetterKey(8));          // "I", held: the pad drops the first two moves
  Settle(input);
  for (int i = 0; i < 3; ++i) {
    input.StylusMove(ce::POINT{LetterKey(8).x + i, LetterKey(8).y});
    Settle(input);
  }
  input.StylusUp(LetterKey(8));
  Settle(input);
  Tap(input, ce::POINT{198, 148});  // "abc": lower case, no event
  Tap(input, LetterKey(9));         // "j"
  ExpectGolden(kWhole, "screen_typed");

  const std::vector<Event> expected = {
      {kIdList, LUMCTL_EVENT_OFF, u""},  // SetItemNums clears the selection
      {kIdNext, LUMCTL_EVENT_PRESSED, u"Next"},
      {kIdNext, LUMCTL_EVENT_CLICKED, u"Next"},
      {kIdList, LUMCTL_EVENT_ON, u""},
      {kIdPad, LUMCTL_EVENT_KEYUP, u"H"},
      // The first move after a release elsewhere counts as leaving the button.
      {kIdNext, LUMCTL_EVENT_LEAVE, u"Next"},
      {kIdPad, LUMCTL_EVENT_KEYDOWN, u"I"},
      {kIdPad, LUMCTL_EVENT_KEYUP, u"I"},
      {kIdPad, LUMCTL_EVENT_KEYUP, u"j"},
  };
  EXPECT_EQ(log_.Events(), expected);

  int clicks = 0;
  for (const ce::sim::AudioLogEntry& e : ce::sim::GetAudioLog(device_).entries) {
    if (e.path == u"\\ShellDisk\\Shell\\click_08.wav") ++clicks;
  }
  EXPECT_EQ(clicks, 6) << "one click for each press: button, row, four keys";
}

}  // namespace
