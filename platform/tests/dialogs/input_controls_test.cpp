// Slider, edit box and list box driven by scripted stylus and keys.
#include <atomic>

#include "platform/tests/dialogs/dialog_test_support.h"

namespace ce::input_controls_test {
namespace {

constexpr UINT kIddForm = 310;
constexpr int kIdcSlider = 20, kIdcEdit = 21, kIdcList = 22;
// LBS_NOTIFY makes the list box report selection changes to the dialog. It has no LBS_SORT, so its
// items keep the order in which they are added.
constexpr DialogItemTemplate kFormItems[] = {
    {WS_VISIBLE, 0, 4, 4, 100, 14, kIdcSlider, TRACKBAR_CLASS, u""},
    {WS_VISIBLE, 0, 4, 22, 100, 12, kIdcEdit, u"Edit", u""},
    {LBS_NOTIFY | WS_VISIBLE, 0, 4, 38, 100, 60, kIdcList, u"ListBox", u""},
};
constexpr DialogTemplate kForm = {WS_POPUP | WS_VISIBLE, 0, 0, 0, 110, 104, u"Form", {}, 0, kFormItems};
constexpr DialogResource kDialogs[] = {{kIddForm, &kForm}};
constexpr ResourceTable kTable = {{}, kDialogs, {}};

struct Notice {
  UINT msg;
  WORD code;
  int pos;
  // Lets the tests compare and search for whole notices instead of single fields.
  bool operator==(const Notice&) const = default;
};

// Written by the program's thread; read by the test once that thread has ended.
struct FormLog {
  std::vector<Notice> scrolls;  // WM_HSCROLL: code and position
  std::vector<WORD> editCodes;  // WM_COMMAND notifications from the edit box
  std::vector<WORD> listCodes;  // and from the list box
  bool fromSlider = true;       // every WM_HSCROLL named the slider
  // Set on IDCANCEL. StartForm hands its address to ServeForm as the sign that the form is to end.
  bool closed = false;
  // Atomic because the list box test reads it to work out its taps while the program's thread is
  // still running.
  std::atomic<LONG> itemHeight{0};
};

// The log travels as the dialog's init parameter and is then kept in the window's user data. Until
// WM_INITDIALOG has stored it there, the pointer read at the top is null.
LRESULT FormProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* log = reinterpret_cast<FormLog*>(GetWindowLong(dlg, GWL_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      // Stored before any message goes to a control, because a notice sent back during the setup
      // would look for the log here.
      SetWindowLong(dlg, GWL_USERDATA, lParam);
      log = reinterpret_cast<FormLog*>(lParam);
      SendDlgItemMessage(dlg, kIdcSlider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
      // The thumb starts at 3, away from both ends, so a first report of 0 in the drag test shows
      // that it jumped to the stylus.
      SendDlgItemMessage(dlg, kIdcSlider, TBM_SETPOS, TRUE, 3);
      SendDlgItemMessage(dlg, kIdcEdit, EM_LIMITTEXT, 4, 0);
      for (const char16_t* item : {u"North", u"East", u"South"}) {
        SendDlgItemMessage(dlg, kIdcList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
      }
      log->itemHeight = static_cast<LONG>(SendDlgItemMessage(dlg, kIdcList, LB_GETITEMHEIGHT, 0, 0));
      return TRUE;
    }
    case WM_HSCROLL:
      // The position is a signed 16-bit value in the high word; without the cast to int16_t, -5
      // would be read as 65531.
      log->scrolls.push_back({msg, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam))});
      // Once a notice has named another window, this stays false for good.
      log->fromSlider = log->fromSlider && HWND{static_cast<uint32_t>(lParam)} == GetDlgItem(dlg, kIdcSlider);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) log->closed = true;
      if (LOWORD(wParam) == kIdcEdit) log->editCodes.push_back(HIWORD(wParam));
      if (LOWORD(wParam) == kIdcList) log->listCodes.push_back(HIWORD(wParam));
      return TRUE;
    // FALSE leaves the message to the dialog's default handling.
    default:
      return FALSE;
  }
}

class InputControlsTest : public test::DialogDevice {
 protected:
  InputControlsTest() : input_(device_) { sim::RegisterResources(device_, u"Dlgtest.exe", kTable); }

