// Controls driven directly through their broker (no window: they paint on the screen):
// button events, the broker's message rules, list box paging and selection, the list item
// grid, the list view's pages, and the two pads.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app_shell/lumguilib/lum_list_box.h"
#include "app_shell/lumguilib/lum_list_item.h"
#include "app_shell/lumguilib/lum_list_view.h"
#include "app_shell/lumguilib/lum_pads.h"
#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/tests/lumgui_fixture.h"
#include "ce/loader.h"
#include "ce/sim/audio.h"
#include "ce/sim/message_boxes.h"
#include "ce/dialogs.h"
#include "ce/windows.h"
#include "platform/tests/test_device.h"

namespace {

using Events = std::vector<std::pair<ce::UINT, ce::UINT>>;  // control id, event code

// Stands in for a page: it keeps each event's control id and code in order of arrival, and can end
// a broadcast from inside an event, as a page's handler might.
class Recorder : public CPostman {
 public:
  void OnControlEvent(CLumCtl* control, ce::UINT code) override {
    events.emplace_back(control->m_nId, code);
    if (code == stopOn) StopBroadcaseMessage();
  }
  void Down(int x, int y) { BroadcaseMessage(ce::WM_LBUTTONDOWN, 0, ce::MAKELPARAM(x, y)); }
  void Move(int x, int y) { BroadcaseMessage(ce::WM_MOUSEMOVE, 0, ce::MAKELPARAM(x, y)); }
  void Up(int x, int y) { BroadcaseMessage(ce::WM_LBUTTONUP, 0, ce::MAKELPARAM(x, y)); }
  void Tap(int x, int y) { Down(x, y), Up(x, y); }
  Events events;
  // The tests use 0 for "stop on nothing", as the event codes they expect start at 512.
  ce::UINT stopOn = 0;
};

class ControlsTest : public ::testing::Test {
 protected:
  ControlsTest() : device_(ce::test::Options(dir_)) {
    // Text extents and line wrapping are checked below, so the glyphs drawn must not vary with the
    // fonts at hand.
    ce::sim::DrawingOptions options;
    options.test_font_only = true;
    ce::sim::SetDrawingOptions(device_, options);
    lumgui_test::WriteFixture(device_);
    program_ = lumgui_test::ShellProgram(device_, u"Lumtest.exe");
  }
  // Runs body in the program with the library loaded.
  void Run(const std::function<void()>& body) {
    // A failed ASSERT_TRUE leaves only this lambda: body is skipped, but the test still carries on
    // with the lines after Run.
    program_->Run([&] {
      ASSERT_TRUE(ce::LoadLibrary(u"LumGuiLib.dll"));
      body();
    });
  }
  int Sounds(const char16_t* file) {
    int n = 0;
    // The comparison adds 1 for each matching path. The log is the device's, so a count covers
    // everything the test has played so far.
    for (const auto& e : ce::sim::GetAudioLog(device_).entries)
      n += e.path == std::u16string(u"\\ShellDisk\\Shell\\") + file;
    return n;
  }

