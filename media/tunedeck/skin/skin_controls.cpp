/*
 * Draws skinned buttons, labels and sliders and turns pen events into calls on their owner. A
 * redraw builds the control off screen, first a fill colour or a cached piece of the background
 * picture, then the face from DrawFace, and copies the result to the target in one step. Buttons
 * and sliders keep their pen state as bits in m_state, and they update it and redraw before they
 * report a click or a release, so the owner finds the control in its new state.
 */
#include "media/tunedeck/skin/skin_controls.h"

#include <algorithm>

#include "ce/audio.h"
#include "ce/windows.h"

namespace tunedeck {
namespace {

constexpr int32_t kScrollGap = 4;  // pixels

// The right and bottom edges are outside: with left 10, right 20 and grow 5, x from 5 to 24 is in.
bool In(const ce::RECT& r, int32_t grow, int32_t x, int32_t y) {
  return x >= r.left - grow && x < r.right + grow && y >= r.top - grow && y < r.bottom + grow;
}

void Click(const mfc::CString& folder, const char16_t* name) {
  // The name is appended as it is, so the folder must already end in a separator.
  mfc::CString path = folder;
  path += name;
  ce::PlaySound(path.GetString(), ce::HMODULE{}, ce::SND_ASYNC | ce::SND_NOWAIT | ce::SND_FILENAME);
}

}  // namespace

void DrawImage(const CImageStrip& strip, int32_t index, ce::HDC dc, int32_t x, int32_t y, bool transparent) {
  mfc::CDC target;
  target.Attach(dc);
  strip.Draw(&target, index, x, y, transparent);
  // Without the detach, the destructor of CDC would delete a device context that belongs to the
  // caller.
  target.Detach();
}

ce::SIZE ImageSize(const CImageStrip& strip, int32_t index) {
  const mfc::CBitmap* bitmap = strip.GetBitmap(index);
  ce::BITMAP info{};
  if (bitmap == nullptr || bitmap->GetBitmap(&info) == 0) return {-1, -1};
  return {info.bmWidth, info.bmHeight};
}

CSkinControl::CSkinControl(CSkinOwner& owner, const ce::RECT& rect, int32_t margin) : m_owner(owner), m_margin(margin) {
  m_rect = rect;
  // The margin widens only the area that answers to the pen; drawing keeps to m_rect.
  m_hitRect = {rect.left - margin, rect.top - margin, rect.right + margin, rect.bottom + margin};
  m_pPanel = &owner;
  owner.AddControl(this);
}

// The kit's destructor takes the control out of its panel.
CSkinControl::~CSkinControl() {
  if (m_cache) ce::DeleteObject(m_cache);
}

void CSkinControl::SetBackground(const CImageStrip* strip, int32_t index) {
  // Only the pointer is kept, so the strip must live as long as the control uses it. The copy
  // itself is made at the next redraw without a fill colour.
  m_backgroundStrip = strip;
  m_backgroundIndex = index;
  m_cacheDirty = true;
}

// Paints either the given colour or the cached background into mem, whose origin is the control's
// top left corner. The cache is rebuilt only when dirty or absent, and a fill colour leaves it
// untouched. False means that the cache bitmap could not be created.
bool CSkinControl::FillBackground(ce::HDC mem, const ce::COLORREF* fill) {
  const int32_t w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
  const ce::RECT all{0, 0, w, h};
  if (fill != nullptr) {
    const ce::HBRUSH brush = ce::CreateSolidBrush(*fill);
    ce::FillRect(mem, &all, brush);
    ce::DeleteObject(brush);
    return true;
  }
  if (m_cacheDirty || !m_cache) {
    if (m_cache) ce::DeleteObject(m_cache);
    m_cache = ce::HBITMAP{};
    ce::BITMAPINFO info{};
    info.bmiHeader = {sizeof(ce::BITMAPINFOHEADER), w, h, 1, 24, ce::BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    m_cache = ce::CreateDIBSection(mem, &info, ce::DIB_RGB_COLORS, &bits, ce::HANDLE{}, 0);
    if (!m_cache) return false;
    const ce::HDC cacheDc = ce::CreateCompatibleDC(mem);
    const ce::HGDIOBJ old = ce::SelectObject(cacheDc, m_cache);
    const mfc::CBitmap* picture =
        m_backgroundStrip != nullptr ? m_backgroundStrip->GetBitmap(m_backgroundIndex) : nullptr;
    const ce::HBITMAP background = picture != nullptr ? ce::HBITMAP(*picture) : ce::HBITMAP{};
    if (background) {
      const ce::HDC source = ce::CreateCompatibleDC(mem);
      const ce::HGDIOBJ oldSource = ce::SelectObject(source, background);
      // The picture is laid out in the owner's coordinates: a control at 100, 40 copies the piece
      // that starts at 100, 40. The cache therefore depends on the position, and Move has to mark
      // it dirty.
      ce::BitBlt(cacheDc, 0, 0, w, h, source, m_rect.left, m_rect.top, ce::SRCCOPY);
      ce::SelectObject(source, oldSource);
      ce::DeleteDC(source);
    } else {
      const ce::HBRUSH brush = ce::CreateSolidBrush(kSkinBackgroundColour);
      ce::FillRect(cacheDc, &all, brush);
      ce::DeleteObject(brush);
    }
    ce::SelectObject(cacheDc, old);
    ce::DeleteDC(cacheDc);
    m_cacheDirty = false;
    ++m_backgroundCopies;
  }
  const ce::HDC cacheDc = ce::CreateCompatibleDC(mem);
  const ce::HGDIOBJ old = ce::SelectObject(cacheDc, m_cache);
  ce::BitBlt(mem, 0, 0, w, h, cacheDc, 0, 0, ce::SRCCOPY);
  ce::SelectObject(cacheDc, old);
  ce::DeleteDC(cacheDc);
  return true;
}

void CSkinControl::RedrawInto(ce::HDC dc, const ce::COLORREF* fill) {
  const int32_t w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
  if (w <= 0 || h <= 0) return;
  const ce::HDC mem = ce::CreateCompatibleDC(dc);
  const ce::HBITMAP canvas = ce::CreateCompatibleBitmap(dc, w, h);
  // The canvas must be selected before anything is drawn, and the old bitmap selected back before
  // the canvas is deleted, as GDI does not delete a selected bitmap.
  const ce::HGDIOBJ old = ce::SelectObject(mem, canvas);
  if (FillBackground(mem, fill) && m_drawContent) DrawShifted(mem, m_rect.left, m_rect.top);
  ce::BitBlt(dc, m_rect.left, m_rect.top, w, h, mem, 0, 0, ce::SRCCOPY);
  ce::SelectObject(mem, old);
  ce::DeleteObject(canvas);
  ce::DeleteDC(mem);
}

// For a control at 100, 40 drawn with dx 100 and dy 40, the rectangle starts at 0, 0 while
// DrawFace runs. A change that DrawFace made to m_rect would be lost when the saved one is put
// back.
void CSkinControl::DrawShifted(ce::HDC dc, int32_t dx, int32_t dy) {
  // Draw paints at the control's place: move it by the memory bitmap's origin meanwhile.
  const ce::RECT at = m_rect;
  m_rect = {at.left - dx, at.top - dy, at.right - dx, at.bottom - dy};
  DrawFace(dc);
  m_rect = at;
}

void CSkinControl::RedrawOn(ce::HWND window, const ce::COLORREF* fill) {
  const ce::HDC dc = ce::GetDC(window);
  if (!dc) return;
  RedrawInto(dc, fill);
  ce::ReleaseDC(window, dc);
}

// Keeps the size and moves the pen area along with its margin. Nothing is drawn here, so the
// caller has to redraw.
void CSkinControl::Move(int32_t x, int32_t y) {
  const int32_t w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
  m_rect = {x, y, x + w, y + h};
  m_hitRect = {x - m_margin, y - m_margin, x + w + m_margin, y + h + m_margin};
  m_cacheDirty = true;
}

bool CSkinControl::InHit(int32_t x, int32_t y) const { return m_visible && In(m_hitRect, 0, x, y); }

// The normal picture sets the size. A missing one measures -1, which is raised to 1 so that the
// rectangle is never empty.
CSkinButton::CSkinButton(CSkinOwner& owner, const CImageStrip& strip, int32_t x, int32_t y, int32_t normal,
                         int32_t pressed, int32_t disabled, bool toggle, const mfc::CString& soundFolder)
    : CSkinControl(owner,
                   {x, y, x + std::max(ImageSize(strip, normal).cx, 1), y + std::max(ImageSize(strip, normal).cy, 1)}),
      m_strip(strip),
      m_images{normal, pressed, disabled},
      m_toggle(toggle),
      m_soundFolder(soundFolder) {}

void CSkinButton::SetImages(int32_t normal, int32_t pressed, int32_t disabled) {
  m_images[0] = normal;
  m_images[1] = pressed;
  m_images[2] = disabled;
}

// Disabled goes before checked or pressed. A toggle button shows its check mark state, not the
// pen, and a picture index below 0 falls back to the normal picture.
void CSkinButton::DrawFace(ce::HDC dc) {
  if (!m_visible) return;
  int32_t image = m_images[0];
  if ((m_state & kDisabled) != 0) {
    image = m_images[2] >= 0 ? m_images[2] : m_images[0];
  } else if (m_toggle ? m_checked : (m_state & kPressed) != 0) {
    image = m_images[1] >= 0 ? m_images[1] : m_images[0];
  }
  DrawImage(m_strip, image, dc, m_rect.left, m_rect.top, true);
}

void CSkinButton::OnPenDown(int32_t x, int32_t y) {
  if (!InHit(x, y)) return;
  if (Enabled()) {
    Click(m_soundFolder, u"click_08.wav");
    m_owner.OnSkinControlDown(this);
  }
  m_state |= kPressed | kInside;
  // The face of a toggle button follows m_checked, which changes only at pen up, so there is
  // nothing new to draw yet.
  if (!m_toggle) Redraw();
}

void CSkinButton::OnPenMove(int32_t x, int32_t y) {
  if (!Enabled() || (m_state & kPressed) == 0) return;
  if (InHit(x, y)) {
    m_state |= kInside;
  } else if ((m_state & kInside) != 0) {
    m_state &= ~kInside;
    // Leaving the pen area ends the press at once: the point is outside, so OnPenUp takes its
    // release branch and clears kPressed. Coming back with the pen still down does not press the
    // button again.
    OnPenUp(x, y);
  }
}

void CSkinButton::OnPenUp(int32_t x, int32_t y) {
  // Neither bit is left once a drag out of the button has ended the press, so the real pen up that
  // follows is ignored.
  if ((m_state & (kPressed | kInside)) == 0) return;
  const bool wasPressed = (m_state & kPressed) != 0;
  m_state &= ~kPressed;
  if (wasPressed && InHit(x, y) && Enabled()) {
    if (m_toggle) m_checked = !m_checked;
    m_state &= ~kInside;
    Redraw();
    m_owner.OnSkinControlClick(this);
  } else {
    m_state &= ~kInside;
    Redraw();
    m_owner.OnSkinControlRelease(this);
  }
}

// Sets the same bit as the pen handling, but makes no sound and does not call the owner.
void CSkinButton::ShowPressed(bool pressed) {
  if (pressed)
    m_state |= kPressed;
  else
    m_state &= ~kPressed;
  Redraw();
}

void CSkinButton::SetCheck(bool checked) {
  m_checked = checked;
  Redraw();
}

// Unlike SetCheck this does not redraw; the new look appears at the next redraw.
void CSkinButton::Enable(bool enabled) {
  if (enabled)
    m_state &= ~kDisabled;
  else
    m_state |= kDisabled;
}

CSkinLabel::CSkinLabel(CSkinOwner& owner, const ce::RECT& rect, int32_t height, int32_t weight, ce::COLORREF colour,
                       ce::UINT format, bool shorten, bool scroll)
    : CSkinControl(owner, rect),
      m_height(height),
      m_weight(weight),
      m_colour(colour),
      m_format(format | ce::DT_SINGLELINE),  // "&&" (as the library stores "&") draws one ampersand
      m_shorten(shorten),
      m_scroll(scroll) {}

void CSkinLabel::SetText(const mfc::CString& text) {
  m_text = text;
  // Offset 0 marks a text not yet shown, so a new text starts at rest again.
  m_offset = 0;
}

// Drawing also advances the scrolling, so a moving label needs regular redraws, and each one
// shifts it by 3 pixels.
void CSkinLabel::DrawFace(ce::HDC dc) {
  if (!m_visible) return;
  const ce::HFONT font = ce::CreateFont(m_height, 0, 0, 0, m_weight, 0, 0, 0, 0, 0, 0, 0, 0, u"Tahoma");
  const ce::HGDIOBJ old = ce::SelectObject(dc, font);
  std::u16string text(m_text.GetString());
  ce::SIZE size{};
  ce::GetTextExtentPoint32(dc, text.c_str(), static_cast<int>(text.size()), &size);
  const int32_t width = m_rect.right - m_rect.left;
  m_overflow = size.cx > width;
  // A scrolling text stands still at its first showing: cut with "..." as a list cuts it, and
  // it moves from the next redraw on.
  const bool resting = m_overflow && m_scroll && m_offset == 0;
  // Characters are dropped from the end until the text with its dots fits; if none fits, the dots
  // stand alone. Clearing m_overflow then sends the text down the plain drawing path. With
  // m_shorten set this happens at every redraw, so such a label never scrolls.
  if (m_overflow && (m_shorten || resting)) {
    while (!text.empty()) {
      text.pop_back();
      const std::u16string shown = text + u"...";
      ce::GetTextExtentPoint32(dc, shown.c_str(), static_cast<int>(shown.size()), &size);
      if (size.cx <= width) break;
    }
    text += u"...";
    m_overflow = false;
    if (resting) m_offset = 1;
  }
  ce::SetTextColor(dc, m_colour);
  ce::SetBkMode(dc, ce::TRANSPARENT);
  // Saved so that the clipping set below ends with this control and does not cut what is drawn
  // next in the same context.
  const int saved = ce::SaveDC(dc);
  // The moving text keeps a gap from its neighbours at both ends (the note, the time).
  const int32_t gap = m_overflow && m_scroll ? kScrollGap : 0;
  ce::IntersectClipRect(dc, m_rect.left + gap, m_rect.top, m_rect.right - gap, m_rect.bottom);
  if (m_overflow && m_scroll) {
    ce::RECT first = {m_rect.left - m_offset, m_rect.top, m_rect.left - m_offset + size.cx, m_rect.bottom};
    ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &first, m_format & ~ce::DT_CENTER);
    // The second copy starts 80 pixels after the first one ends: a text 200 wide at offset 4 has
    // it at 276.
    const int32_t x2 = size.cx - m_offset + 80;
    ce::RECT second = {m_rect.left + x2, m_rect.top, m_rect.left + x2 + size.cx, m_rect.bottom};
    ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &second,
                 ce::DT_LEFT | ce::DT_VCENTER | ce::DT_SINGLELINE);
    // When the second copy has come within 2 pixels of the left edge or passed it, it takes over
    // as the first without a jump: at x2 = 2 the offset becomes 1, so the text goes from 2 to -1,
    // again 3 pixels. The result is at least 1, so the text does not fall back to its resting
    // state.
    m_offset = x2 > 2 ? m_offset + 3 : 3 - x2;
  } else {
    ce::RECT r = m_rect;
    ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, m_format);
  }
  ce::RestoreDC(dc, saved);
  ce::SelectObject(dc, old);
  ce::DeleteObject(font);
}

