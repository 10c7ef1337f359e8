/*
 * Draws bitmaps and text through GDI, with objects selected only for the duration of a call. The
 * bitmap functions borrow a memory context from Source, the text functions create a font and
 * delete it again, and the caller keeps ownership of the bitmaps and contexts passed in. A null
 * bitmap or context, or an empty text, draws nothing.
 */
#include "app_shell/systemsetting/page_drawing.h"

#include <cstring>

#include "ce/gdi.h"

namespace applets {
namespace {

// A memory context holding the bitmap for one drawing call.
class Source {
 public:
  Source(ce::HDC like, ce::HBITMAP bitmap) : dc_(ce::CreateCompatibleDC(like)) { old_ = ce::SelectObject(dc_, bitmap); }
  ~Source() {
    // Frees the bitmap for later calls, since it can be selected into only one context at a time.
    ce::SelectObject(dc_, old_);
    ce::DeleteDC(dc_);
  }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;
  ce::HDC dc() const { return dc_; }

 private:
  ce::HDC dc_;
  ce::HGDIOBJ old_{};
};

// The caller owns the font and has to delete it. A positive height asks for the cell height, not
// the character height.
ce::HFONT MakeFont(const TextStyle& style) {
  ce::LOGFONT lf{};
  lf.lfHeight = style.height;
  lf.lfWidth = style.width;
  lf.lfWeight = style.weight;
  lf.lfCharSet = 1;  // default character set
  lf.lfQuality = 5;  // ClearType
  std::memcpy(lf.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
  return ce::CreateFontIndirect(&lf);
}

}  // namespace

void CopyBitmap(ce::HDC dst, ce::HBITMAP bitmap, int x, int y, int w, int h, int sx, int sy) {
  if (!bitmap || !dst) return;
  Source src(dst, bitmap);
  ce::BitBlt(dst, x, y, w, h, src.dc(), sx, sy, ce::SRCCOPY);
}

void BlendBitmap(ce::HDC dst, ce::HBITMAP bitmap, int x, int y, int w, int h, int sx, int sy, uint8_t alpha) {
  if (!bitmap || !dst) return;
  Source src(dst, bitmap);
  // The per-pixel alpha mode expects a 32-bit bitmap with premultiplied colours. A constant alpha
  // of 255 leaves the pixel alpha alone in effect.
  const ce::BLENDFUNCTION blend{ce::AC_SRC_OVER, 0, alpha, ce::AC_SRC_ALPHA};
  ce::AlphaBlend(dst, x, y, w, h, src.dc(), sx, sy, w, h, blend);
}

void DrawKeyedBitmap(ce::HDC dst, ce::HBITMAP bitmap, int x, int y, ce::COLORREF key) {
  if (!bitmap || !dst) return;
  const ce::SIZE size = BitmapSize(bitmap);
  Source src(dst, bitmap);
  ce::TransparentImage(dst, x, y, size.cx, size.cy, src.dc(), 0, 0, size.cx, size.cy, key);
}

ce::SIZE BitmapSize(ce::HBITMAP bitmap) {
  if (!bitmap) return {0, 0};
  ce::BITMAP info{};
  ce::GetObject(bitmap, sizeof info, &info);
  return {info.bmWidth, info.bmHeight};
}

void DrawPageText(ce::HDC dc, const std::u16string& text, ce::RECT area, const TextStyle& style) {
  if (!dc || text.empty()) return;
  const ce::HFONT font = MakeFont(style);
  const ce::HGDIOBJ old = ce::SelectObject(dc, font);
  ce::SetTextColor(dc, style.colour);
  // Leaves the picture behind the letters visible instead of filling their cells.
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &area, style.flags);
  // The font must be out of the context before it is deleted.
  ce::SelectObject(dc, old);
  ce::DeleteObject(font);
}

int PageTextWidth(ce::HDC dc, const std::u16string& text, const TextStyle& style) {
  if (!dc || text.empty()) return 0;
  const ce::HFONT font = MakeFont(style);
  const ce::HGDIOBJ old = ce::SelectObject(dc, font);
  ce::RECT r{0, 0, 0, 0};
  // DT_CALCRECT draws nothing and only extends r to fit the text on one line.
  ce::DrawText(dc, text.c_str(), static_cast<int>(text.size()), &r, ce::DT_CALCRECT | ce::DT_SINGLELINE);
  ce::SelectObject(dc, old);
  ce::DeleteObject(font);
  return r.right - r.left;
}

}  // namespace applets