  // Members are built in this order, and the device's options are made from the folder, so dir_
  // has to come before device_.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> program_;
};

// BTN_NEXT lies at (8, 8)-(56, 28).
TEST_F(ControlsTest, ButtonEventsByModeAndPath) {
  enum Step { D, M, U };
  struct Case {
    const char* what;
    OPMODE_BTN mode;
    std::vector<std::tuple<Step, int, int>> steps;
    std::vector<ce::UINT> events;
  };
  // A press gives 512 and a release inside gives 513. In the dragged case the two moves inside
  // give 514 each and the first move outside gives 515; the second outside move and the release
  // there give nothing. A toggle button stays silent until a release inside, then sends 516 for on
  // and 517 for off.
  const Case cases[] = {
      {"click", OPMODE_PUSH, {{D, 20, 20}, {U, 20, 20}}, {512, 513}},
      {"right and bottom edges are inside", OPMODE_PUSH, {{D, 56, 28}, {U, 56, 28}}, {512, 513}},
      {"dragged out and released outside",
       OPMODE_PUSH,
       {{D, 20, 20}, {M, 21, 20}, {M, 22, 20}, {M, 80, 80}, {M, 90, 80}, {U, 90, 80}},
       {512, 514, 514, 515}},
      {"just outside", OPMODE_PUSH, {{D, 57, 20}, {U, 57, 20}}, {}},
      {"toggle on, then off",
       OPMODE_TOGGLE,
       {{D, 20, 20}, {M, 21, 20}, {U, 20, 20}, {D, 20, 20}, {U, 20, 20}},
       {516, 517}},
      {"toggle dragged out", OPMODE_TOGGLE, {{D, 20, 20}, {M, 80, 80}, {U, 80, 80}}, {}},
  };
  Run([&] {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      // A new broker and button for each case keep events and toggle state from leaking into the
      // next one.
      Recorder owner;
      CLumButton button;
      ASSERT_TRUE(button.Create(nullptr, &owner, 1, u"BTN_NEXT"));
      button.SetOpMode(c.mode);
      // The template leaves the button hidden, so it must be shown before it can take the stylus.
      button.SetVisible(true, false);
      for (const auto& [step, x, y] : c.steps) {
        if (step == D) owner.Down(x, y);
        if (step == M) owner.Move(x, y);
        if (step == U) owner.Up(x, y);
      }
      std::vector<ce::UINT> codes;
      for (const auto& e : owner.events) codes.push_back(e.second);
      EXPECT_EQ(codes, c.events);
    }
  });
  // The log spans all cases: one press inside in each of the first three, none in the fourth, two
  // in the toggle case and one in the last make 6.
  EXPECT_EQ(Sounds(u"click_08.wav"), 6) << "one click per press inside, none on release";
}

TEST_F(ControlsTest, ButtonStateImagesAndTemplateCopies) {
  Run([] {
    Recorder owner;
    CLumButton button;
    ASSERT_TRUE(button.Create(nullptr, &owner, 1, u"BTN_NEXT"));
    EXPECT_FALSE(button.GetState(LUMCTL_VISIBLE)) << "a button template starts hidden";
    EXPECT_FALSE(button.SetText(u"x", false)) << "the template carries a text id";
    button.SetDisabled(true, false);
    EXPECT_TRUE(button.GetState(LUMCTL_DISABLED));
    EXPECT_EQ(button.m_nImage, button.m_nImgDisable);
    button.SetDisabled(false, false);
    // Enabling has to bring back the normal image as well as clear the bit.
    EXPECT_EQ(button.m_nImage, button.m_nImgNormal);

    CLumButton plain;  // all three images -1
    plain.SetDisabled(true, false);
    EXPECT_FALSE(plain.GetState(LUMCTL_DISABLED)) << "the bit moves only with the image";

    // Assigning a template over a control in use takes over its rectangle, while the text and
    // operating mode set earlier must survive.
    CLumButton key;
    key.SetText(u"5", false);
    key.SetOpMode(OPMODE_TOGGLE);
    key = LumLayoutTemplate<CLumButton>(u"BTN_DIAL_PAD_ITEM");
    EXPECT_EQ(key.GetText(), u"5");
    EXPECT_EQ(key.GetOpMode(), OPMODE_TOGGLE);
    EXPECT_EQ(key.m_rect, mfc::CRect(0, 0, 32, 16));

    CLumCtl missing;
    EXPECT_FALSE(missing.Create(nullptr, &owner, 9, u"NO_SUCH"));
    EXPECT_FALSE(plain.Create(nullptr, &owner, 9, u"FNT_16")) << "a font is no button";
    // Only the first button was registered; a Create that fails must not take a slot in the
    // broker.
    EXPECT_EQ(owner.m_nCtlCount, 1);
  });
}

