// Drawing helpers of the library: frame copies, key-colour pictures and outlined text.
#include "app_shell/lumapilib/boxes/image_button.h"

// The same x and y serve as source and target, so the bitmap must be laid out like the whole
// surface of the DC: at x 10, y 20 the pixels come from the bitmap's own (10, 20), not from its
// corner.
void LumSwapFrame(int x, int y, int width, int height, ce::HDC dc, ce::HBITMAP bitmap) {
  const ce::HDC memory = ce::CreateCompatibleDC(dc);
  const ce::HGDIOBJ old = ce::SelectObject(memory, bitmap);
  ce::BitBlt(dc, x, y, width, height, memory, x, y, ce::SRCCOPY);
  // The bitmap is selected out before the memory DC goes, since a bitmap can sit in only one DC at
  // a time and the caller will want to select it again.
  ce::SelectObject(memory, old);
  ce::DeleteDC(memory);
}

void LumDrawTransparent(int x, int y, ce::HDC dc, ce::HBITMAP bitmap, ce::COLORREF key) {
  if (!bitmap) return;
  ce::BITMAP info{};
  if (ce::GetObject(bitmap, sizeof info, &info) == 0) return;
  const ce::HDC memory = ce::CreateCompatibleDC(dc);
  const ce::HGDIOBJ old = ce::SelectObject(memory, bitmap);
  ce::TransparentImage(dc, x, y, info.bmWidth, info.bmHeight, memory, 0, 0, info.bmWidth, info.bmHeight, key);
  ce::SelectObject(memory, old);
  ce::DeleteDC(memory);
}

// Nine passes in the outline colour, moved by -1, 0 or 1 pixel each way, leave a border one pixel
// wide; the last pass, in the DC's former text colour, covers the middle. The background mode is
// left as the caller set it, and it has to be transparent, or each pass would paint over the one
// before.
void LumDrawOutLineText(ce::HDC dc, const char16_t* text, const ce::RECT& rect, ce::UINT format, ce::COLORREF outline) {
  const ce::COLORREF previous = ce::SetTextColor(dc, outline);
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      ce::RECT shifted{rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
      ce::DrawText(dc, text, -1, &shifted, format);
    }
  }
  ce::SetTextColor(dc, previous);
  ce::RECT plain = rect;
  ce::DrawText(dc, text, -1, &plain, format);
}

void LumDrawOutLineText(ce::HDC dc, const char16_t* text, int left, int top, int width, int height, ce::UINT format,
                        ce::COLORREF outline) {
  LumDrawOutLineText(dc, text, ce::RECT{left, top, left + width, top + height}, format, outline);
}
