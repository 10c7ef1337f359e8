/*
 * Shows a few toggle buttons as a scrolling window over a longer list of items. Row r stands for
 * item m_nTop + r; scrolling changes m_nTop and repaints, while the rows stay in place. The list
 * is the broker of its rows: painting a row calls back PaintCtlContent for the item's content, and
 * a toggle arrives in OnControlEvent, which updates m_selection. SetItemNums sizes m_selection, so
 * it must come before selecting.
 */
#include "app_shell/lumguilib/lum_list_box.h"

#include <algorithm>

CLumListBox& CLumListBox::operator=(const CLumListBox* other) {
  CLumCtl::operator=(static_cast<const CLumCtl&>(*other));
  m_nRows = other->m_nRows;
  m_bMultiSel = other->m_bMultiSel;
  for (int r = 0; r < m_nRows; ++r) m_rows[r].TakeRowTemplate(&other->m_rows[r]);
  return *this;
}

bool CLumListBox::AttachAttribute(const XmlAttributeMap* map) {
  if (!CLumCtl::AttachAttribute(map)) return false;
  int rows = m_nRows;
  CXmlObject::GetAttribute(u"count", map, &rows);
  // No rows would divide by zero in the paging, more than five do not exist.
  m_nRows = std::clamp(rows, 1, kListBoxMaxRows);
  mfc::CString row;
  CXmlObject::GetAttribute(u"listitem", map, &row);
  CXmlObject::GetAttribute(u"multisel", map, &m_bMultiSel);
  if (!row.IsEmpty()) {
    if (const CLumButton* layout = LumLayoutTemplate<CLumButton>(row)) {
      m_rows[0].TakeRowTemplate(layout);
      ArrangeRows();
    }
  }
  return true;
}

void CLumListBox::ArrangeRows() {
  // Stacks copies of row 0 downwards: at top 10 and height 40, row 2 starts at 90. The list's
  // rectangle becomes the area of all rows and replaces the one read from the layout.
  const int height = m_rows[0].m_rect.Height();
  for (int r = 1; r < m_nRows; ++r) {
    m_rows[r] = m_rows[0];
    m_rows[r].MoveTo(m_rows[0].m_rect.left, m_rows[0].m_rect.top + r * height);
  }
  m_rect = m_rows[0].m_rect;
  m_rect.bottom = m_rect.top + height * m_nRows;
}

bool CLumListBox::Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName) {
  const CLumListBox* layout = LumLayoutTemplate<CLumListBox>(templateName);
  if (layout == nullptr) return false;
  *this = layout;
  for (int r = 0; r < m_nRows; ++r) {
    m_rows[r].SetOpMode(OPMODE_TOGGLE);
    // The id is the row index, from which PaintCtlContent and OnControlEvent work out the item.
    m_rows[r].Create(window, this, static_cast<ce::UINT>(r));
  }
  return CLumCtl::Create(window, postman, id);
}

void CLumListBox::MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) {
  // Visibility is not tested here: SetVisible passes it to the rows and leaves the list's own bit
  // alone, and hidden rows ignore input.
  if (!GetState(LUMCTL_DISABLED)) BroadcaseMessage(message, wParam, lParam);
}

void CLumListBox::OnPaint(mfc::CDC* dc) {
  for (int r = 0; r < m_nRows; ++r) {
    // The row may have shown another item before scrolling, so its selected state is taken from
    // m_selection at each paint.
    m_rows[r].SetSelected(IfItemSelected(m_nTop + r));
    m_rows[r].OnPaint(dc);
  }
}

void CLumListBox::SetVisible(bool visible, bool repaint) {
  for (int r = 0; r < m_nRows; ++r) m_rows[r].SetVisible(visible, repaint);
}

void CLumListBox::PaintCtlContent(mfc::CDC* dc, mfc::CRect* rect, CLumCtl* row) {
  const int item = static_cast<int>(row->m_nId) + m_nTop;
  // Rows past the end take no taps (a tap there sounds the refusal).
  row->SetDisabled(item >= m_nItemNums);
  // The row's face is drawn by now but its text is not, so a text set here appears in the same
  // paint.
  OnListItemDraw(dc, rect, item, row);
}

void CLumListBox::OnControlEvent(CLumCtl* row, ce::UINT code) {
  const int r = static_cast<int>(row->m_nId);
  if (code == LUMCTL_EVENT_ON) OnItemSelected(r, r + m_nTop);
  if (code == LUMCTL_EVENT_OFF) OnItemUnselected(r, r + m_nTop);
}