TEST_F(ControlsTest, BrokerDropsStrayMovesAndStopsOnRequest) {
  Run([&] {
    Recorder owner;
    // Both buttons come from one template and so share a rectangle: each point used below hits
    // both, and only the order of registration separates them.
    CLumButton first, second;
    ASSERT_TRUE(first.Create(nullptr, &owner, 1, u"BTN_NEXT"));
    ASSERT_TRUE(second.Create(nullptr, &owner, 2, u"BTN_NEXT"));
    first.SetVisible(true, false);
    second.SetVisible(true, false);

    owner.Move(20, 20);  // no button-down has been seen in this process
    EXPECT_TRUE(owner.events.empty());

    // The first button's press event raises the stop flag during the broadcast, so the second
    // button is not reached. The release then goes to both, and the second answers with 513
    // although it had no press.
    owner.stopOn = LUMCTL_EVENT_PRESSED;
    owner.Down(20, 20);
    owner.stopOn = 0;
    owner.Up(20, 20);
    EXPECT_EQ(owner.events, (Events{{1, 512}, {1, 513}, {2, 513}})) << "the second never saw the press";

    owner.events.clear();
    // The flag waits for the next message and is used up by it: the press is lost, the release
    // passes, and so no 512 is expected.
    owner.StopBroadcaseMessage();  // outside a broadcast: the next message goes
    owner.Down(20, 20);
    owner.Up(20, 20);
    EXPECT_EQ(owner.events, (Events{{1, 513}, {2, 513}}));

    owner.events.clear();
    first.SetDisabled(true, false);
    // Two ways to refuse input are compared here: the disabled button plays the refusal sound,
    // while the one with the no-input bit stays silent, which is why one sound is counted at the
    // end.
    second.m_byState |= LUMCTL_NOINPUT;
    owner.Tap(20, 20);
    EXPECT_TRUE(owner.events.empty());
  });
  EXPECT_EQ(Sounds(u"Click_NG.wav"), 1) << "the refusal sound for the disabled one";
}

TEST_F(ControlsTest, HidingRestoresTheBackgroundAndTextPlacement) {
  Run([] {
    Recorder owner;
    owner.SetBackgroundImg(u"BG");
    const ce::HDC screen = ce::GetDC(nullptr);
    owner.PaintBackground(screen, nullptr, nullptr);
    // Taken before the button exists, as the reference for what lies under it.
    const ce::COLORREF background = ce::GetPixel(screen, 30, 20);
    CLumButton button;
    ASSERT_TRUE(button.Create(nullptr, &owner, 1, u"BTN_NEXT"));
    button.SetVisible(true, false);
    EXPECT_EQ(ce::GetPixel(screen, 30, 20), background) << "shown without repaint: nothing drawn";
    button.OnPaint(nullptr);
    EXPECT_EQ(ce::GetPixel(screen, 30, 26), ce::RGB(40, 160, 60)) << "the face";
    button.SetVisible(false, true);
    // The second point, (46, 42), lies below the button's bottom edge at 28 and so was not
    // covered. The comparison relies on the fixture's background repeating every 16 pixels both
    // ways.
    EXPECT_EQ(ce::GetPixel(screen, 30, 26), ce::GetPixel(screen, 30 + 16, 26 + 16)) << "background again";
    EXPECT_NE(ce::GetPixel(screen, 30, 26), ce::RGB(40, 160, 60));

    // Where the text lands: rows and columns that hold white text pixels.
    auto textRows = [&](const char16_t* text, bool bottom) {
      // This label has no template and no broker, so rectangle, font and alignment are set by
      // hand. The text rectangle is given relative to the control's own corner.
      CLumCtl label(u"L", nullptr, -1, nullptr, -1);
      label.m_rect = mfc::CRect(0, 180, 100, 220);
      label.m_textRect = mfc::CRect(0, 0, 100, 40);
      label.m_font.m_nSize = 16;
      label.m_font.m_crText = ce::RGB(255, 255, 255);
      label.m_bBottom = bottom;
      label.SetText(text, false);
      const ce::RECT area{0, 180, 100, 220};
      // The area is blacked out before each drawing, so that white pixels can only come from the
      // text of this call.
      const ce::HBRUSH black = ce::CreateSolidBrush(0);
      ce::FillRect(screen, &area, black);
      ce::DeleteObject(black);
      label.OnPaint(nullptr);
      // The start values lie beyond the area, so the first white pixel replaces all four. With
      // none found the width would come out as -1 - 999 + 1 = -999.
      int top = 99, bottomRow = -1, left = 999, right = -1;
      for (int y = 180; y < 220; ++y) {
        for (int x = 0; x < 100; ++x) {
          if (ce::GetPixel(screen, x, y) != ce::RGB(255, 255, 255)) continue;
          top = std::min(top, y - 180), bottomRow = std::max(bottomRow, y - 180);
          left = std::min(left, x), right = std::max(right, x);
        }
      }
      // Rows are counted from the label's top at 180. The label is 40 high, so row 20 is the
      // middle that the checks below compare with.
      return std::make_tuple(top, bottomRow, right - left + 1);
    };
    const auto [shortTop, shortBottom, shortWidth] = textRows(u"Ab", true);
    EXPECT_GE(shortTop, 20) << "a short text goes to the lower half";
    const auto [centredTop, centredBottom, centredWidth] = textRows(u"Ab", false);
    // Centred text has to straddle the middle, starting above row 20 and ending below it.
    EXPECT_LT(centredTop, 20);
    EXPECT_GT(centredBottom, 20);
    const auto [wideTop, wideBottom, wideWidth] = textRows(u"ABCDEFGHIJKLM", true);
    EXPECT_LT(wideTop, 20) << "as wide as the rectangle: drawn in the whole of it";
    // GDI's DrawText by default reads an ampersand as an underline mark for the next character,
    // which would leave only A and B. The width tells the two outcomes apart.
    const auto [ampTop, ampBottom, ampWidth] = textRows(u"A&B", false);
    EXPECT_GT(ampWidth, 16) << "the ampersand is drawn as a character";
    (void)shortBottom, (void)shortWidth, (void)centredWidth, (void)wideBottom, (void)wideWidth, (void)ampTop,
        (void)ampBottom;
    ce::ReleaseDC(nullptr, screen);
  });
}

