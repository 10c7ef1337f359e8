// The skin button's pen machine and the panel's dispatch, without drawing (no parent window).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/windows.h"
#include "ce/sim/device.h"
#include "ce/sim/screen.h"
#include "media/pictarn/skin/skin_button.h"
#include "media/pictarn/skin/text_label.h"
#include "platform/tests/test_device.h"

namespace media {
namespace {

// Appends one letter per notification, so a single string comparison checks both which
// notifications arrived and their order.
class RecordingPanel : public CSkinPanel {
 public:
  void OnSkinControlDown(CSkinControl*) override { log += "D"; }
  void OnSkinControlRelease(CSkinControl*) override { log += "R"; }
  void OnSkinControlClick(CSkinControl*) override { log += "C"; }
  std::string log;
};

// A 40 x 40 button at (100, 100) with hit margins of 10, registered with the panel.
void Place(CSkinButton& b, CSkinPanel& panel) {
  b.m_rect = ce::RECT{100, 100, 140, 140};
  b.m_hitRect = ce::RECT{90, 90, 150, 150};
  b.m_pPanel = &panel;
  // Registration is what brings the button into DispatchMouse. The rectangles are set by hand
  // because no Create call runs here.
  panel.AddControl(&b);
}

// Packs a point the way mouse messages carry it, x in the low word and y in the high word. At(120,
// 120) gives 0x00780078; the mask turns an x of -5 into 0xFFFB, so its sign bits cannot spill into
// y.
ce::LPARAM At(int x, int y) { return static_cast<ce::LPARAM>((static_cast<uint32_t>(y) << 16) | (x & 0xFFFF)); }

struct Step {
  ce::UINT message;
  int x;
  int y;
};

// Every row runs against a new panel and button, so no press carries over from one row to the
// next; `what` names the row that failed.
TEST(SkinButton, PenSequencesGiveTheirNotifications) {
  constexpr ce::UINT kDown = ce::WM_LBUTTONDOWN;
  constexpr ce::UINT kUp = ce::WM_LBUTTONUP;
  constexpr ce::UINT kMove = ce::WM_MOUSEMOVE;
  struct Case {
    const char* what;
    std::vector<Step> steps;
    bool disabled;
    std::string expected;
  };
  const Case cases[] = {
      {"down and up inside: a click, no release", {{kDown, 120, 120}, {kUp, 120, 120}}, false, "DC"},
      {"dragged out after a move inside: release; the later up does nothing",
       {{kDown, 120, 120}, {kMove, 121, 121}, {kMove, 300, 120}, {kUp, 300, 120}},
       false,
       "DR"},
      {"up outside with no move between: release", {{kDown, 120, 120}, {kUp, 300, 120}}, false, "DR"},
      {"up inside without a down: release, no click", {{kUp, 120, 120}}, false, "R"},
      {"the margin counts: 10 px left of the bitmap", {{kDown, 91, 120}, {kUp, 91, 120}}, false, "DC"},
      {"a disabled button hears nothing", {{kDown, 120, 120}, {kMove, 300, 120}, {kUp, 120, 120}}, true, ""},
      // A point left of or above the window arrives as a large unsigned value: outside.
      {"negative coordinates are outside", {{kDown, -5, 120}, {kUp, -5, 120}}, false, ""},
  };
  for (const Case& c : cases) {
    // The panel is declared before the button and so outlives it, which the button's removal of
    // itself at destruction needs.
    RecordingPanel panel;
    CSkinButton button;
    Place(button, panel);
    button.Enable(!c.disabled);
    for (const Step& s : c.steps) panel.DispatchMouse(s.message, 0, At(s.x, s.y));
    EXPECT_EQ(panel.log, c.expected) << c.what;
    // Whatever the sequence, the pressed bit must be clear at the end, also after a drag out and
    // for a disabled button.
    EXPECT_EQ(button.m_state & CSkinButton::kPressed, 0) << c.what;
  }
}

// The first click runs with auto toggle at its initial value and must leave m_checked set; the
// second runs with it switched off. Both must still reach the panel, hence DCDC.
TEST(SkinButton, ToggleModeFlipsOnlyWithAutoToggle) {
  RecordingPanel panel;
  CSkinButton button;
  Place(button, panel);
  button.m_toggleMode = true;
  panel.DispatchMouse(ce::WM_LBUTTONDOWN, 0, At(120, 120));
  panel.DispatchMouse(ce::WM_LBUTTONUP, 0, At(120, 120));
  EXPECT_TRUE(button.m_checked);
  button.m_autoToggle = false;
  panel.DispatchMouse(ce::WM_LBUTTONDOWN, 0, At(120, 120));
  panel.DispatchMouse(ce::WM_LBUTTONUP, 0, At(120, 120));
  EXPECT_TRUE(button.m_checked) << "without auto toggle the click leaves checked alone";
  EXPECT_EQ(panel.log, "DCDC");
}

TEST(SkinPanel, OverlappingButtonsBothTakeTheDownAndDestroyedButtonsLeave) {
  RecordingPanel panel;
  CSkinButton a;
  Place(a, panel);
  {
    // The inner scope destroys b while the panel lives on, so the count can be checked before and
    // after.
    CSkinButton b;
    Place(b, panel);
    EXPECT_EQ(panel.m_controls.count(), 2);
    panel.DispatchMouse(ce::WM_LBUTTONDOWN, 0, At(120, 120));
    // Both hit rectangles contain the point, and the first button to take the down must not keep
    // it from the other.
    EXPECT_EQ(panel.log, "DD");
  }
  EXPECT_EQ(panel.m_controls.count(), 1) << "a destroyed button removes itself";
  EXPECT_EQ(panel.AddControl(nullptr), -1);
}

TEST(SkinButton, CreateFromStripRefusesAMissingNormalImage) {
  RecordingPanel panel;
  CSkinButton button;
  CImageStrip empty;
  EXPECT_FALSE(button.CreateFromStrip(0, 0, nullptr, &panel, &empty, 0, 1, 2, 3, 0, 0));
  EXPECT_FALSE(button.CreateFromStrip(0, 0, nullptr, &panel, nullptr, 0, 1, 2, 3, 0, 0));
  EXPECT_EQ(panel.m_controls.count(), 0) << "a failed creation registers nothing";
  // A strip without images answers -1, which sets it apart from a size of 0.
  EXPECT_EQ(empty.GetWidth(), -1);
  EXPECT_EQ(empty.GetHeight(), -1);
}

}  // namespace
}  // namespace media

