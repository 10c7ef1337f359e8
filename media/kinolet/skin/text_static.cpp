/*
 * Paints a skinned text by taking over the messages of a static control. Create or Subclass
 * installs the hook, after which WM_PAINT goes to Paint, which builds background and text in a
 * memory bitmap and copies the result to the screen. SetText measures the text once, with the font
 * and flags in force at that moment, so SetFont, SetMultiLine and SetAutoScroll have to come
 * before it to count for that text. A scrolling text is driven by a timer: each tick moves
 * offset_, and the repaint that follows draws from there.
 */
#include "media/kinolet/skin/text_static.h"

#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/settings_file.h"

namespace kinolet {
namespace {

constexpr int32_t kTextIndent = 5;

}  // namespace

CSkinTextStatic::~CSkinTextStatic() {
  // Unhooking comes before the deletions because Paint uses both handles.
  Unhook();
  if (captured_) ce::DeleteObject(captured_);
  if (font_) ce::DeleteObject(font_);
}

bool CSkinTextStatic::Create(const char16_t* text, ce::DWORD style, const ce::RECT& rect, mfc::CWnd* parent,
                             ce::UINT id) {
  if (!mfc::CStatic::Create(text, style, rect, parent, id)) return false;
  // The text is kept as given, without the width check that SetText makes; null leaves text_ as it
  // was.
  if (text != nullptr) text_ = text;
  return Hook(m_hWnd);
}

bool CSkinTextStatic::Subclass(ce::UINT id, mfc::CWnd* parent) {
  if (!SubclassDlgItem(id, parent)) return false;
  return Hook(m_hWnd);
}

void CSkinTextStatic::StopScroll() {
  if (scrolling_ && m_hWnd) ce::KillTimer(m_hWnd, kScrollTimer);
  scrolling_ = false;
}

std::u16string CSkinTextStatic::Shown() const {
  if (textId_ > 0) {
    const char16_t* t = TheLanguageText().GetText(textId_);
    return t != nullptr ? t : u"";
  }
  return text_;
}

int32_t CSkinTextStatic::TextWidth(const std::u16string& text) const {
  const ce::HDC dc = ce::GetDC(m_hWnd);
  // A DC from GetDC does not carry the skin font, so it is selected here to measure what Paint
  // will draw, and taken out again before the release.
  const ce::HGDIOBJ old = font_ ? ce::SelectObject(dc, font_) : ce::HGDIOBJ{};
  ce::SIZE size{};
  ce::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  if (font_) ce::SelectObject(dc, old);
  ce::ReleaseDC(m_hWnd, dc);
  return size.cx;
}

void CSkinTextStatic::SetText(const std::u16string& text) {
  // A timer left from the previous text would go on moving the new one, so it is stopped before
  // the width decides whether scrolling is needed again.
  StopScroll();
  text_ = text;
  offset_ = 0;
  ce::RECT rc{};
  GetClientRect(&rc);
  const int32_t width = rc.right - rc.left;
  if (!multiLine_ && TextWidth(text_) > width) {
    if (!autoScroll_) {
      // Drops one UTF-16 unit at a time until the rest plus the dots leaves 2 pixels free. If not
      // even the dots fit, the loop ends on an empty string and the text becomes "..." alone. The
      // shortened form replaces text_, so Text() returns it too.
      std::u16string cut = text_;
      while (!cut.empty() && TextWidth(cut + u"...") > width - 2) cut.pop_back();
      text_ = cut + u"...";
    } else {
      ce::SetTimer(m_hWnd, kScrollTimer, kScrollMs, nullptr);
      scrolling_ = true;
    }
  }
  Invalidate(ce::FALSE);
}

void CSkinTextStatic::SetTextID(int32_t id) {
  if (id > 0) textId_ = id;
  Invalidate(ce::FALSE);
}

void CSkinTextStatic::SetTextColor(ce::COLORREF colour, bool repaint) {
  textColour_ = colour;
  if (repaint) Invalidate(ce::FALSE);
}

void CSkinTextStatic::SetBkColor(ce::COLORREF colour, bool repaint) {
  bkColour_ = colour;
  if (repaint) Invalidate(ce::FALSE);
}

void CSkinTextStatic::SetFont(const char16_t* face, int32_t size, int32_t weight, bool italic) {
  if (font_) ce::DeleteObject(font_);
  // Cleared so that the deleted handle cannot be selected or deleted again if no new font is
  // created.
  font_ = ce::HFONT{};
  CreateSkinFont(font_, face, size, weight, italic, 1, 1);
}

bool CSkinTextStatic::SetBackgroundImage(const char16_t* path, bool region, ce::COLORREF keyColour) {
  hasBackground_ = path != nullptr && background_.Load(path, -1, 1) && background_.GetFrameBitmap(0);
  // After a successful SetWindowRgn the system owns the region, which is why it is not deleted
  // here.
  if (hasBackground_ && region && m_hWnd) ce::SetWindowRgn(m_hWnd, background_.CreateRegion(keyColour), ce::TRUE);
  return hasBackground_;
}

void CSkinTextStatic::SetTransparent(bool on, ce::HBITMAP screenBackground) {
  transparent_ = on;
  screenBackground_ = screenBackground;
}

ce::UINT CSkinTextStatic::AlignFlags() const {
  if (alignment_ == 0) return ce::DT_LEFT;
  return alignment_ == 1 ? ce::DT_CENTER : ce::DT_RIGHT;
}

void CSkinTextStatic::Paint() {
  ce::PAINTSTRUCT ps{};
  const ce::HDC screen = ce::BeginPaint(m_hWnd, &ps);
  ce::RECT rc{};
  GetClientRect(&rc);
  const int32_t w = rc.right - rc.left;
  const int32_t h = rc.bottom - rc.top;
  const ce::HDC dc = ce::CreateCompatibleDC(screen);
  const ce::HBITMAP off = ce::CreateCompatibleBitmap(screen, w, h);
  const ce::HGDIOBJ oldBitmap = ce::SelectObject(dc, off);
  const ce::HDC source = ce::CreateCompatibleDC(screen);
  // A loaded picture wins over the see-through mode, and the solid colour is used when neither
  // applies.
  if (hasBackground_) {
    const ce::HGDIOBJ old = ce::SelectObject(source, background_.GetFrameBitmap(0));
    ce::BitBlt(dc, 0, 0, w, h, source, 0, 0, ce::SRCCOPY);
    ce::SelectObject(source, old);
  } else if (transparent_ && screenBackground_) {
    // The piece is copied on the first see-through paint and reused by later ones.
    if (!captured_) {
      // The screen's background at this control's place.
      ce::POINT at{0, 0};
      // Turns the control's client origin into parent coordinates, which serve as the source
      // offset in the screen picture. A control at (40, 120) in its parent copies from (40, 120),
      // so the picture has to start at the parent's client origin.
      ce::MapWindowPoints(m_hWnd, ce::GetParent(m_hWnd), &at, 1);
      captured_ = ce::CreateCompatibleBitmap(screen, w, h);
      const ce::HDC capture = ce::CreateCompatibleDC(screen);
      const ce::HGDIOBJ oldCapture = ce::SelectObject(capture, captured_);
      const ce::HGDIOBJ old = ce::SelectObject(source, screenBackground_);
      ce::BitBlt(capture, 0, 0, w, h, source, at.x, at.y, ce::SRCCOPY);
      ce::SelectObject(source, old);
      // A bitmap can be selected into only one memory DC at a time, so captured_ must leave this
      // one before it is selected into source below.
      ce::SelectObject(capture, oldCapture);
      ce::DeleteDC(capture);
    }
    const ce::HGDIOBJ old = ce::SelectObject(source, captured_);
    ce::BitBlt(dc, 0, 0, w, h, source, 0, 0, ce::SRCCOPY);
    ce::SelectObject(source, old);
  } else {
    const ce::HBRUSH brush = ce::CreateSolidBrush(bkColour_);
    ce::FillRect(dc, &rc, brush);
    ce::DeleteObject(brush);
  }
  ce::DeleteDC(source);

  ce::RECT text = rc;
  text.left += kTextIndent;
  const ce::HGDIOBJ oldFont = font_ ? ce::SelectObject(dc, font_) : ce::HGDIOBJ{};
  ce::SetTextColor(dc, textColour_);
  ce::SetBkMode(dc, ce::TRANSPARENT);
  const std::u16string shown = Shown();
  if (!multiLine_) {
    std::u16string part = shown;
    if (offset_ > 0) {
      // The offset can lie beyond the end when the shown text has become shorter since the last
      // tick; an empty part is drawn then.
      part = static_cast<size_t>(offset_) < shown.size() ? shown.substr(static_cast<size_t>(offset_)) : u"";
      // Once the remaining tail fits, scrolling has shown everything. The -1 makes the next tick
      // compute offset 0, so the text starts again from its first character.
      if (TextWidth(part) < text.right - text.left) offset_ = -1;
    }
    // A scrolling line runs through its frame; a still one is fitted to it.
    ce::DrawText(dc, part.c_str(), static_cast<int>(part.size()), &text,
                 ce::DT_SINGLELINE | ce::DT_VCENTER | AlignFlags() | (scrolling_ ? ce::DT_NOFIT : 0u));
  } else {
    const size_t cr = shown.find(u'\r');
    const ce::UINT flags = ce::DT_WORDBREAK | ce::DT_VCENTER | AlignFlags();
    // A CR at position 0 has nothing before it to fill the upper half, so such a text is drawn as
    // one block.
    if (cr != std::u16string::npos && cr >= 1) {
      std::u16string first = shown.substr(0, cr);
      // For "Artist\r\nTitle" the CR is at 6: first is "Artist", and rest begins with the line
      // break, which the loop strips to leave "Title".
      std::u16string rest = shown.substr(cr);
      while (!rest.empty() && (rest.front() == u'\r' || rest.front() == u'\n')) rest.erase(0, 1);
      ce::RECT upper = text;
      upper.bottom = text.top + (text.bottom - text.top) / 2;
      ce::RECT lower = text;
      lower.top = upper.bottom;
      ce::DrawText(dc, first.c_str(), static_cast<int>(first.size()), &upper, flags);
      ce::DrawText(dc, rest.c_str(), static_cast<int>(rest.size()), &lower, flags);
    } else {
      ce::DrawText(dc, shown.c_str(), static_cast<int>(shown.size()), &text, flags);
    }
  }
  if (font_) ce::SelectObject(dc, oldFont);
  ce::BitBlt(screen, 0, 0, w, h, dc, 0, 0, ce::SRCCOPY);
  // The bitmap has to be out of the DC before it can be deleted.
  ce::SelectObject(dc, oldBitmap);
  ce::DeleteObject(off);
  ce::DeleteDC(dc);
  ce::EndPaint(m_hWnd, &ps);
}

ce::LRESULT CSkinTextStatic::HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  switch (msg) {
    case ce::WM_PAINT:
      Paint();
      return 0;
    case ce::WM_ERASEBKGND:
      // Reports the background as erased; Paint covers the whole client area, and a separate erase
      // would flicker.
      return 1;
    case ce::WM_TIMER:
      if (wParam == kScrollTimer) {
        const int32_t length = static_cast<int32_t>(Shown().size());
        // Wraps at the end: with 10 characters, offset 9 is followed by 0.
        offset_ = offset_ + 1 >= length ? 0 : offset_ + 1;
        Invalidate(ce::FALSE);
        return 0;
      }
      break;
    default:
      break;
  }
  return CallControl(msg, wParam, lParam);
}

}  // namespace kinolet