// Draws nothing; it notes which item each row was asked to show and whether that row was disabled
// at the time, so paging can be checked without reading pixels.
class DrawnList : public CLumListBox {
 public:
  void OnListItemDraw(mfc::CDC*, mfc::CRect*, int item, CLumCtl* row) override {
    drawn.emplace_back(item, row->GetState(LUMCTL_DISABLED));
  }
  std::vector<std::pair<int, bool>> drawn;  // item, row disabled
};

TEST_F(ControlsTest, ListBoxPaging) {
  struct Step {
    void (CLumListBox::*move)();
    int top;
  };
  // With 12 items on five rows the last top is 12 - 5 = 7. The second page step therefore goes
  // from 5 to 7, not 10, and stepping back goes from 7 to 2 and then stops at 0. The steps build
  // on each other, so their order matters.
  const Step steps[] = {
      {&CLumListBox::MoveNextPage, 5},   {&CLumListBox::MoveNextPage, 7}, {&CLumListBox::MoveNextPage, 7},
      {&CLumListBox::MovePrevPage, 2},   {&CLumListBox::MovePrevPage, 0}, {&CLumListBox::MovePrevItem, 0},
      {&CLumListBox::MoveBottomPage, 7}, {&CLumListBox::MoveNextItem, 7}, {&CLumListBox::MovePrevItem, 6},
      {&CLumListBox::MoveTopPage, 0},
  };
  Run([&] {
    Recorder owner;
    DrawnList list;
    ASSERT_TRUE(list.Create(nullptr, &owner, 3, u"LIST_ROWS"));
    EXPECT_EQ(list.m_rect, mfc::CRect(8, 32, 108, 112));
    for (int r = 0; r < list.GetRowCount(); ++r) {
      // The row template's font ("FNT_DARK"), not the default one, draws the rows' text.
      EXPECT_EQ(list.Row(r).m_font.m_nSize, 16) << r;
      EXPECT_EQ(list.Row(r).m_font.m_crDown, 0xFFFFFFu) << r;
    }
    list.SetItemNums(12);
    // Two full pages and one of two items: a partly filled page counts.
    EXPECT_EQ(list.GetPageNums(), 3);
    for (const Step& s : steps) {
      (list.*s.move)();
      EXPECT_EQ(list.GetTop(), s.top);
    }
    list.MoveNextPage();
    list.MoveNextPage();
    // Top 7 is where the last page is held, and it counts as page 3 although it overlaps page 2.
    // The item number is counted from 1, hence 8 for top 7.
    EXPECT_EQ(list.GetCurrentPageNums(), 3) << "top 7";
    EXPECT_EQ(list.GetCurrentItemNum(), 8);
    // The index becomes the top item, held between 0 and 7: 8 and 10 end at 7, and -4 ends at 0.
    const std::pair<int, int> toIndex[] = {{3, 3}, {8, 7}, {10, 7}, {-4, 0}, {7, 7}};
    for (const auto& [index, top] : toIndex) {
      list.MoveToIndex(index);
      EXPECT_EQ(list.GetTop(), top) << index;
    }

    // Three items fit on the page, so neither move may scroll. Rows 3 and 4 are still drawn, but
    // disabled.
    list.SetItemNums(3);
    list.SetVisible(true, false);
    list.MoveNextPage();
    list.MoveBottomPage();
    EXPECT_EQ(list.GetTop(), 0);
    list.drawn.clear();
    list.OnPaint(nullptr);
    EXPECT_EQ(list.drawn,
              (std::vector<std::pair<int, bool>>{{0, false}, {1, false}, {2, false}, {3, true}, {4, true}}));
    owner.events.clear();
    // The list starts at y 32 with rows of 16, so y 104 is the middle of the fifth row. Being
    // disabled it sends no event, but plays the one refusal sound counted after Run.
    owner.Tap(20, 32 + 4 * 16 + 8);  // the empty last row
    EXPECT_TRUE(owner.events.empty());

    // An empty list reports 0 for the current item and page, not 1, and index 0 is out of range
    // just as -1 is.
    list.SetItemNums(0);
    EXPECT_EQ(list.GetPageNums(), 0);
    EXPECT_EQ(list.GetCurrentItemNum(), 0);
    EXPECT_EQ(list.GetCurrentPageNums(), 0);
    EXPECT_FALSE(list.IfItemSelected(-1));
    EXPECT_FALSE(list.SetItemSelected(-1, true));
    EXPECT_FALSE(list.SetItemSelected(0, true));
  });
  EXPECT_EQ(Sounds(u"Click_NG.wav"), 1);
}

