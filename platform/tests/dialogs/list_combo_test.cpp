// List box order and scrolling, and the combo box's drop-down list, driven by stylus and keys;
// the item messages both answer alike.
#include <atomic>

#include "platform/tests/dialogs/dialog_test_support.h"

namespace ce::list_combo_test {
namespace {

constexpr UINT kIddLists = 320;
constexpr int kIdcList = 30, kIdcCombo = 31;
// Only the list box sorts. The combo box keeps the order of adding, which the tests' fixed indexes
// rely on.
constexpr DialogItemTemplate kListsItems[] = {
    {LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_VISIBLE, 0, 4, 4, 100, 80, kIdcList, u"ListBox", u""},
    {CBS_DROPDOWNLIST | WS_VISIBLE, 0, 120, 4, 80, 14, kIdcCombo, WC_COMBOBOX, u""},
};
constexpr DialogTemplate kLists = {WS_POPUP | WS_VISIBLE, 0, 0, 0, 240, 130, u"Lists", {}, 0, kListsItems};
constexpr DialogResource kDialogs[] = {{kIddLists, &kLists}};
constexpr ResourceTable kTable = {{}, kDialogs, {}};

// Written by the program's thread; read once it has ended, or as atomics while it runs.
struct ListsLog {
  std::vector<WORD> listCodes;
  std::vector<WORD> comboCodes;
  bool closed = false;
  // Used for the combo box's open list as well, whose expected height and rows are worked out from
  // it.
  std::atomic<LONG> itemHeight{0};
};

// Added in this order; the sorted list holds them as "a0".."a9", "B0".."B9", "c0".."c9".
std::vector<std::u16string> Words() {
  std::vector<std::u16string> out;
  for (char16_t d = u'9'; d >= u'0'; --d) {
    for (const char16_t* p : {u"c", u"a", u"B"}) out.push_back(std::u16string(p) + d);
  }
  return out;
}

LRESULT ListsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* log = reinterpret_cast<ListsLog*>(GetWindowLong(dlg, GWL_USERDATA));
  switch (msg) {
    case WM_INITDIALOG: {
      // Comes before the items are added, so that a notice sent back during the setup finds its
      // log.
      SetWindowLong(dlg, GWL_USERDATA, lParam);
      log = reinterpret_cast<ListsLog*>(lParam);
      for (const std::u16string& w : Words()) {
        SendDlgItemMessage(dlg, kIdcList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(w.c_str()));
      }
      // Eight modes, more than the open list shows at once, so that it needs a scroll bar.
      for (const char16_t* mode : {u"Fit", u"Fill", u"Stretch", u"Native", u"Wide", u"Tall", u"Zoom 2x", u"Zoom 3x"}) {
        SendDlgItemMessage(dlg, kIdcCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(mode));
      }
      // Selecting from the program must not notify the dialog: the codes the combo test expects
      // begin with the first tap.
      SendDlgItemMessage(dlg, kIdcCombo, CB_SETCURSEL, 1, 0);
      log->itemHeight = static_cast<LONG>(SendDlgItemMessage(dlg, kIdcList, LB_GETITEMHEIGHT, 0, 0));
      return TRUE;
    }
    case WM_COMMAND:
      if (LOWORD(wParam) == IDCANCEL) log->closed = true;
      if (LOWORD(wParam) == kIdcList) log->listCodes.push_back(HIWORD(wParam));
      if (LOWORD(wParam) == kIdcCombo) log->comboCodes.push_back(HIWORD(wParam));
      return TRUE;
    default:
      return FALSE;
  }
}

class ListComboTest : public test::DialogDevice {
 protected:
  ListComboTest() : input_(device_) { sim::RegisterResources(device_, u"Dlgtest.exe", kTable); }

  // ServeForm is given form_ to fill with the dialog's handle. The wait lets the form come up
  // first, and the check stops the test before it sends messages to a null window.
  void SetUp() override {
    done_ = ServeForm(kIddLists, ListsProc, reinterpret_cast<LPARAM>(&log_), &log_.closed, &form_);
    ASSERT_TRUE(input_.WaitIdle(10000));
    ASSERT_TRUE(form_.load());
  }

