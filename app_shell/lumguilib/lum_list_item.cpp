/*
 * Lays twelve cells out as two columns of six and passes a tap on a cell to the owner as the
 * control's own click. Create copies a layout template and makes the object the postman of its
 * cells. Stylus messages go down to the cells through the broadcast, and a cell's click comes back
 * up in OnControlEvent, which stores the cell's index and text before it reports.
 */
#include "app_shell/lumguilib/lum_list_item.h"

// The CPostman part and m_nCurrent stay as they are, so the template's list of controls is not
// carried over.
CLumListItem& CLumListItem::operator=(const CLumListItem* other) {
  CLumCtl::operator=(static_cast<const CLumCtl&>(*other));
  for (int i = 0; i < kListItemCells; ++i) m_cells[i].TakeRowTemplate(&other->m_cells[i]);
  return *this;
}

bool CLumListItem::AttachAttribute(const XmlAttributeMap* map) {
  if (!CLumCtl::AttachAttribute(map)) return false;
  mfc::CString cell;
  CXmlObject::GetAttribute(u"listitem", map, &cell);
  if (cell.IsEmpty()) return false;
  if (const CLumButton* layout = LumLayoutTemplate<CLumButton>(cell)) m_cells[0].TakeRowTemplate(layout);
  const int width = m_cells[0].m_rect.Width(), height = m_cells[0].m_rect.Height();
  // Cells fill downwards, six to a column: cell 8 lands in column 8 / 6 = 1, row 8 % 6 = 2.
  for (int i = 1; i < kListItemCells; ++i) {
    m_cells[i] = m_cells[0];
    m_cells[i].MoveTo(m_cells[0].m_rect.left + width * (i / 6), m_cells[0].m_rect.top + height * (i % 6));
  }
  m_rect = mfc::CRect(m_cells[0].m_rect.left, m_cells[0].m_rect.top, m_cells[0].m_rect.left + 2 * width,
                      m_cells[0].m_rect.top + 6 * height);
  return true;
}

bool CLumListItem::Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName) {
  const CLumListItem* layout = LumLayoutTemplate<CLumListItem>(templateName);
  if (layout == nullptr) return false;
  *this = layout;
  // The index serves as the cell's id; OnControlEvent reads it back as the current cell.
  for (int i = 0; i < kListItemCells; ++i) {
    m_cells[i].SetOpMode(OPMODE_PUSH);
    m_cells[i].Create(window, this, static_cast<ce::UINT>(i));
  }
  m_nCurrent = 0;
  return CLumCtl::Create(window, postman, id);
}

void CLumListItem::MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam) {
  BroadcaseMessage(message, wParam, lParam);
}

void CLumListItem::OnPaint(mfc::CDC* dc) {
  for (CLumButton& cell : m_cells) cell.OnPaint(dc);
}

void CLumListItem::SetVisible(bool visible, bool repaint) {
  for (CLumButton& cell : m_cells) cell.SetVisible(visible, repaint);
}

void CLumListItem::OnControlEvent(CLumCtl* cell, ce::UINT code) {
  if (code != LUMCTL_EVENT_CLICKED) return;
  m_nCurrent = static_cast<int>(cell->m_nId);
  m_strText = cell->GetText();
  // A hidden cell still updates the index and text, but the owner gets no event.
  if (cell->GetState(LUMCTL_VISIBLE)) SendEvent(LUMCTL_EVENT_CLICKED);
}

void CLumListItem::SetItemText(int cell, const char16_t* text, bool repaint) {
  if (cell >= 0 && cell < kListItemCells) m_cells[cell].SetText(text, repaint);
}

void CLumListItem::SetItemDisabled(int cell, bool disabled, bool repaint) {
  if (cell >= 0 && cell < kListItemCells) m_cells[cell].SetDisabled(disabled, repaint);
}