TEST_F(ControlsTest, ListBoxSelection) {
  Run([] {
    Recorder owner;
    DrawnList list;
    ASSERT_TRUE(list.Create(nullptr, &owner, 3, u"LIST_ROWS"));
    list.SetItemNums(12);
    list.SetVisible(true, false);
    // Events sent while the list was being set up are dropped, so the expectations start from
    // here.
    owner.events.clear();

    // Single selection: item 2, then a tap on item 4 in the same page.
    EXPECT_TRUE(list.SetItemSelected(2, true));
    list.OnPaint(nullptr);
    owner.Tap(20, 32 + 4 * 16 + 8);
    EXPECT_EQ(owner.events, (Events{{3, 516}, {3, 518}}));
    EXPECT_EQ(list.GetLatestSelectedItemIdx(), 4);
    EXPECT_EQ(list.GetCurrentSelectedNums(), 1);
    EXPECT_FALSE(list.IfItemSelected(2));
    // Item 2 is still on the page, so its row has to lose the selected state along with the item.
    EXPECT_FALSE(list.Row(2).GetState(LUMCTL_SELECTED));

    // Selected off the page: no 518, the first item's byte is cleared all the same.
    list.MoveNextPage();
    owner.events.clear();
    EXPECT_TRUE(list.SetItemSelected(7, true));
    EXPECT_TRUE(owner.events.empty());
    EXPECT_FALSE(list.IfItemSelected(4));
    // Selecting it again succeeds but sends nothing, so the 517 of the deselection below is the
    // only event recorded.
    EXPECT_TRUE(list.SetItemSelected(7, true)) << "already selected";
    EXPECT_TRUE(list.SetItemSelected(7, false));
    EXPECT_EQ(owner.events, (Events{{3, 517}}));
    list.SelectAll();
    EXPECT_EQ(list.GetCurrentSelectedNums(), 0) << "single selection: nothing";

    list.SetIfMultiSelect(true);
    owner.events.clear();
    list.SelectAll();
    EXPECT_EQ(list.GetCurrentSelectedNums(), 12);
    // Twelve items change, yet one 516 is sent for the whole operation.
    EXPECT_EQ(owner.events, (Events{{3, 516}}));
    list.InvertSelect();
    EXPECT_EQ(list.GetCurrentSelectedNums(), 0);
    list.SetItemSelected(1, true);
    list.UnSelectAll();
    EXPECT_EQ(owner.events.back(), std::make_pair(3u, 517u));
    // MoveNextPage had left the top at 5, so the calls since then must have scrolled the list back
    // to its start.
    EXPECT_EQ(list.GetTop(), 0);
  });
}