  // Closes the form after each test, so a test body always finds it open. The wait lets pending
  // input finish before the cancel is posted.
  void TearDown() override {
    ASSERT_TRUE(input_.WaitIdle(10000));
    sim::PostToTopLevelWindows(device_, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    ASSERT_EQ(done_.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    ASSERT_EQ(done_.get(), 0);
  }

  // A send to a control from the test's own guest thread.
  LRESULT Ask(int id, UINT msg, WPARAM wParam = 0, LPARAM lParam = 0) {
    LRESULT r = 0;
    const HWND form{form_.load()};
    program_->Run([&] { r = SendDlgItemMessage(form, id, msg, wParam, lParam); });
    return r;
  }
  std::u16string ListText(WPARAM index) {
    char16_t buffer[16] = {};
    return Ask(kIdcList, LB_GETTEXT, index, reinterpret_cast<LPARAM>(buffer)) == LB_ERR ? u"<none>" : buffer;
  }

  RECT ControlRect(std::u16string_view cls) {
    for (const sim::WindowInfo& w : sim::ListWindows(device_)) {
      // Depth 1 means a child of the dialog. It keeps the combo box's open list, also a ListBox
      // but at depth 0, from being taken for the form's own.
      if (w.class_name == cls && w.depth == 1) return w.rect;
    }
    ADD_FAILURE() << "no control of its class";
    return RECT{};
  }
  // The open list of the combo box: a top-level list box.
  std::optional<sim::WindowInfo> DroppedList() {
    for (const sim::WindowInfo& w : sim::ListWindows(device_)) {
      if (w.class_name == u"ListBox" && w.depth == 0 && w.visible) return w;
    }
    return std::nullopt;
  }

  sim::DeviceInput input_;
  ListsLog log_;
  // Holds the window handle as a plain number, so it can be passed atomically from the program's
  // thread to the test's.
  std::atomic<uint32_t> form_{0};
  std::future<INT_PTR> done_;
};

TEST_F(ListComboTest, SortedListKeepsItsOrderAndItsScrollBarMovesTheRows) {
  EXPECT_EQ(ListText(0), u"a0");
  // The ten "a" words take 0 to 9. Ordering by character code would put the capital "B" words
  // ahead of them.
  EXPECT_EQ(ListText(10), u"B0") << "case is ignored";
  EXPECT_EQ(ListText(29), u"c9");
  // A new item's index is its place in order.
  struct Added {
    const char16_t* text;
    LRESULT index;
  };
  // "b5x" follows "B5", which is at 15, and so gets 16. "0" sorts before the letters. By then
  // there are 32 items, so "zz" goes in at 32.
  for (const Added& a : {Added{u"b5x", 16}, Added{u"0", 0}, Added{u"zz", 32}}) {
    EXPECT_EQ(Ask(kIdcList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(a.text)), a.index) << text::ToUtf8(a.text);
  }
  // Deleted from the highest index down, so that no deletion shifts an item still to go. The
  // original 30 words remain.
  for (WPARAM i : {WPARAM{32}, WPARAM{16}, WPARAM{0}}) Ask(kIdcList, LB_DELETESTRING, i);

  const RECT r = ControlRect(u"ListBox");
  const LONG h = log_.itemHeight;
  ASSERT_GT(h, 0);
  // The 2 takes off the border above and below: a box 100 pixels high with rows of 12 shows 98 /
  // 12 = 8 whole rows.
  const LONG rows = (r.bottom - r.top - 2) / h;
  ASSERT_GE(rows, 4);
  LONG arrow = 0;
  // The metric is asked for inside the guest program. It serves below as both the bar's width and
  // the height of its arrow buttons.
  program_->Run([&] { arrow = GetSystemMetrics(SM_CXVSCROLL); });
  const LONG bar = r.right - 1 - arrow / 2;
  const POINT down{bar, r.bottom - 1 - arrow / 2};
  const POINT up{bar, r.top + 1 + arrow / 2};
  // Two pixels above the down arrow: the far end of the track, below the thumb as long as the list
  // is not scrolled to its end.
  const POINT trackEnd{bar, r.bottom - 1 - arrow - 2};
  // The top index that puts item 29 in the bottom row; with 8 rows that is 22.
  const LRESULT last = 30 - rows;
  struct Step {
    const char* what;
    POINT at;
    LRESULT top;
  };
  // Each step starts where the last one left off. With 8 rows the top index goes 1, 2, 10, 9, 17.
  // The min caps the last page for a taller box, where a full page would run past the end.
  const Step steps[] = {
      {"down arrow", down, 1},
      {"down arrow again", down, 2},
      {"track below the thumb: a page", trackEnd, 2 + rows},
      {"up arrow", up, 1 + rows},
      {"track at the end, again and again", trackEnd, std::min<LRESULT>(1 + 2 * rows, last)},
  };
  for (const Step& s : steps) {
    SettledTap(input_, s.at);
    EXPECT_EQ(Ask(kIdcList, LB_GETTOPINDEX), s.top) << s.what;
  }
  // Enough even for the smallest box allowed above: with 4 rows the steps end at 9, and six pages
  // of 4 would reach 33, past the last top index of 26.
  for (int i = 0; i < 6; ++i) SettledTap(input_, trackEnd);
  EXPECT_EQ(Ask(kIdcList, LB_GETTOPINDEX), last) << "stops with the last row at the bottom";

  // The thumb dragged to the top of its track shows the first row; the rows follow a tap.
  const LONG thumbY = r.bottom - 1 - arrow - 4;
  SettledDrag(input_, {POINT{bar, thumbY}, POINT{bar, thumbY - 20}, POINT{bar, r.top}});
  EXPECT_EQ(Ask(kIdcList, LB_GETTOPINDEX), 0);
  // The middle of the second visible row, which is item 1 now that item 0 is at the top.
  SettledTap(input_, POINT{r.left + 10, r.top + 1 + h + h / 2});
  EXPECT_EQ(Ask(kIdcList, LB_GETCURSEL), 1);
  EXPECT_EQ(log_.listCodes, std::vector<WORD>{LBN_SELCHANGE}) << "the scroll bar selects nothing";

  // Keys move the selection and scroll it into view.
  struct Key {
    BYTE vk;
    LRESULT selected;
    LRESULT top;
  };
  // End brings the last page into view. Up moves to 28, which is already visible, so the top index
  // stays. Home returns to the first row, and Down again moves without scrolling.
  for (const Key& k : {Key{VK_END, 29, last}, Key{VK_UP, 28, last}, Key{VK_HOME, 0, 0}, Key{VK_DOWN, 1, 0}}) {
    SettledKeys(input_, {k.vk});
    EXPECT_EQ(Ask(kIdcList, LB_GETCURSEL), k.selected) << int{k.vk};
    EXPECT_EQ(Ask(kIdcList, LB_GETTOPINDEX), k.top) << int{k.vk};
  }
  // A program's selection is scrolled into view too.
  Ask(kIdcList, LB_SETCURSEL, 20);
  // The list scrolls just far enough to make item 20 the bottom row: with 8 rows the top is 13,
  // showing 13 to 20.
  EXPECT_EQ(Ask(kIdcList, LB_GETTOPINDEX), 21 - rows);
  EXPECT_EQ(Ask(kIdcList, LB_SETTOPINDEX, 40), LB_ERR);
}

TEST_F(ListComboTest, ComboOpensItsListPicksByTapAndClosesUnchangedOnATapOutside) {
  const RECT box = ControlRect(WC_COMBOBOX);
  EXPECT_EQ(Ask(kIdcCombo, CB_GETCURSEL), 1);
  EXPECT_EQ(Ask(kIdcCombo, CB_GETCOUNT), 8);
  char16_t text[16] = {};
  // The result is the text's length without its terminator, 7 for "Stretch".
  EXPECT_EQ(Ask(kIdcCombo, CB_GETLBTEXT, 2, reinterpret_cast<LPARAM>(text)), 7);
  EXPECT_EQ(std::u16string(text), u"Stretch");
  // The eight modes are numbered 0 to 7, so 8 is the first index past them.
  EXPECT_EQ(Ask(kIdcCombo, CB_GETLBTEXT, 8, reinterpret_cast<LPARAM>(text)), CB_ERR);

  SettledTap(input_, Centre(box));
  ASSERT_EQ(Ask(kIdcCombo, CB_GETDROPPEDSTATE), TRUE);
  const auto list = DroppedList();
  ASSERT_TRUE(list);
  EXPECT_EQ(list->rect.top, box.bottom) << "below the box";
  EXPECT_EQ(list->rect.left, box.left);
  const LONG h = log_.itemHeight;
  // The 2 is the open list's border, one pixel above and one below.
  EXPECT_EQ(list->rect.bottom - list->rect.top, kComboDroppedItems * h + 2) << "six rows; a scroll bar for the rest";
  const sim::Image shot = sim::CaptureScreen(device_, &list->rect);
  std::string error;
  // Saves the whole screen with the list open so that it can be looked at; if the file cannot be
  // written, the test stops here.
  ASSERT_TRUE(
      sim::WritePng(std::filesystem::path(NAV_BINARY_DIR) / "combo_dropped.png", sim::CaptureScreen(device_), &error));
  // Counted inside the captured rectangle: 6 pixels in from the right edge and 3 down, within the
  // up arrow's button.
  EXPECT_EQ(shot.At(list->rect.right - list->rect.left - 6, 3) & 0xFFFFFF, 0xC0C0C0u) << "the scroll bar's arrow";

  // "Stretch", the third row, picked by a tap.
  SettledTap(input_, POINT{list->rect.left + 10, list->rect.top + 1 + 2 * h + h / 2});
  EXPECT_EQ(Ask(kIdcCombo, CB_GETDROPPEDSTATE), FALSE);
  EXPECT_FALSE(DroppedList());
  EXPECT_EQ(Ask(kIdcCombo, CB_GETCURSEL), 2);
  char16_t shown[16] = {};
  program_->Run([&] { GetWindowText(GetDlgItem(HWND{form_.load()}, kIdcCombo), shown, 16); });
  EXPECT_EQ(std::u16string(shown), u"Stretch") << "the window text is the selection";

  // Opened again and closed by a tap outside: nothing changes.
  SettledTap(input_, Centre(box));
  ASSERT_EQ(Ask(kIdcCombo, CB_GETDROPPEDSTATE), TRUE);
  // The open list starts at the box's left edge, so a point 30 pixels to the left of it misses
  // both the box and the list.
  SettledTap(input_, POINT{box.left - 30, box.bottom + 60});
  EXPECT_EQ(Ask(kIdcCombo, CB_GETDROPPEDSTATE), FALSE);
  EXPECT_EQ(Ask(kIdcCombo, CB_GETCURSEL), 2);
  // The Down key on the closed box moves the selection.
  SettledKeys(input_, {BYTE{VK_DOWN}});
  EXPECT_EQ(Ask(kIdcCombo, CB_GETCURSEL), 3);
  // The pick by tap reports the change before the closing. The tap outside gives only an opening
  // and a closing, and the Down key on the closed box gives a change alone.
  const std::vector<WORD> expected = {CBN_DROPDOWN, CBN_SELCHANGE, CBN_CLOSEUP,
                                      CBN_DROPDOWN, CBN_CLOSEUP,   CBN_SELCHANGE};
  EXPECT_EQ(log_.comboCodes, expected);
  // A bad index clears the selection and the text.
  EXPECT_EQ(Ask(kIdcCombo, CB_SETCURSEL, 9), CB_ERR);
  EXPECT_EQ(Ask(kIdcCombo, CB_GETCURSEL), CB_ERR);
}

// The list box and the combo box edit their items alike: inserting at an index or the end,
// deleting, the selection following its item or cleared with it, and reading an item's text.
struct ItemMessages {
  const char* name;
  int id;
  // The message numbers that differ between the two controls; the same steps are then run with
  // either set.
  UINT reset, insert, remove, setCurSel, getCurSel, textLength, text;
  LRESULT error;
};

TEST_F(ListComboTest, BothListsEditTheirItemsAlike) {
  for (const ItemMessages& m : {ItemMessages{"list", kIdcList, LB_RESETCONTENT, LB_INSERTSTRING, LB_DELETESTRING,
                                             LB_SETCURSEL, LB_GETCURSEL, LB_GETTEXTLEN, LB_GETTEXT, LB_ERR},
                                ItemMessages{"combo", kIdcCombo, CB_RESETCONTENT, CB_INSERTSTRING, CB_DELETESTRING,
                                             CB_SETCURSEL, CB_GETCURSEL, CB_GETLBTEXTLEN, CB_GETLBTEXT, CB_ERR}}) {
    SCOPED_TRACE(m.name);
    // Clears what the dialog put in when it started, so that the indexes below count from an empty
    // control.
    Ask(m.id, m.reset);
    // A negative index is passed on as a very large WPARAM. The control has to take -1 as the end
    // and refuse other values out of range.
    const auto insert = [&](intptr_t at, const char16_t* text) {
      return Ask(m.id, m.insert, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
    };
    struct Insert {
      intptr_t at;
      const char16_t* text;
      LRESULT result;
    };
    // The items become "one", then "zero", "one", then "zero", "one", "two". With three items 3
    // would still be allowed, so 4 is refused. The list box is sorted, yet inserting at an index
    // ignores the sorting, or "zero" would end up last.
    for (const Insert& i : {Insert{-1, u"one", 0}, Insert{0, u"zero", 0}, Insert{2, u"two", 2},
                            Insert{4, u"x", m.error}, Insert{-2, u"x", m.error}}) {
      EXPECT_EQ(insert(i.at, i.text), i.result) << i.at;
    }
    EXPECT_EQ(Ask(m.id, m.setCurSel, 1), 1);
    EXPECT_EQ(insert(0, u"first"), 0);
    EXPECT_EQ(Ask(m.id, m.getCurSel), 2) << "the selection stays on \"one\"";
    // The result is the number of items left: four less one. The selection moves from 2 back to 1,
    // still on "one".
    EXPECT_EQ(Ask(m.id, m.remove, 0), 3);
    EXPECT_EQ(Ask(m.id, m.getCurSel), 1);
    // Removes the selected "one" itself, which leaves "zero" and "two" with nothing selected.
    EXPECT_EQ(Ask(m.id, m.remove, 1), 2);
    EXPECT_EQ(Ask(m.id, m.getCurSel), m.error) << "deleted with its item";
    EXPECT_EQ(Ask(m.id, m.remove, 5), m.error);
    EXPECT_EQ(Ask(m.id, m.textLength, 1), 3);
    EXPECT_EQ(Ask(m.id, m.textLength, 2), m.error);
    // Starts with a question mark, so a call that writes nothing cannot look like a success.
    char16_t buffer[16] = {u'?'};
    EXPECT_EQ(Ask(m.id, m.text, 0, reinterpret_cast<LPARAM>(buffer)), 4);
    EXPECT_EQ(std::u16string(buffer), u"zero");
    EXPECT_EQ(Ask(m.id, m.text, 2, reinterpret_cast<LPARAM>(buffer)), m.error);
    EXPECT_EQ(Ask(m.id, m.text, 0, 0), m.error) << "no buffer";
  }
}

}  // namespace
}  // namespace ce::list_combo_test