void CLumListBox::OnItemSelected(int row, int item) {
  if (item < 0 || item >= m_nItemNums) return;
  if (!m_bMultiSel) m_nLatestSelected = item;
  m_selection[static_cast<size_t>(item)] = 1;
  // Sent only when the selection was empty; the count still reads 0 during the event.
  if (m_nSelectedNums == 0) SendOwnerEvent(LUMCTL_EVENT_ON);
  ++m_nSelectedNums;
  if (m_bMultiSel) return;
  // With single selection the other visible rows lose theirs. A row number outside the list, from
  // an item scrolled out of sight, spares none of them.
  for (int r = 0; r < m_nRows; ++r) {
    if (r == row || !m_rows[r].GetState(LUMCTL_SELECTED)) continue;
    m_rows[r].SetSelected(false);
    m_rows[r].OnPaint(nullptr);
    SendOwnerEvent(LUMCTL_EVENT_ROWLOST);
  }
  std::fill(m_selection.begin(), m_selection.end(), uint8_t{0});
  m_selection[static_cast<size_t>(item)] = 1;
  m_nSelectedNums = 1;
}

void CLumListBox::OnItemUnselected(int, int item) {
  if (item < 0 || item >= m_nItemNums) return;
  if (!m_bMultiSel) m_nLatestSelected = -1;
  m_selection[static_cast<size_t>(item)] = 0;
  if (m_nSelectedNums == 1) SendOwnerEvent(LUMCTL_EVENT_OFF);
  if (m_nSelectedNums > 0) --m_nSelectedNums;
}

void CLumListBox::SetItemNums(int count) {
  m_nItemNums = std::max(count, 0);
  m_selection.assign(static_cast<size_t>(m_nItemNums), uint8_t{0});
  // Even an unchanged count drops the selection, returns to the top, repaints and sends the off
  // event.
  UnSelectAll();
}

int CLumListBox::GetPageNums() const { return m_nItemNums / m_nRows + (m_nItemNums % m_nRows != 0 ? 1 : 0); }

// Rounds up: with 11 items, 5 rows and the last top of 6, (6 + 4) / 5 + 1 = 3, the same as
// GetPageNums.
int CLumListBox::GetCurrentPageNums() const { return m_nItemNums == 0 ? 0 : (m_nTop + m_nRows - 1) / m_nRows + 1; }

bool CLumListBox::IfItemSelected(int item) const {
  return item >= 0 && item < m_nItemNums && m_selection[static_cast<size_t>(item)] != 0;
}

bool CLumListBox::SetItemSelected(int item, bool selected) {
  if (item < 0 || item >= m_nItemNums) return false;
  if (IfItemSelected(item) == selected) return true;
  if (selected) {
    OnItemSelected(item - m_nTop, item);
  } else {
    OnItemUnselected(item - m_nTop, item);
  }
  return true;
}

void CLumListBox::UnSelectAll() {
  std::fill(m_selection.begin(), m_selection.end(), uint8_t{0});
  m_nLatestSelected = -1;
  m_nSelectedNums = 0;
  MoveTopPage();
  SendOwnerEvent(LUMCTL_EVENT_OFF);
}

void CLumListBox::SelectAll() {
  if (!m_bMultiSel) return;
  for (int i = 0; i < m_nItemNums; ++i) SetItemSelected(i, true);
  OnPaint(nullptr);
}

void CLumListBox::InvertSelect() {
  if (!m_bMultiSel) return;
  for (int i = 0; i < m_nItemNums; ++i) SetItemSelected(i, !IfItemSelected(i));
  OnPaint(nullptr);
}

void CLumListBox::SetItemText(int row, const char16_t* text, bool repaint) {
  if (row >= 0 && row < kListBoxMaxRows) m_rows[row].SetText(text, repaint);
}

void CLumListBox::SetTop(int top, bool repaintAlways) {
  const bool changed = top != m_nTop;
  m_nTop = top;
  if (changed || repaintAlways) OnPaint(nullptr);
}

void CLumListBox::MoveTopPage() { SetTop(0, true); }

void CLumListBox::MoveBottomPage() {
  if (m_nItemNums > m_nRows) SetTop(m_nItemNums - m_nRows, true);
}

void CLumListBox::MoveNextPage() {
  const int maxTop = m_nItemNums - m_nRows;
  // The last page stays full: from top 5 of 11 items with 5 rows, min(10, 6) gives 6. MovePrevPage
  // then goes to 1 and 0.
  SetTop(maxTop <= 0 ? 0 : std::min(m_nTop + m_nRows, maxTop), true);
}

void CLumListBox::MovePrevPage() { SetTop(m_nTop < m_nRows ? 0 : m_nTop - m_nRows, true); }

void CLumListBox::MoveNextItem() {
  if (m_nTop < m_nItemNums - m_nRows) SetTop(m_nTop + 1, true);
}

void CLumListBox::MovePrevItem() {
  if (m_nTop > 0) SetTop(m_nTop - 1, true);
}

void CLumListBox::MoveToIndex(int index) {
  int target;
  if (index < 0) {
    target = 0;
  } else if (m_nItemNums - index > m_nRows - 1) {
    // Enough items follow to fill the rows, so index becomes the top. With 11 items and 5 rows,
    // index 8 leaves only three, and the top becomes 6 instead.
    target = index;
  } else {
    target = m_nItemNums < m_nRows ? 0 : m_nItemNums - m_nRows;
  }
  SetTop(target, false);
}