TEST_F(ControlsTest, ListItemGridReportsTheTappedCell) {
  Run([] {
    Recorder owner;
    CLumListItem grid;
    ASSERT_TRUE(grid.Create(nullptr, &owner, 4, u"GRID_CELLS"));
    // Cells run down the columns, six rows of 16 pixels each: 7 is 6 + 1, so column 1 and row 1,
    // and 11 is 6 + 5, so the bottom of that column at y 80.
    EXPECT_EQ(grid.Cell(7).m_rect, mfc::CRect(50, 16, 100, 32)) << "cell 7: one column right, one row down";
    EXPECT_EQ(grid.Cell(11).m_rect, mfc::CRect(50, 80, 100, 96));
    for (int c = 0; c < kListItemCells; ++c)
      EXPECT_EQ(grid.Cell(c).m_font.m_crDown, 0xFFFFFFu) << "cell template's font";
    grid.SetItemText(3, u"three", false);
    grid.SetItemText(12, u"none", false);
    // x 10 is in the first column and y 56 in the row from 48 to 64, which makes it cell 3.
    owner.Tap(10, 3 * 16 + 8);
    EXPECT_TRUE(owner.events.empty()) << "cells start hidden";
    grid.SetVisible(true, false);
    owner.Tap(10, 3 * 16 + 8);
    // The tap is reported under the grid's own id, 4. The owner learns which cell was meant from
    // the grid's text and current cell, both set by the tap.
    EXPECT_EQ(owner.events, (Events{{4, 513}}));
    EXPECT_EQ(grid.GetText(), u"three");
    EXPECT_EQ(grid.GetCurrentCell(), 3);
  });
}

TEST_F(ControlsTest, ListViewPagesOfWrappedLines) {
  Run([] {
    Recorder owner;
    CLumListView view;
    ASSERT_TRUE(view.Create(nullptr, &owner, 5, u"VIEW_TEXT"));
    EXPECT_TRUE(view.GetState(LUMCTL_VISIBLE));
    // The height is fixed here so that the page size follows as 80 / 16 = 5, whatever the template
    // says.
    view.m_rect.bottom = view.m_rect.top + 80;  // five lines of 16
    std::u16string text;
    for (int i = 0; i < 23; ++i) text += u"line" + std::u16string(1, static_cast<char16_t>(u'A' + i)) + u"\n";
    view.AddItem(text, true);
    EXPECT_EQ(view.GetLineCount(), 23);
    EXPECT_EQ(view.GetLinesPerPage(), 5);
    // Only full pages are counted, 23 / 5 = 4, though paging below still reaches the three lines
    // left over.
    EXPECT_EQ(view.GetPageCount(), 4);
    int top = -1;
    // Tops stay on multiples of five, so the last page starts at 20 and shows three lines. The
    // list box differs: it holds its last page back so that it is full.
    for (const int expected : {5, 10, 15, 20, 20}) {
      view.MoveNextPage();
      view.GetLumListViewParaCurrItemIdx(&top);
      EXPECT_EQ(top, expected);
    }
    EXPECT_EQ(view.GetText(), u"lineU\nlineV\nlineW\n") << "the last page as drawn";
    // Focusing the last line fills the page instead: 23 - 5 = 18. The step back then counts from
    // there, 18 - 5 = 13, and not from a multiple of five.
    view.FocusLastLine(false);
    view.GetLumListViewParaCurrItemIdx(&top);
    EXPECT_EQ(top, 18);
    view.MovePrevPage();
    view.GetLumListViewParaCurrItemIdx(&top);
    EXPECT_EQ(top, 13);

    view.ClearItem();
    EXPECT_EQ(view.GetLineCount(), 0);
    // More lines than the view lays out, to check that it stops at 1000 instead of running on.
    std::u16string many;
    for (int i = 0; i < 1200; ++i) many += u"w\n";
    view.AddItem(many, true);
    EXPECT_EQ(view.GetLineCount(), 1000) << "the rest is not laid out";

    owner.Tap(150, 20);
    EXPECT_EQ(owner.events, (Events{{5, 513}}));
  });
}