  // Shows the form on the program's thread and serves it until the test closes it; then
  // runs `after` there with the form still alive.
  void StartForm(std::function<void(HWND)> after) {
    done_ = ServeForm(kIddForm, FormProc, reinterpret_cast<LPARAM>(&log_), &log_.closed, nullptr, std::move(after));
    ASSERT_TRUE(input_.WaitIdle(10000));
  }

  RECT ControlRect(const char16_t* cls) {
    const auto w = Find(u"", cls);
    EXPECT_TRUE(w) << "no control of its class";
    // A missing control gives an empty rectangle next to the recorded failure, so the caller can
    // carry on.
    return w ? w->rect : RECT{};
  }

  // Waits for idle first, so that input already sent is handled before the form is told to close.
  // When the future is ready `after` has run too, and the log and the captured results may be
  // read. It works once per form, because get() uses up the future.
  void CloseForm() {
    ASSERT_TRUE(input_.WaitIdle(10000));
    sim::PostToTopLevelWindows(device_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_EQ(done_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(done_.get(), 0);
  }

  sim::DeviceInput input_;
  FormLog log_;
  std::future<INT_PTR> done_;
};

TEST_F(InputControlsTest, SliderFollowsTheStylusInsideItsRangeAndReportsTheDrag) {
  struct Calls {
    LRESULT posAfterTooHigh = 0, posAfterNarrower = 0, lowAfterNarrower = 0;
  } calls;
  LRESULT posAfterDrag = -1;
  StartForm([&](HWND form) {
    const HWND slider = GetDlgItem(form, kIdcSlider);
    // Read before the calls below move the thumb, so this is where the drag left it.
    posAfterDrag = SendMessage(slider, TBM_GETPOS, 0, 0);
    SendMessage(slider, TBM_SETPOS, TRUE, 50);
    calls.posAfterTooHigh = SendMessage(slider, TBM_GETPOS, 0, 0);
    // The new range -5 to 4 no longer holds the position 10, which has to be pulled down to 4. The
    // lower bound must come back as -5, so each half of the packed range is signed.
    SendMessage(slider, TBM_SETRANGE, TRUE, MAKELPARAM(-5, 4));
    calls.posAfterNarrower = SendMessage(slider, TBM_GETPOS, 0, 0);
    calls.lowAfterNarrower = SendMessage(slider, TBM_GETRANGEMIN, 0, 0);
  });
  const RECT r = ControlRect(TRACKBAR_CLASS);
  const LONG y = (r.top + r.bottom) / 2;
  // From the left end across the middle to well past the right edge: capture keeps the drag.
  SettledDrag(input_, {POINT{r.left + 1, y}, POINT{(r.left + r.right) / 2, y}, POINT{r.right + 40, y}});
  CloseForm();

  // Four is the least the checks below need: a first and a last tracking notice, then the two that
  // end the drag.
  ASSERT_GE(log_.scrolls.size(), 4u);
  EXPECT_TRUE(log_.fromSlider);
  EXPECT_EQ(log_.scrolls.front(), (Notice{WM_HSCROLL, TB_THUMBTRACK, 0}));
  const size_t n = log_.scrolls.size();
  // Covers the tracking notices after the first and stops before the final two: with 6 notices, i
  // runs from 1 to 3. Each position must exceed the one before, so a move that leaves the position
  // unchanged may not be reported.
  for (size_t i = 1; i + 2 < n; ++i) {
    EXPECT_EQ(log_.scrolls[i].code, TB_THUMBTRACK);
    EXPECT_GT(log_.scrolls[i].pos, log_.scrolls[i - 1].pos) << "only moves are reported";
  }
  EXPECT_NE(std::find(log_.scrolls.begin(), log_.scrolls.end(), Notice{WM_HSCROLL, TB_THUMBTRACK, 5}),
            log_.scrolls.end())
      << "the middle of the slider is the middle of the range";
  EXPECT_EQ(log_.scrolls[n - 3], (Notice{WM_HSCROLL, TB_THUMBTRACK, 10})) << "clamped at the top";
  EXPECT_EQ(log_.scrolls[n - 2], (Notice{WM_HSCROLL, TB_THUMBPOSITION, 10}));
  EXPECT_EQ(log_.scrolls[n - 1], (Notice{WM_HSCROLL, TB_ENDTRACK, 10}));
  EXPECT_EQ(posAfterDrag, 10);
  EXPECT_EQ(calls.posAfterTooHigh, 10);
  EXPECT_EQ(calls.posAfterNarrower, 4);
  EXPECT_EQ(calls.lowAfterNarrower, -5);
}

TEST_F(InputControlsTest, EditBoxTakesTypedCharactersUpToItsLimit) {
  std::u16string typed, set;
  StartForm([&](HWND form) {
    char16_t buffer[32];
    GetDlgItemText(form, kIdcEdit, buffer, 32);
    // Taken before SetDlgItemText replaces what was typed.
    typed = buffer;
    // The program's own text is not held to the typing limit.
    SetDlgItemText(form, kIdcEdit, u"Harbour");
    GetDlgItemText(form, kIdcEdit, buffer, 32);
    set = buffer;
  });
  SettledTap(input_, Centre(ControlRect(u"Edit")));
  // N, O, R and T fill the limit of 4 and H is refused. Backspace leaves "nor", which makes room
  // for the 5.
  SettledKeys(input_, {BYTE{'N'}, BYTE{'O'}, BYTE{'R'}, BYTE{'T'}, BYTE{'H'}, BYTE{VK_BACK}, BYTE{'5'}});
  CloseForm();
  EXPECT_EQ(typed, u"nor5");
  EXPECT_EQ(set, u"Harbour");
  // The tap gives the focus notice and four letters give four changes; H gives EN_MAXTEXT and no
  // change. Backspace, the 5 and the program's own SetDlgItemText account for the last three.
  const std::vector<WORD> expected = {EN_SETFOCUS, EN_CHANGE, EN_CHANGE, EN_CHANGE, EN_CHANGE,
                                      EN_MAXTEXT,  EN_CHANGE, EN_CHANGE, EN_CHANGE};
  EXPECT_EQ(log_.editCodes, expected);
}

TEST_F(InputControlsTest, ListBoxTapSelectsAnItemAndATapBelowTheItemsDoesNothing) {
  struct Calls {
    LRESULT selected = 0, count = 0, textLength = 0, badText = 0, badSelect = 0, selectedAfterBad = 0;
    std::u16string text;
  } calls;
  StartForm([&](HWND form) {
    const HWND list = GetDlgItem(form, kIdcList);
    calls.selected = SendMessage(list, LB_GETCURSEL, 0, 0);
    calls.count = SendMessage(list, LB_GETCOUNT, 0, 0);
    char16_t buffer[16] = {};
    calls.textLength =
        SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(calls.selected), reinterpret_cast<LPARAM>(buffer));
    calls.text = buffer;
    // The three items have the indexes 0 to 2, so 3 is the first bad one.
    calls.badText = SendMessage(list, LB_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer));
    calls.badSelect = SendMessage(list, LB_SETCURSEL, 7, 0);
    calls.selectedAfterBad = SendMessage(list, LB_GETCURSEL, 0, 0);
  });
  const RECT r = ControlRect(u"ListBox");
  const LONG h = log_.itemHeight;
  ASSERT_GT(h, 0);
  // The last tap lands about four rows down, below the three items, and must still be inside the
  // box to test anything.
  ASSERT_GT(r.bottom - r.top, 5 * h) << "room below the items";
  const LONG x = (r.left + r.right) / 2;
  // Skips the one-pixel border and two whole rows, then goes half a row further: with rows 12
  // pixels high that is 1 + 24 + 6 = 31 below the top.
  SettledTap(input_, POINT{x, r.top + 1 + 2 * h + h / 2});  // "South"
  SettledTap(input_, POINT{x, r.top + 1 + 2 * h + 1});      // the same item again
  SettledTap(input_, POINT{x, r.top + 1 + 4 * h});          // below the last item
  CloseForm();
  EXPECT_EQ(log_.listCodes, std::vector<WORD>{LBN_SELCHANGE}) << "one change, one notice";
  EXPECT_EQ(calls.selected, 2);
  EXPECT_EQ(calls.count, 3);
  // The length does not count the terminating zero.
  EXPECT_EQ(calls.textLength, 5);
  EXPECT_EQ(calls.text, u"South");
  EXPECT_EQ(calls.badText, LB_ERR);
  EXPECT_EQ(calls.badSelect, LB_ERR);
  EXPECT_EQ(calls.selectedAfterBad, LB_ERR) << "a bad index clears the selection";
}

}  // namespace
}  // namespace ce::input_controls_test