CSkinSlider::CSkinSlider(CSkinOwner& owner, const CImageStrip& strip, const ce::RECT& rect, int32_t track,
                         int32_t thumb, int32_t thumbPressed, const mfc::CString& soundFolder)
    : CSkinButton(owner, strip, rect.left, rect.top, thumb, thumbPressed, -1, false, soundFolder),
      m_track(track),
      m_thumbWidth(std::max(ImageSize(strip, thumb).cx, 0)) {
  // The button constructor sized the control from the thumb picture; the slider's own rectangle
  // replaces that, with no margin for the pen.
  m_rect = rect;
  m_hitRect = rect;
  // The thumb's left edge travels over this range: a slider 200 wide with a thumb of 20 has 0 to
  // 180.
  m_range = (rect.right - rect.left) - m_thumbWidth;
}

// With left 50 and a thumb of 20, a pen at 150 gives 150 - 10 - 10 - 50 = 80. The result is not
// yet limited to the range.
int32_t CSkinSlider::PosAt(int32_t x) const { return x - m_thumbWidth / 2 - 10 - m_rect.left; }

// A slider narrower than its thumb has a negative range; the inner maximum keeps the upper bound
// of the clamp from falling below 0.
void CSkinSlider::SetPos(int32_t pos) { m_pos = std::clamp(pos, 0, std::max(m_range, 0)); }

