/*
 * Keeps the appended text as one string with a table of wrapped lines as offsets into it, and
 * paints the page that starts at m_nTopLine. AddItem can trigger Layout, which rebuilds the line
 * table and page figures; the move methods change the top line and paint at once. The top line may
 * lie outside the text between calls, since OnPaint brings it back into range before using it.
 */
#include "app_shell/lumguilib/lum_list_view.h"

#include <algorithm>

#include "app_shell/lumguilib/wrap_string.h"

bool CLumListView::Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName) {
  const CLumListView* layout = LumLayoutTemplate<CLumListView>(templateName);
  if (layout == nullptr) return false;
  *this = *layout;
  return CLumCtl::Create(window, postman, id);
}

bool CLumListView::AddItem(mfc::CString text, bool relayout) {
  m_strContent += text;
  // Without relayout the new text stays unseen until a later one; the stored offsets remain valid
  // because text is added at the end.
  if (relayout && !m_strContent.IsEmpty()) Layout();
  return true;
}

void CLumListView::ClearItem() {
  m_lines.clear();
  m_nLineCount = 0;
  m_nLinesPerPage = 0;
  m_nPageCount = 0;
  m_nTopLine = 0;
  m_strContent.Empty();
}

mfc::CString CLumListView::GetLine(int line) const {
  if (line < 0 || line >= m_nLineCount) return mfc::CString();
  const Line& l = m_lines[static_cast<size_t>(line)];
  return m_strContent.Mid(l.start, l.length);
}

void CLumListView::Layout() {
  mfc::CClientDC client(m_pWnd);
  mfc::CDC memory;
  if (!memory.CreateCompatibleDC(&client)) return;
  // Measured with the font the text is drawn with.
  const ce::HFONT font = ce::CreateFont(m_font.m_nSize, 0, 0, 0, m_font.m_nWeight, m_font.m_bItalic, 0, 0, 1, 0, 0, 0,
                                        0, m_font.m_strFace);
  const ce::HGDIOBJ previous = memory.SelectObject(font);
  // The left inset counts on both sides: left 10 and right 200 give a width of 180.
  const int width = m_textRect.right - 2 * m_textRect.left;
  // A font size of 0 or less would divide by zero: one line per page then.
  m_nLinesPerPage =
      m_font.m_nSize > 0
          ? static_cast<int>(static_cast<unsigned>(m_rect.Height()) / static_cast<unsigned>(m_font.m_nSize))
          : 1;
  m_lines.clear();
  const char16_t* const base = m_strContent.GetString();
  const char16_t* next = base;
  while (static_cast<int>(m_lines.size()) < kListViewMaxLines) {
    int length = 0, endOfParagraph = 0;
    const char16_t* line = WrapString(memory, next, &length, width, &endOfParagraph, m_font.m_nSize);
    if (line == nullptr) break;
    m_lines.push_back(Line{static_cast<int>(line - base), length});
    next = line + length;
  }
  m_nLineCount = static_cast<int>(m_lines.size());
  // Whole pages: 25 lines at 6 per page give 4, and the 25th line shows when the top line is 4 * 6
  // = 24.
  m_nPageCount = m_nLinesPerPage > 0 ? m_nLineCount / m_nLinesPerPage : 0;
  // The font must be out of the DC before it can be deleted.
  memory.SelectObject(previous);
  ce::DeleteObject(font);
}

void CLumListView::OnPaint(mfc::CDC* dc) {
  const int perPage = m_nLinesPerPage, pages = m_nPageCount;
  if (m_nTopLine < 0) m_nTopLine = 0;
  if (m_nTopLine > m_nLineCount) m_nTopLine = perPage * pages;
  mfc::CString shown;
  for (int i = m_nTopLine; i < std::min(m_nTopLine + perPage, m_nLineCount); ++i) {
    const mfc::CString line = GetLine(i);
    if (line.IsEmpty()) continue;
    shown += line;
    if (m_bLineFeed) shown += u"\n";
  }
  SetVisible(true, false);
  SetText(shown, false);
  CLumCtl::OnPaint(dc);
}

void CLumListView::SetTopLine(int topLine) {
  if (topLine == m_nTopLine) return;
  m_nTopLine = topLine;
  OnPaint(nullptr);
}

void CLumListView::MoveTopPage() { SetTopLine(0); }

void CLumListView::MovePrevPage() {
  // May go below 0, say 3 - 6 = -3, which OnPaint raises to 0.
  if (m_nTopLine != 0) SetTopLine(m_nTopLine - m_nLinesPerPage);
}

void CLumListView::MoveNextPage() {
  const int p = m_nLinesPerPage, n = m_nPageCount;
  // With 25 lines at 6 per page, 12 moves on to 18, while 20 is not below 6 * 3 and goes to 24,
  // the start of the partial page.
  if (m_nTopLine < p * n) SetTopLine(m_nTopLine < p * (n - 1) ? m_nTopLine + p : p * n);
}

void CLumListView::MoveNextItem() {
  if (m_nTopLine < m_nLinesPerPage * m_nPageCount) SetTopLine(m_nTopLine + 1);
}

void CLumListView::MovePrevItem() {
  if (m_nTopLine != 0) SetTopLine(m_nTopLine - 1);
}

// The last full page: its last line is the last line of the text.
void CLumListView::MoveBottomPage() { SetTopLine(std::max(m_nLineCount - m_nLinesPerPage, 0)); }

void CLumListView::FocusLastLine(bool repaint) {
  if (m_nTopLine < 0) m_nTopLine = 0;
  if (m_nTopLine <= m_nLineCount) {
    // 25 lines at 6 per page give 19, so the page is full; a text shorter than a page gives 0.
    m_nTopLine = std::max(m_nLineCount - m_nLinesPerPage, 0);
  } else {
    m_nTopLine = m_nLinesPerPage * m_nPageCount;
  }
  if (repaint) OnPaint(nullptr);
}

void CLumListView::OnUp(int, int) { SendEvent(LUMCTL_EVENT_CLICKED); }
