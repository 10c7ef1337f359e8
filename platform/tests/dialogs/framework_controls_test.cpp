// The framework's control objects inside a CDialog: owner drawing reflected to the button's
// object, slider notices naming the slider's object, the edit box's limit.
#include "mfc/afx.h"
#include "platform/tests/dialogs/dialog_test_support.h"

namespace ce {
namespace {

constexpr UINT kIddTools = 320;
constexpr int kIdcPaint = 30, kIdcPlain = 31, kIdcZoom = 32, kIdcName = 33, kIdcCaption = 34;
// Both buttons are owner drawn, but only kIdcPaint gets an object attached in OnInitDialog.
// kIdcPlain is the control case: its drawing has nowhere to go but the dialog.
constexpr DialogItemTemplate kToolsItems[] = {
    {BS_OWNERDRAW | WS_VISIBLE, 0, 4, 4, 30, 14, kIdcPaint, u"BUTTON", u"paint"},
    {BS_OWNERDRAW | WS_VISIBLE, 0, 40, 4, 30, 14, kIdcPlain, u"BUTTON", u"plain"},
    {WS_VISIBLE, 0, 4, 22, 100, 14, kIdcZoom, TRACKBAR_CLASS, u""},
    {WS_VISIBLE, 0, 4, 40, 100, 12, kIdcName, u"Edit", u""},
};
constexpr DialogTemplate kTools = {WS_POPUP | WS_VISIBLE, 0, 0, 0, 110, 70, u"Tools", {}, 0, kToolsItems};
constexpr DialogResource kDialogs[] = {{kIddTools, &kTools}};
constexpr ResourceTable kTable = {{}, kDialogs, {}};

class PaintButton : public mfc::CButton {
 public:
  // Called once for each draw request reflected to this button. The state is kept first, so the
  // test can later tell a normal paint from a pressed one. The brush is made and deleted in the
  // same call because GDI does not free it by itself.
  void DrawItem(DRAWITEMSTRUCT* item) override {
    states.push_back(item->itemState);
    const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(item->hDC, &item->rcItem, red);
    DeleteObject(red);
  }
  std::vector<UINT> states;
};

struct Scroll {
  UINT code;
  UINT pos;
  // Set by comparing pointers, so it is true only when the framework maps the slider's window back
  // to the very object the dialog attached to it.
  bool fromSliderObject;
};

class ToolsDialog : public mfc::CDialog {
 public:
  ToolsDialog() : CDialog(kIddTools) {}
  // The objects must be attached before anything is asked of them, since SetRange, SetPos and
  // LimitText act on the window behind the object.
  BOOL OnInitDialog() override {
    paint.SubclassDlgItem(kIdcPaint, this);
    zoom.SubclassDlgItem(kIdcZoom, this);
    name.SubclassDlgItem(kIdcName, this);
    zoom.SetRange(0, 20, TRUE);
    // 25 lies outside the range 0 to 20 set just before, so the position read back shows whether
    // it was clamped; the test expects 20.
    zoom.SetPos(25);
    posAfterTooHigh = zoom.GetPos();
    name.LimitText(3);
    // The caption is not in the template: the framework object creates this window itself, and the
    // test then looks for it on the screen.
    caption.Create(u"Zoom", SS_LEFT | WS_VISIBLE | WS_CHILD, RECT{150, 4, 200, 20}, this, kIdcCaption);
    return TRUE;
  }
  // Collects the ids of the buttons whose drawing reached the dialog. An id of kIdcPaint here
  // would mean the drawing was not reflected to its object.
  void OnDrawItem(int id, DRAWITEMSTRUCT*) override { drawnByDialog.push_back(id); }
  void OnHScroll(UINT code, UINT pos, mfc::CWnd* bar) override { scrolls.push_back({code, pos, bar == &zoom}); }
  // A tap on the paint button is the way out of the dialog. The controls are read before
  // EndDialog, while their windows still exist; other commands go on to the base class.
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (LOWORD(wParam) == kIdcPaint) {
      name.GetWindowText(typed);
      limit = name.GetLimitText();
      finalPos = zoom.GetPos();
      EndDialog(kIdcPaint);
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }

  PaintButton paint;
  mfc::CSliderCtrl zoom;
  mfc::CEdit name;
  mfc::CStatic caption;
  std::vector<int> drawnByDialog;
  std::vector<Scroll> scrolls;
  // -1 lies outside the slider's range, so a position that was never read cannot pass for a real
  // 0.
  int posAfterTooHigh = -1, finalPos = -1;
  UINT limit = 0;
  mfc::CString typed;
};

class FrameworkControlsTest : public test::DialogDevice {
 protected:
  // The table has to be registered before DoModal looks for kIddTools; the fixture's constructor
  // runs ahead of the test body.
  FrameworkControlsTest() { sim::RegisterResources(device_, u"Dlgtest.exe", kTable); }
};

TEST_F(FrameworkControlsTest, ControlObjectsDrawTrackAndLimitInsideADialog) {
  // The window objects live on the program's thread; what they saw is copied out here.
  struct Seen {
    std::vector<UINT> paintStates;
    std::vector<int> drawnByDialog;
    std::vector<Scroll> scrolls;
    int posAfterTooHigh = -1, finalPos = -1;
    UINT limit = 0;
    std::u16string typed;
  } dlg;
  // The lambda writes dlg through a reference from the program's thread. The test must not read
  // dlg until the future is ready, which is why the expectations on it come after result.get().
  auto result = StartOnProgram([&dlg] {
    ToolsDialog tools;
    const INT_PTR id = tools.DoModal();
    dlg = Seen{tools.paint.states, tools.drawnByDialog, tools.scrolls,          tools.posAfterTooHigh,
               tools.finalPos,     tools.limit,         tools.typed.GetString()};
    return id;
  });
  sim::DeviceInput input(device_);
  ASSERT_TRUE(input.WaitIdle(10000));
  const auto paint = Find(u"paint", u"BUTTON");
  const auto plain = Find(u"plain", u"BUTTON");
  const auto zoom = Find(u"", TRACKBAR_CLASS);
  const auto name = Find(u"", u"Edit");
  ASSERT_TRUE(paint && plain && zoom && name);
  EXPECT_TRUE(Find(u"Zoom", u"STATIC")) << "a static made by the framework object";

  const sim::Image shot = sim::CaptureScreen(device_, &paint->rect);
  ASSERT_GT(shot.argb.size(), 0u);
  // The index size / 2 falls in the middle row of the picture: in one of 10 by 4 pixels, 20 is the
  // start of row 2. The mask drops the alpha byte.
  EXPECT_EQ(shot.argb[shot.argb.size() / 2] & 0xFFFFFF, 0xFF0000u) << "the button object drew itself";

  const LONG y = Centre(zoom->rect).y;
  // The drag starts at the slider's centre, which is position 10 in a range of 0 to 20, and ends
  // 30 pixels beyond its left edge, where the position has to stop at 0.
  SettledDrag(input, {POINT{Centre(zoom->rect).x, y}, POINT{zoom->rect.left - 30, y}});
  SettledTap(input, Centre(name->rect));
  // The keys are sent without Shift, so they arrive in lower case. The limit of 3 refuses the
  // fourth one, leaving "abc".
  SettledKeys(input, {BYTE{'A'}, BYTE{'B'}, BYTE{'C'}, BYTE{'D'}});
  // This tap has to come last, because OnCommand ends the dialog on it.
  SettledTap(input, Centre(paint->rect));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(result.get(), kIdcPaint);

  EXPECT_EQ(dlg.posAfterTooHigh, 20) << "SetPos past the range is clamped";
  EXPECT_EQ(dlg.finalPos, 0) << "dragged past the left end";
  ASSERT_GE(dlg.scrolls.size(), 3u);
  EXPECT_EQ(dlg.scrolls.front().code, TB_THUMBTRACK);
  EXPECT_EQ(dlg.scrolls.front().pos, 10u);
  EXPECT_EQ(dlg.scrolls.back().code, TB_ENDTRACK);
  EXPECT_EQ(dlg.scrolls.back().pos, 0u);
  for (const Scroll& s : dlg.scrolls) EXPECT_TRUE(s.fromSliderObject);

  EXPECT_EQ(dlg.typed, u"abc");
  EXPECT_EQ(dlg.limit, 3u);
  ASSERT_GE(dlg.paintStates.size(), 2u);
  // The search is for a state equal to ODS_SELECTED, not merely containing it, so a pressed state
  // joined with another flag would not count.
  EXPECT_NE(std::find(dlg.paintStates.begin(), dlg.paintStates.end(), ODS_SELECTED), dlg.paintStates.end());
  // Without this check the loop below would pass on an empty list.
  EXPECT_FALSE(dlg.drawnByDialog.empty());
  for (const int id : dlg.drawnByDialog) EXPECT_EQ(id, kIdcPlain) << "only the button without an object";
}

}  // namespace
}  // namespace ce
