/*
 * Copies phone records from the link into a fixed array and paints the visible rows from it. The
 * fill methods set the row count, load the records and repaint at once; painting itself never asks
 * the link, so a change there shows only after another fill or RepaintConnected.
 */
#include "bluetooth/phonedeck/phone_list_box.h"

#include <algorithm>

#include "app_shell/lumapilib/lumapi.h"
#include "bluetooth/phonedeck/phone_page.h"

namespace phonedeck {

void CPhoneListBox::OnPaint(mfc::CDC* dc) {
  for (int row = 0; row < GetRowCount(); ++row) {
    const int item = GetTop() + row;
    mfc::CString text;
    // With the list scrolled to 5, row 2 shows record 7. Rows past the last item get empty text,
    // which wipes what they showed before.
    if (item < GetItemNums() && item < kPhoneListSize && records_[static_cast<size_t>(item)].name[0] != 0) {
      text = FromUtf8(records_[static_cast<size_t>(item)].name);
    }
    SetItemText(row, text, false);
  }
  CLumListBox::OnPaint(dc);
}

int CPhoneListBox::SelectedRow() const {
  if (GetCurrentSelectedNums() == 0) return -1;
  const int latest = GetLatestSelectedItemIdx();
  // The latest index is trusted only while that item is still selected; otherwise the first
  // selected row is used.
  if (latest >= 0 && IfItemSelected(latest)) return latest;
  for (int i = 0; i < GetItemNums(); ++i)
    if (IfItemSelected(i)) return i;
  return -1;
}

void CPhoneListBox::FillPaired(PhoneLink& link) {
  // The clamp keeps every index inside records_, whatever count the link reports.
  const int n = std::clamp(link.GetTrustPhoneNo(), 0, kPhoneListSize);
  if (n != GetItemNums()) SetItemNums(n);
  records_.fill(PhoneData{});
  for (int i = 0; i < n; ++i) {
    link.GetTrustPhoneListEntry(i, &records_[static_cast<size_t>(i)]);
    records_[static_cast<size_t>(i)].paired = 1;
  }
  OnPaint(nullptr);
}

void CPhoneListBox::FillSearchView(PhoneLink& link) {
  char16_t last[8] = {};
  GetStrFromHKLM(last, u"Platform", u"LatConnProfile", sizeof last);
  int rows = 0;
  bool single = false;
  // Only the first character of the stored profile decides: 8 shows at most the first trusted
  // phone, 0 or 2 does so only while hands-free is connected and otherwise lists the search
  // results, and anything else leaves the list empty.
  if (last[0] == u'8') {
    single = true;
    rows = link.GetTrustPhoneNo() != 0 ? 1 : 0;
  } else if (last[0] == u'0' || last[0] == u'2') {
    if (link.GetHFPState() == BT_HFP_CONNECTED) {
      single = true;
      rows = link.GetTrustPhoneNo() != 0 ? 1 : 0;
    } else {
      rows = std::clamp(link.GetPhoneSearched(), 0, kPhoneListSize);
    }
  }
  // Read before the refill so that it can be put back afterwards, if still in range: selected row
  // 4 is dropped when only 3 rows remain.
  const int top = GetTop();
  const int selected = SelectedRow();
  SetItemNums(rows);
  records_.fill(PhoneData{});
  for (int i = 0; i < rows; ++i) {
    PhoneData& r = records_[static_cast<size_t>(i)];
    if (single) {
      link.GetTrustPhoneListEntry(0, &r);
      r.paired = 1;
    } else {
      link.GetPhoneListEntry(i, &r);
      r.paired = 0;
    }
  }
  if (top < rows) MoveToIndex(top);
  if (selected >= 0 && selected < rows) SetItemSelected(selected, true);
  OnPaint(nullptr);
}

void CPhoneListBox::RepaintConnected(PhoneLink& link) {
  link.GetTrustPhoneListEntry(0, &records_[0]);
  OnPaint(nullptr);
}

void CPhoneListBox::Empty(bool repaint) {
  SetItemNums(0);
  if (repaint) OnPaint(nullptr);
}

}  // namespace phonedeck
