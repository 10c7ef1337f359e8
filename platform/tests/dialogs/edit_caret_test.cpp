// The edit box's caret and selection: taps, drags and keys edit the text where the person
// points, with the built-in test font (8 pixels a character).
#include "ce/sip.h"
#include "platform/tests/dialogs/dialog_test_support.h"

namespace ce {
namespace {

constexpr UINT kIddEdit = 330;
constexpr int kIdcEdit = 40;
constexpr DialogItemTemplate kEditItems[] = {
    {WS_VISIBLE, 0, 4, 4, 120, 14, kIdcEdit, u"Edit", u""},
};
constexpr DialogTemplate kEditForm = {WS_POPUP | WS_VISIBLE, 0, 0, 0, 130, 40, u"Edit", {}, 0, kEditItems};
constexpr DialogResource kDialogs[] = {{kIddEdit, &kEditForm}};
constexpr ResourceTable kTable = {{}, kDialogs, {}};

struct EditLog {
  bool closed = false;
  int enters = 0;
};

LRESULT EditFormProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* log = reinterpret_cast<EditLog*>(GetWindowLong(dlg, GWL_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLong(dlg, GWL_USERDATA, lParam);
      SetDlgItemText(dlg, kIdcEdit, u"Harbour");
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) log->closed = true;
      if (LOWORD(wParam) == IDOK) ++log->enters;
      return TRUE;
    case WM_APP:  // the input panel, shown or hidden on the form's own thread
      SipShowIM(static_cast<DWORD>(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

class EditCaretTest : public test::DialogDevice {
 protected:
  EditCaretTest() : input_(device_) { sim::RegisterResources(device_, u"Dlgtest.exe", kTable); }

  void SetUp() override {
    done_ = ServeForm(kIddEdit, EditFormProc, reinterpret_cast<LPARAM>(&log_), &log_.closed, &form_);
    ASSERT_TRUE(input_.WaitIdle(10000));
    for (const sim::WindowInfo& w : sim::ListWindows(device_)) {
      if (w.class_name == u"Edit") box_ = w.rect;
    }
    ASSERT_GT(box_.right, box_.left);
  }
  void TearDown() override {
    ASSERT_TRUE(input_.WaitIdle(10000));
    sim::PostToTopLevelWindows(device_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_EQ(done_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }

  std::u16string Text() {
    char16_t buffer[64] = {};
    program_->Run([&] { GetDlgItemText(HWND{form_.load()}, kIdcEdit, buffer, 64); });
    return buffer;
  }
  // The screen point of the boundary before character i (the text starts 3 pixels in).
  POINT Boundary(int i) const { return POINT{box_.left + 3 + 8 * i, (box_.top + box_.bottom) / 2}; }
  void Type(std::initializer_list<BYTE> keys) { SettledKeys(input_, keys); }

  sim::DeviceInput input_;
  EditLog log_;
  std::atomic<uint32_t> form_{0};
  RECT box_{};
  std::future<INT_PTR> done_;
};

TEST_F(EditCaretTest, TapsDragsAndKeysEditWhereThePersonPoints) {
  struct Step {
    const char* what;
    std::function<void()> act;
    const char16_t* text;
  };
  const Step steps[] = {
      {"a tap after \"Har\", then x",
       [&] {
         SettledTap(input_, Boundary(3));
         Type({BYTE{'X'}});
       },
       u"Harxbour"},
      {"Home, then y",
       [&] {
         Type({BYTE{VK_HOME}, BYTE{'Y'}});
       },
       u"yHarxbour"},
      {"End, backspace",
       [&] {
         Type({BYTE{VK_END}, BYTE{VK_BACK}});
       },
       u"yHarxbou"},
      {"Left twice, Delete",
       [&] {
         Type({BYTE{VK_LEFT}, BYTE{VK_LEFT}, BYTE{VK_DELETE}});
       },
       u"yHarxbu"},
      {"a drag over \"Har\" replaced by q",
       [&] {
         SettledDrag(input_, {Boundary(1), Boundary(2), Boundary(4)});
         Type({BYTE{'Q'}});
       },
       u"yqxbu"},
      {"a tap past the end, backspace",
       [&] {
         SettledTap(input_, POINT{box_.right - 4, Boundary(0).y});
         Type({BYTE{VK_BACK}});
       },
       u"yqxb"},
      {"everything selected by the program, then z",
       [&] {
         program_->Run([&] { SendDlgItemMessage(HWND{form_.load()}, kIdcEdit, EM_SETSEL, 0, -1); });
         Type({BYTE{'Z'}});
       },
       u"z"},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(text::ToUtf8(Text()), text::ToUtf8(s.text)) << s.what;
  }
  // The caret shows at the end while the box has the focus: a dark column after "z".
  const sim::Image shot = sim::CaptureScreen(device_, &box_);
  const int x = 3 + 8;
  bool dark = false;
  for (int y = 0; y < shot.height; ++y) dark = dark || (shot.At(x, y) & 0xFFFFFF) == 0;
  EXPECT_TRUE(dark) << "the caret";
  std::string error;
  sim::WritePng(std::filesystem::path(NAV_BINARY_DIR) / "edit_caret.png", sim::CaptureScreen(device_), &error);
}

// The platform's input panel: a keyboard over the bottom of the screen whose taps type into the
// focused box without taking the focus; shift holds for one letter; its area is asked for.
TEST_F(EditCaretTest, TheInputPanelTypesIntoTheFocusedBoxAndReportsItsArea) {
  auto info = [&] {
    SIPINFO si{};
    si.cbSize = sizeof si;
    BOOL ok = FALSE;
    program_->Run([&] { ok = SipGetInfo(&si); });
    EXPECT_TRUE(ok);
    return si;
  };
  const SIPINFO hidden = info();
  EXPECT_EQ(hidden.fdwFlags, SIPF_OFF);
  EXPECT_EQ(hidden.rcVisibleDesktop.bottom, 272);
  sim::PostToTopLevelWindows(device_, WM_APP, SIPF_ON, 0);
  ASSERT_TRUE(input_.WaitIdle(10000));
  const auto panel = Find(u"", u"SipWndClass");
  ASSERT_TRUE(panel);
  EXPECT_TRUE(panel->visible);
  const SIPINFO shown = info();
  EXPECT_EQ(shown.fdwFlags, SIPF_ON);
  EXPECT_EQ(shown.rcSipRect.left, 0);
  EXPECT_EQ(shown.rcSipRect.right, 480);
  EXPECT_EQ(shown.rcSipRect.bottom, 272);
  EXPECT_GT(shown.rcSipRect.top, 136);
  EXPECT_EQ(shown.rcSipRect.left, panel->rect.left);
  EXPECT_EQ(shown.rcSipRect.top, panel->rect.top);
  EXPECT_EQ(shown.rcVisibleDesktop.bottom, shown.rcSipRect.top);
  EXPECT_EQ(shown.rcVisibleDesktop.top, 0);

  SettledTap(input_, POINT{box_.right - 4, Boundary(0).y});  // the box takes the focus, caret at the end
  // Keys by row and column of eleven: shift, a, b, back-space, 1, space, z, Enter.
  const RECT r = shown.rcSipRect;
  auto key = [&](int row, int column, int units = 1) {
    const int w = r.right - r.left - 2, h = r.bottom - r.top - 2;
    return POINT{r.left + 1 + (w * column / 11 + w * (column + units) / 11) / 2, r.top + 1 + h * row / 4 + h / 8};
  };
  for (const POINT p :
       {key(3, 0, 2), key(2, 0), key(3, 6), key(0, 10), key(0, 0), key(3, 9, 2), key(3, 2), key(2, 9, 2)}) {
    SettledTap(input_, p);
  }
  EXPECT_EQ(text::ToUtf8(Text()), "HarbourA1 z");
  EXPECT_EQ(log_.enters, 1) << "Enter reaches the form as the key";
  EXPECT_TRUE(Find(u"", u"SipWndClass")->visible);

  sim::PostToTopLevelWindows(device_, WM_APP, SIPF_OFF, 0);
  ASSERT_TRUE(input_.WaitIdle(10000));
  EXPECT_FALSE(Find(u"", u"SipWndClass")->visible);
  EXPECT_EQ(info().rcVisibleDesktop.bottom, 272);
  SettledTap(input_, key(2, 0));  // nothing types through a hidden panel
  EXPECT_EQ(text::ToUtf8(Text()), "HarbourA1 z");

  // Enter as a character passes to a box that takes characters (a program that translated the
  // key itself); bad calls are refused.
  program_->Run([&] {
    const HWND form{form_.load()};
    MSG m{GetDlgItem(form, kIdcEdit), WM_CHAR, u'\r', 0, 0, {}};
    EXPECT_FALSE(IsDialogMessage(form, &m));
    EXPECT_FALSE(SipShowIM(2));
    SIPINFO bad{};
    EXPECT_FALSE(SipGetInfo(&bad));
  });
}

}  // namespace
}  // namespace ce