TEST_F(ControlsTest, DialPadKeysAndTheFirstTwoMoves) {
  Run([] {
    Recorder owner;
    CLumDialPad pad;
    ASSERT_TRUE(pad.Create(nullptr, &owner, 7, 0, 100));
    // The pad is placed by its corner at (0, 100). Its keys are 32 by 16, four to a row and four
    // rows, which gives 128 by 64.
    EXPECT_EQ(pad.m_rect, mfc::CRect(0, 100, 128, 164));
    pad.SetVisible(true, false);
    auto centre = [&](int key) {
      return std::make_pair(pad.Key(key).m_rect.CenterPoint().x, pad.Key(key).m_rect.CenterPoint().y);
    };
    // Key 5 is in column 1 and row 1, so it starts at (32, 116) and its centre is 16 right and 8
    // down from there.
    EXPECT_EQ(centre(5), std::make_pair(48, 124));
    EXPECT_EQ(pad.Key(3).GetText(), u"<-");
    EXPECT_EQ(pad.Key(15).GetText(), u"+");

    owner.Tap(centre(5).first, centre(5).second);
    EXPECT_EQ(owner.events, (Events{{7, 520}}));
    EXPECT_EQ(pad.GetText(), u"5");
    owner.Tap(centre(3).first, centre(3).second);
    // The back key's face reads "<-", but what the pad hands to its owner is kBackSpace, so the
    // owner must not compare with the face.
    EXPECT_EQ(pad.GetText(), mfc::CString(kBackSpace));

    owner.events.clear();
    const auto [x, y] = centre(0);
    owner.Down(x, y);
    // x runs from 16 to 19, all within key 0. Four moves less the two dropped leave two 519 events
    // before the 520 of the release.
    for (int i = 0; i < 4; ++i) owner.Move(x + i, y);
    owner.Up(x, y);
    EXPECT_EQ(owner.events, (Events{{7, 519}, {7, 519}, {7, 520}})) << "the first two moves are dropped";
    EXPECT_EQ(pad.GetText(), u"1");
  });
}

TEST_F(ControlsTest, KeyPadSetsFromTheStringTable) {
  Run([] {
    Recorder owner;
    CLumKeyPad pad;
    ASSERT_TRUE(pad.Create(nullptr, &owner, 8, 110, 92));
    EXPECT_EQ(pad.m_rect, mfc::CRect(110, 92, 236, 156));
    // The set is the 26 letters with a blank appended. All 26 letter keys are taken by then, so
    // here the blank gets no letter key.
    EXPECT_EQ(pad.KeySetString(0), u"ABCDEFGHIJKLMNOPQRSTUVWXYZ ");
    EXPECT_EQ(pad.Key(25).GetText(), u"Z");
    const char16_t* modes[] = {u"123", u"LTA", u"SYM", u"abc", u" "};
    // Keys 26 to 30 switch sets or type the blank. Their text is kept for the pad's logic but not
    // drawn.
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(pad.Key(26 + i).GetText(), modes[i]);
      EXPECT_TRUE(pad.Key(26 + i).GetState(LUMCTL_TEXTHIDDEN));
    }
    EXPECT_EQ(pad.Key(29).m_rect.TopLeft(), mfc::CPoint(110 + 5 * 16, 92 + 3 * 16));

    const mfc::CPoint abc = pad.Key(29).m_rect.CenterPoint();
    owner.Tap(abc.x, abc.y);
    EXPECT_EQ(pad.GetKeySet(), KEYPAD_LOWER);
    EXPECT_TRUE(owner.events.empty()) << "a set change sends nothing";
    // Capitals and small letters share one group of keys, so key 0 is relabelled in place.
    EXPECT_EQ(pad.Key(0).GetText(), u"a");

    // Other sets have their own groups, with symbols starting at key 66. Offset 23 is the last
    // symbol, 24 the appended blank and 25 the key back to capitals.
    pad.UpdateKeyBtnsContents(KEYPAD_SYMBOLS);
    EXPECT_EQ(pad.Key(66 + 23).GetText(), u"~");
    EXPECT_EQ(pad.Key(66 + 24).GetText(), u" ");
    EXPECT_TRUE(pad.Key(66 + 24).GetState(LUMCTL_DISABLED)) << "the key of the appended blank";
    EXPECT_EQ(pad.Key(66 + 25).GetText(), u"ABC");
    const mfc::CPoint back = pad.Key(66 + 25).m_rect.CenterPoint();
    owner.Tap(back.x, back.y);
    EXPECT_EQ(pad.GetKeySet(), KEYPAD_UPPER);

    pad.UpdateKeyBtnsContents(KEYPAD_DIGITS);
    EXPECT_EQ(pad.Key(93 + 10).GetText(), u".");
    EXPECT_EQ(pad.Key(93 + 12).GetText(), u"ABC");
    pad.UpdateKeyBtnsContents(KEYPAD_EXTRA_UPPER);
    EXPECT_TRUE(pad.Key(31 + 31).GetState(LUMCTL_DISABLED));
    EXPECT_EQ(pad.Key(31 + 33).GetText(), u"lta");
    pad.UpdateKeyBtnsContents(9);  // no such set: nothing more
    // The number is stored even though no set belongs to it, so GetKeySet can return a value
    // outside the known sets.
    EXPECT_EQ(pad.GetKeySet(), 9);
  });
}

