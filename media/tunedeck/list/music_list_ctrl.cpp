/*
 * Keeps the pages around the current one drawn in four bitmaps, so that showing the list at a
 * scroll offset takes at most two copies. The model decides which page belongs in which bitmap and
 * calls back into RenderPage when one needs drawing; RenderPage pulls the texts from the list
 * source, and Draw copies from the bitmaps the ring names. Both share one memory DC, so each holds
 * m_drawing and puts the former bitmap back. Rebuild has to come before the first Draw, since the
 * constructor's body creates the bitmaps without drawing in them.
 */
#include "media/tunedeck/list/music_list_ctrl.h"

namespace tunedeck {

namespace {

// Critical sections can be entered again by the thread that owns them. Rebuild relies on this: it
// holds the lock while the model takes it again through IListLock and RenderPage takes it a third
// time.
class DrawingLock {
 public:
  explicit DrawingLock(ce::CRITICAL_SECTION& section) : m_section(section) { ce::EnterCriticalSection(&m_section); }
  ~DrawingLock() { ce::LeaveCriticalSection(&m_section); }
  DrawingLock(const DrawingLock&) = delete;
  DrawingLock& operator=(const DrawingLock&) = delete;

 private:
  ce::CRITICAL_SECTION& m_section;
};

}  // namespace

// m_model is built from m_rowHeight and m_iconWidth, so those must stay declared before it in the
// class.
CMusicListCtrl::CMusicListCtrl(IListSource& source, const CImageStrip& strip, ListImages images, bool wide,
                               ce::HDC screen)
    : m_source(source),
      m_strip(strip),
      m_images(images),
      m_rect(wide ? ce::RECT{0, 32, 403, 32 + 6 * 40} : ce::RECT{0, 30, 255, 30 + 6 * 35}),
      m_rowHeight(wide ? 40 : 35),
      m_iconWidth(wide ? 48 : 35),
      m_textLeft(wide ? 60 : 50),
      m_model(
          m_rowHeight, m_iconWidth, [this](int32_t page, int32_t bitmap) { RenderPage(page, bitmap); }, this) {
  ce::InitializeCriticalSection(&m_drawing);
  m_mem = ce::CreateCompatibleDC(screen);
  // The bitmaps are made from the screen DC because a new memory DC holds a monochrome bitmap, and
  // bitmaps compatible with it would be monochrome too.
  for (ce::HBITMAP& b : m_pages) b = ce::CreateCompatibleBitmap(screen, m_rect.right - m_rect.left, m_model.Height());
}

CMusicListCtrl::~CMusicListCtrl() {
  for (ce::HBITMAP b : m_pages) ce::DeleteObject(b);
  ce::DeleteDC(m_mem);
  ce::DeleteCriticalSection(&m_drawing);
}

// The mark is cleared before the pages are drawn; otherwise the old position would put its icon on
// a row of the new list.
void CMusicListCtrl::Rebuild() {
  DrawingLock lock(m_drawing);
  m_marked = -1;
  m_model.Rebuild(m_source.ListCount());
}

void CMusicListCtrl::RenderAround() {
  const int32_t page = m_model.CurrentPage();
  // The order follows the ring: current, previous, next, next but one. On page 0 the previous page
  // is -1 and is skipped.
  const int32_t slots[4] = {page, page - 1, page + 1, page + 2};
  for (int i = 0; i < 4; ++i) {
    if (slots[i] >= 0) RenderPage(slots[i], m_model.Slot(i));
  }
}

// The old and the new mark may each lie on a page that is already drawn, so all the ring's pages
// are redrawn. Other pages pick up the mark when scrolling renders them.
void CMusicListCtrl::Mark(int32_t position, int32_t state) {
  DrawingLock lock(m_drawing);
  m_marked = position;
  m_markState = state;
  RenderAround();
}

void CMusicListCtrl::RenderPage(int32_t page, int32_t bitmap) {
  const int32_t width = m_rect.right - m_rect.left;
  DrawingLock lock(m_drawing);
  const ce::HGDIOBJ old = ce::SelectObject(m_mem, m_pages[static_cast<size_t>(bitmap)]);
  if (m_strip.GetBitmap(m_images.background)) {
    // The negative origin shifts the picture so that the part under the list lands at the bitmap's
    // corner and joins up with the window around it.
    DrawImage(m_strip, m_images.background, m_mem, -m_rect.left, -m_rect.top, false);
  } else {
    const ce::HBRUSH dark = ce::CreateSolidBrush(ce::RGB(22, 26, 40));
    ce::RECT all{0, 0, width, m_model.Height()};
    ce::FillRect(m_mem, &all, dark);
    ce::DeleteObject(dark);
  }
  const ce::HFONT font = ce::CreateFont(24, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
  const ce::HGDIOBJ oldFont = ce::SelectObject(m_mem, font);
  ce::SetTextColor(m_mem, ce::RGB(255, 255, 255));
  ce::SetBkMode(m_mem, ce::TRANSPARENT);
  const int32_t count = m_source.ListCount();
  for (int32_t row = 0; row < kRowsPerPage; ++row) {
    const int32_t position = page * kRowsPerPage + row;
    const int32_t y = row * m_rowHeight;
    const int32_t state = position == m_marked ? m_markState : kRowPlain;
    const int32_t icon = state == kRowPlaying  ? m_images.playingIcon
                         : state == kRowPaused ? m_images.pausedIcon
                                               : m_images.plainIcon;
    DrawImage(m_strip, icon, m_mem, 0, y, true);
    if (!m_plainRows)
      DrawImage(m_strip, row % 2 == 0 ? m_images.evenRow : m_images.oddRow, m_mem, m_iconWidth, y, true);
    // Rows after the last item keep their icon and background but get no text, and the source is
    // not asked for a position it does not have.
    if (position >= count) continue;
    std::u16string text(m_source.RowText(position).GetString());
    ce::RECT r{m_textLeft, y, width, y + m_rowHeight};
    ce::SIZE size{};
    ce::GetTextExtentPoint32(m_mem, text.c_str(), static_cast<int>(text.size()), &size);
    if (size.cx > r.right - r.left) {  // shortened with "..."
      // Drops one character at a time until the rest plus "..." fits; if nothing fits, "..." is
      // drawn alone.
      while (!text.empty()) {
        text.pop_back();
        const std::u16string shown = text + u"...";
        ce::GetTextExtentPoint32(m_mem, shown.c_str(), static_cast<int>(shown.size()), &size);
        if (size.cx <= r.right - r.left) break;
      }
      text += u"...";
    }
    ce::DrawText(m_mem, text.c_str(), static_cast<int>(text.size()), &r,
                 ce::DT_LEFT | ce::DT_VCENTER | ce::DT_SINGLELINE);
  }
  // The font has to be out of the DC before it is deleted.
  ce::SelectObject(m_mem, oldFont);
  ce::DeleteObject(font);
  ce::SelectObject(m_mem, old);
}

void CMusicListCtrl::Draw(ce::HDC dc, int32_t extra) {
  DrawingLock lock(m_drawing);
  const int32_t width = m_rect.right - m_rect.left;
  const int32_t h = m_model.Height();
  // A positive extra shows earlier rows. With h 210, offset 20 and extra 50 the result is -30,
  // which becomes 180 on the previous page: its last 30 pixels go on top, and the current page's
  // first 180 below.
  int32_t offset = m_model.Offset() - extra;
  int32_t first = 0;  // ring slot of the page drawn at the top
  int32_t second = 2;
  if (offset < 0) {  // scrolled back past the top: the end of the previous page first
    if (m_model.CurrentPage() == 0) {
      offset = 0;
    } else {
      offset += h;
      first = 1;
      second = 0;
    }
  }
  // Two pages are all that is drawn, so a long forward drag stops one pixel short of a whole page.
  if (offset >= h) offset = h - 1;
  const ce::HGDIOBJ old = ce::SelectObject(m_mem, m_pages[static_cast<size_t>(m_model.Slot(first))]);
  ce::BitBlt(dc, m_rect.left, m_rect.top, width, h - offset, m_mem, 0, offset, ce::SRCCOPY);
  ce::SelectObject(m_mem, m_pages[static_cast<size_t>(m_model.Slot(second))]);
  if (offset > 0) ce::BitBlt(dc, m_rect.left, m_rect.top + h - offset, width, offset, m_mem, 0, 0, ce::SRCCOPY);
  ce::SelectObject(m_mem, old);
}

}  // namespace tunedeck