// The track picture fitted to the slider: its left end, its right end, and its middle column
// repeated between them when the slider is the wider; rows from the picture's middle.
void CSkinSlider::DrawTrack(ce::HDC dc) const {
  const ce::SIZE t = ImageSize(m_strip, m_track);
  const int32_t w = m_rect.right - m_rect.left, h = m_rect.bottom - m_rect.top;
  if (t.cx <= 0 || t.cy <= 0 || w <= 0 || h <= 0) return;
  const int32_t rows = std::min(h, t.cy);
  const int32_t sourceY = (t.cy - rows) / 2, y = m_rect.top + (h - rows) / 2;
  // For a picture 60 wide on a slider 200 wide, both ends take 30 and the loop fills the 140
  // columns between. On a slider 40 wide the ends take 20 each and the loop does not run.
  const int32_t leftWidth = std::min(w / 2, t.cx / 2);
  const int32_t rightWidth = std::min(w - leftWidth, t.cx - t.cx / 2);
  const ce::HDC mem = ce::CreateCompatibleDC(dc);
  // The size check above has already returned for a missing bitmap, so the pointer can be followed
  // here.
  const ce::HGDIOBJ old = ce::SelectObject(mem, ce::HBITMAP(*m_strip.GetBitmap(m_track)));
  ce::BitBlt(dc, m_rect.left, y, leftWidth, rows, mem, 0, sourceY, ce::SRCCOPY);
  for (int32_t x = leftWidth; x < w - rightWidth; ++x)
    ce::BitBlt(dc, m_rect.left + x, y, 1, rows, mem, t.cx / 2, sourceY, ce::SRCCOPY);
  ce::BitBlt(dc, m_rect.right - rightWidth, y, rightWidth, rows, mem, t.cx - rightWidth, sourceY, ce::SRCCOPY);
  ce::SelectObject(mem, old);
  ce::DeleteDC(mem);
}