TEST_F(ControlsTest, ShortAndLongKeySetsStayInsideTheirGroup) {
  // The language slots of this text hold key sets, not translations: ENG gives the capitals, FRA
  // the small letters and NLD the symbols. The file has to be replaced before Run loads the
  // library. The sets are 29, 36 and 1 characters long, to go past and fall short of the 26 letter
  // keys.
  lumgui_test::WriteText(lumgui_test::ShellFolder(device_) / "resources" / "StringTable2.xml",
                         "<StringTable><T name=\"KEYPAD_CONTENTS\"><ENG>ABCDEFGHIJKLMNOPQRSTUVWXYZabc</ENG>"
                         "<FRA>abcdefghijklmnopqrstuvwxyz0123456789</FRA><DEU></DEU><NLD>!</NLD></T></StringTable>");
  Run([] {
    Recorder owner;
    CLumKeyPad pad;
    ASSERT_TRUE(pad.Create(nullptr, &owner, 8, 0, 0));
    EXPECT_EQ(pad.Key(25).GetText(), u"Z");
    EXPECT_EQ(pad.Key(26).GetText(), u"123") << "a set is cut at the group's 26 letter keys";
    EXPECT_EQ(pad.Key(29).GetText(), u"abc");
    EXPECT_EQ(pad.Key(30).GetText(), u" ");
    EXPECT_EQ(pad.Key(31).GetText(), u"") << "the next group is not touched";
    pad.UpdateKeyBtnsContents(KEYPAD_LOWER);
    EXPECT_EQ(pad.Key(25).GetText(), u"z");
    EXPECT_EQ(pad.Key(29).GetText(), u"ABC") << "the mode keys keep their places";
    pad.UpdateKeyBtnsContents(KEYPAD_DIGITS);  // an empty slot falls back to English: 29 characters
    // Offset 10 is the eleventh character of the English set, K. The key back to capitals stays at
    // offset 12, so the longer set is cut before it.
    EXPECT_EQ(pad.Key(93 + 10).GetText(), u"K");
    EXPECT_EQ(pad.Key(93 + 12).GetText(), u"ABC");
    pad.UpdateKeyBtnsContents(KEYPAD_EXTRA_UPPER);  // the same 29 and the blank fit the 32 letter keys
    // The 29 characters take offsets 0 to 28, the blank takes 29, and the key to capitals follows
    // directly at 30.
    EXPECT_TRUE(pad.Key(31 + 29).GetState(LUMCTL_DISABLED));
    EXPECT_EQ(pad.Key(31 + 30).GetText(), u"ABC");
    pad.UpdateKeyBtnsContents(KEYPAD_SYMBOLS);
    // With a single symbol, the blank and the key to capitals move up to offsets 1 and 2, where
    // the full set had them at 24 and 25.
    EXPECT_EQ(pad.Key(66).GetText(), u"!");
    EXPECT_TRUE(pad.Key(67).GetState(LUMCTL_DISABLED));
    EXPECT_EQ(pad.Key(68).GetText(), u"ABC");
  });
}

}  // namespace

namespace {

TEST_F(ControlsTest, AFullBrokerRefusesTheNextControlWithAMessage) {
  ce::sim::MessageBoxScript boxes(device_, [](const ce::sim::MessageBoxRecord&) {});
  // The refusal opens a message box, so an answer has to be queued before the controls are
  // created.
  boxes.Expect(ce::IDOK);
  Run([] {
    Recorder owner;
    // One control more than the broker has slots. The vector is sized once because the broker
    // keeps plain pointers to its elements, which a reallocation would leave dangling.
    std::vector<CLumCtl> controls(MAX_CONTROL_NUM + 1);
    for (size_t i = 0; i < controls.size(); ++i) controls[i].Create(nullptr, &owner, static_cast<ce::UINT>(i));
    EXPECT_EQ(owner.m_nCtlCount, MAX_CONTROL_NUM);
    // The last slot must still hold control 255, so the refused one has not overwritten it.
    EXPECT_EQ(owner.m_ctlList.back(), &controls[MAX_CONTROL_NUM - 1]);
  });
  const auto shown = boxes.Shown();
  // Asserted, not just expected, because the next line reads the first element.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].text, u"CPostman::AddControl: Too much CLumCtl. Please redefine MAX_CONTROL_NUM\n");
}

}  // namespace