// Text fitting in the built-in test font: 8 pixels per character, so "..." is 24 wide.
namespace media {
namespace {

TEST(FitTextWithEllipsis, KeepsTheLongestPrefixThatFitsWithTheDots) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  ce::sim::DrawingOptions options;
  options.test_font_only = true;
  ce::sim::SetDrawingOptions(device, options);
  // A failing ASSERT_TRUE leaves just this lambda; a failing EXPECT_EQ lets the remaining rows
  // run.
  device.NewProcess(u"fit")->Run([] {
    mfc::CDC dc;
    ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
    struct Case {
      const char16_t* text;
      int maxWidth;
      const char16_t* fitted;
    };
    const Case cases[] = {
        {u"Holidays 2009", 80, u"Holiday..."},  // 7 x 8 + 24 = 80
        {u"Short", 80, u"Short..."},            // fits already: only the dots are added
        {u"Anything", 10, u"..."},              // narrower than the dots: ends empty
    };
    for (const Case& c : cases) {
      // The string is edited in place, so each row gets its own copy. "Short" needs 5 x 8 + 24 =
      // 64 of its 80 pixels and keeps all its letters; for "Anything" the dots alone exceed 10, so
      // the letters go and the dots remain.
      mfc::CString text(c.text);
      FitTextWithEllipsis(text, &dc, c.maxWidth);
      EXPECT_EQ(text, mfc::CString(c.fitted)) << c.maxWidth;
    }
  });
}

}  // namespace
}  // namespace media
