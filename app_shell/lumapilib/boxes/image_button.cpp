#include "app_shell/lumapilib/boxes/image_button.h"

#include "app_shell/lumapilib/lumapi.h"
#include "ce/audio.h"

namespace {
constexpr ce::UINT kMouseMove = 0x200;
constexpr ce::UINT kButtonDown = 0x201;
constexpr ce::UINT kButtonUp = 0x202;
constexpr ce::DWORD kDefaultCharset = 1;
}  // namespace

CImageButton::~CImageButton() {
  m_parent = nullptr;
  for (ce::HBITMAP& b : m_bitmaps) b = ce::HBITMAP{};
}

void CImageButton::SetPos(int left, int top, int width, int height) {
  m_left = left;
  m_top = top;
  m_width = width;
  m_height = height;
}

void CImageButton::SetPos(const ce::RECT& rect) {
  SetPos(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

void CImageButton::SetBitmaps(ce::HBITMAP normal, ce::HBITMAP second, ce::HBITMAP pressed, ce::HBITMAP disabled,
                              int offsetX, int offsetY) {
  m_bitmaps[0] = normal;
  m_bitmaps[1] = second;
  m_bitmaps[2] = pressed;
  m_bitmaps[3] = disabled;
  m_offsetX = offsetX;
  m_offsetY = offsetY;
}

void CImageButton::SetCaption(const char16_t* text, ce::COLORREF colour, ce::COLORREF colourPressed,
                              const ce::RECT* rect, ce::UINT format, bool outline, ce::COLORREF outlineColour) {
  m_caption = text;
  m_colour = colour;
  m_colourPressed = colourPressed;
  if (rect != nullptr) m_captionRect = *rect;
  m_captionFormat = format;
  m_outline = outline ? 1 : 0;
  m_outlineColour = outlineColour;
}

void CImageButton::EnableOutLineFont(bool outline, ce::COLORREF colour) {
  m_outline = outline ? 1 : 0;
  m_outlineColour = colour;
}

void CImageButton::SetClickEvent(ce::UINT msg, ce::UINT wParam, int32_t lParam) {
  m_clickMsg = msg;
  m_clickWParam = wParam;
  m_clickLParam = lParam;
}

void CImageButton::SetNeighbors(CImageButton* n0, CImageButton* n1, CImageButton* n2, CImageButton* n3) {
  m_neighbors[0] = n0;
  m_neighbors[1] = n1;
  m_neighbors[2] = n2;
  m_neighbors[3] = n3;
}

void CImageButton::SetButtonStatus(uint32_t bits) {
  m_status |= bits;
  Update();
}

void CImageButton::UnsetButtonStatus(uint32_t bits) {
  m_status &= ~bits;
  Update();
}

CImageButton* CImageButton::ChangeFocusToNeighbor(int slot) {
  if (slot == 4) {
    OnMouseUp();
    return nullptr;
  }
  if (slot < 0 || slot > 3) return this;
  CImageButton* current = this;
  // A chain that comes back round through disabled buttons ends after one round.
  constexpr int kMostSteps = 64;
  for (int steps = 0; steps < kMostSteps; ++steps) {
    CImageButton* next = current->m_neighbors[slot];
    if (next == nullptr) return current;
    current->UnsetFocus();
    current = next;
    if ((current->m_status & kButtonDisabled) == 0 || current == this) break;
  }
  current->SetFocus();
  return current;
}

bool CImageButton::IfOnRegion(int x, int y) const {
  return m_left < x && x < m_left + m_width && m_top < y && y < m_top + m_height;
}

bool CImageButton::OnMouseEvent(ce::UINT msg, int x, int y) {
  if ((m_status & kButtonDisabled) != 0) return false;
  if (IfOnRegion(x, y)) {
    if (msg == kButtonDown) OnMouseDown();
    if (msg == kButtonUp) OnMouseUp();
    if (msg == kMouseMove) OnMouseOver();
    return true;
  }
  if (msg == kButtonDown || msg == kMouseMove) OnMouseOut();
  return false;
}

void CImageButton::OnMouseDown() {
  m_status |= kButtonPressed;
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  const std::u16string sound = folder.str() + u"click_08.wav";
  ce::PlaySound(sound.c_str(), ce::HMODULE{}, ce::SND_ASYNC | ce::SND_NOSTOP | ce::SND_FILENAME);
  Update();
}

void CImageButton::OnMouseUp() {
  if ((m_status & kButtonPressed) == 0) return;
  m_status = 0;
  Update();
  if (m_parent != nullptr) m_parent->SendMessage(m_clickMsg, m_clickWParam, m_clickLParam);
}

void CImageButton::OnMouseOut() {
  if ((m_status & kButtonPressed) == 0) return;
  m_status &= ~kButtonPressed;
  Update();
}

void CImageButton::Update() {
  if (m_parent == nullptr || !m_parent->GetSafeHwnd()) return;
  const ce::HDC dc = ce::GetDC(m_parent->GetSafeHwnd());
  if (!dc) return;
  const bool pressed = (m_status & (kButtonPressed | kButtonMarked)) != 0;
  const ce::HBITMAP picture = (m_status & kButtonDisabled) != 0 ? m_bitmaps[3] : pressed ? m_bitmaps[2] : m_bitmaps[0];
  if (m_paintType == BTN_PAINT_TRANSPARENT) {
    LumDrawTransparent(m_left + m_offsetX, m_top + m_offsetY, dc, picture, m_transparent);
  } else if (picture) {
    LumSwapFrame(m_left, m_top, m_width, m_height, dc, picture);
  }
  const ce::HFONT font = ce::CreateFont(m_fontSize, 0, 0, 0, ce::FW_BOLD, 0, 0, 0, kDefaultCharset, 0, 0,
                                        ce::CLEARTYPE_QUALITY, 0, u"Tahoma");
  const ce::HGDIOBJ oldFont = ce::SelectObject(dc, font);
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::SetTextColor(dc, pressed ? m_colourPressed : m_colour);
  if (m_captionRect.right == 0) {
    m_captionRect = ce::RECT{m_left, m_top + m_height - m_fontSize - 15, m_left + m_width, m_top + m_height};
  }
  if (m_outline != 0) {
    LumDrawOutLineText(dc, m_caption.GetString(), m_captionRect, m_captionFormat, m_outlineColour);
  } else {
    ce::RECT r = m_captionRect;
    ce::DrawText(dc, m_caption.GetString(), -1, &r, m_captionFormat);
  }
  ce::SelectObject(dc, oldFont);
  ce::DeleteObject(font);
  ce::ReleaseDC(m_parent->GetSafeHwnd(), dc);
}
