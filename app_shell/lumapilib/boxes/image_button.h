// CImageButton: a button without a window of its own. The owner passes it its mouse messages
// and asks it to draw into the owner's window; a click sends the owner a chosen message.
#pragma once

#include <cstdint>

#include "ce/gdi.h"
#include "mfc/cwnd.h"

enum _BTN_PAINT_TYPE : int32_t { BTN_PAINT_TRANSPARENT = 0, BTN_PAINT_FRAME = 1 };

inline constexpr uint32_t kButtonPressed = 1;  // pressed or focused
inline constexpr uint32_t kButtonMarked = 2;   // set by the owner, drawn as pressed
inline constexpr uint32_t kButtonDisabled = 4;

class CImageButton {
 public:
  CImageButton() = default;
  ~CImageButton();
  CImageButton(const CImageButton&) = default;
  CImageButton& operator=(const CImageButton&) = default;

  void SetParentWindow(mfc::CWnd* parent) { m_parent = parent; }
  void SetPos(int left, int top, int width, int height);
  void SetPos(const ce::RECT& rect);
  void SetBitmaps(ce::HBITMAP normal, ce::HBITMAP second, ce::HBITMAP pressed, ce::HBITMAP disabled, int offsetX,
                  int offsetY);
  void SetCaption(const char16_t* text, ce::COLORREF colour, ce::COLORREF colourPressed, const ce::RECT* rect,
                  ce::UINT format, bool outline, ce::COLORREF outlineColour);
  void SetCaptionFontSize(int size) { m_fontSize = size; }
  void EnableOutLineFont(bool outline, ce::COLORREF colour);
  void SetTransparentColor(ce::COLORREF colour) { m_transparent = colour; }
  void SetButtonPaintType(_BTN_PAINT_TYPE type) { m_paintType = type; }
  void SetClickEvent(ce::UINT msg, ce::UINT wParam, int32_t lParam);
  void SetNeighbors(CImageButton* n0, CImageButton* n1, CImageButton* n2, CImageButton* n3);
  void SetButtonStatus(uint32_t bits);
  void UnsetButtonStatus(uint32_t bits);
  void SetFocus() { SetButtonStatus(kButtonPressed); }
  void UnsetFocus() { UnsetButtonStatus(kButtonPressed); }
  // Slot 0..3: moves the focus to that neighbour, past disabled ones; 4: a release.
  CImageButton* ChangeFocusToNeighbor(int slot);
  // True when the button took the message (513 down, 514 up, 512 move; owner coordinates).
  bool OnMouseEvent(ce::UINT msg, int x, int y);
  void Update();

  uint32_t Status() const { return m_status; }

 private:
  bool IfOnRegion(int x, int y) const;
  void OnMouseDown();
  void OnMouseUp();
  void OnMouseOver() {}
  void OnMouseOut();

  mfc::CWnd* m_parent = nullptr;
  _BTN_PAINT_TYPE m_paintType = BTN_PAINT_FRAME;
  uint32_t m_status = 0;
  int32_t m_left = 0, m_top = 0, m_width = 0, m_height = 0;
  mfc::CString m_caption;
  ce::UINT m_captionFormat = 17;  // centred, word break
  ce::RECT m_captionRect{};
  int32_t m_fontSize = 14;
  ce::COLORREF m_colour = ce::RGB(0, 0, 0);
  ce::COLORREF m_colourPressed = ce::RGB(255, 255, 255);
  ce::COLORREF m_transparent = ce::RGB(255, 255, 255);
  ce::COLORREF m_outlineColour = ce::RGB(0, 0, 0);
  uint8_t m_outline = 1;
  ce::UINT m_clickMsg = 0;
  ce::UINT m_clickWParam = 0;
  int32_t m_clickLParam = 0;
  ce::HBITMAP m_bitmaps[4] = {};  // normal, second (never drawn), pressed, disabled
  int32_t m_offsetX = 0, m_offsetY = 0;
  CImageButton* m_neighbors[4] = {};
};

// Copies (x, y, w, h) of the bitmap to the same place of dc.
void LumSwapFrame(int x, int y, int width, int height, ce::HDC dc, ce::HBITMAP bitmap);
// Draws the whole bitmap at (x, y) leaving out the pixels of `key`.
void LumDrawTransparent(int x, int y, ce::HDC dc, ce::HBITMAP bitmap, ce::COLORREF key);
// The text with a one-pixel outline in `outline` around the DC's text colour.
void LumDrawOutLineText(ce::HDC dc, const char16_t* text, const ce::RECT& rect, ce::UINT format, ce::COLORREF outline);
void LumDrawOutLineText(ce::HDC dc, const char16_t* text, int left, int top, int width, int height, ce::UINT format,
                        ce::COLORREF outline);