void CSkinSlider::DrawFace(ce::HDC dc) {
  if (!m_visible) return;
  DrawTrack(dc);
  const int32_t image = Pressed() && m_images[1] >= 0 ? m_images[1] : m_images[0];
  const ce::SIZE thumb = ImageSize(m_strip, image);
  const int32_t y = m_rect.top + ((m_rect.bottom - m_rect.top) - thumb.cy) / 2;
  DrawImage(m_strip, image, dc, m_rect.left + m_pos, y, true);
}

void CSkinSlider::OnPenDown(int32_t x, int32_t y) {
  // The pen may land up to 10 pixels outside the slider; OnPenMove allows 20, so a drag that has
  // begun is not lost by a small slip.
  if (!m_visible || !In(m_rect, 10, x, y)) return;
  if (!Enabled()) {
    Click(m_soundFolder, u"Click_NG.wav");
    return;
  }
  // The position is set and drawn before the owner is told, so the thumb already stands under the
  // pen.
  SetPos(PosAt(x));
  m_state |= kPressed;
  Redraw();
  m_owner.OnSkinControlDown(this);
}

void CSkinSlider::OnPenMove(int32_t x, int32_t y) {
  if (!Pressed() || !Enabled()) return;
  if (!In(m_rect, 20, x, y)) {
    // Sliding too far away ends the drag as a pen up does, and the last position stays.
    OnPenUp(x, y);
    return;
  }
  // A purely vertical move leaves the thumb where it is, so neither a redraw nor a call to the
  // owner is made.
  if (x == m_lastX) return;
  m_lastX = x;
  SetPos(PosAt(x));
  Redraw();
  m_owner.OnSkinControlNotify(this);
}

void CSkinSlider::OnPenUp(int32_t, int32_t) {
  if (!Pressed() || !Enabled()) return;
  // Reset so that the next drag's first move is not dropped for having the same x as this drag's
  // last.
  m_lastX = -1;
  m_state &= ~kPressed;
  Redraw();
  m_owner.OnSkinControlRelease(this);
}

}  // namespace tunedeck
