/*
 * Turns pen messages into presses, releases and clicks, and picks the bitmap and text colour that
 * match the button's state. Create or CreateFromStrip sets the images and then calls Place, which
 * fixes the rectangles and joins the panel. After that the mouse handlers change m_state, redraw
 * the button and notify the panel, while Draw reads m_state and m_checked to choose the face.
 */
#include "media/pictarn/skin/skin_button.h"

#include "ce/rect.h"

namespace media {

CSkinButton::~CSkinButton() {
  if (m_ownsStrip) delete m_pStrip;
}

bool CSkinButton::Create(int x, int y, mfc::CWnd* parent, CSkinPanel* panel, ce::UINT normalId, ce::UINT pressedId,
                         ce::UINT disabledId, ce::UINT alternateId, int marginX, int marginY) {
  // The new strip is built apart from the old one, so a normal bitmap that fails to load leaves
  // the button as it was.
  auto* strip = new CImageStrip();
  const int32_t normal = strip->AddBitmap(normalId);
  if (normal < 0) {
    delete strip;
    return false;
  }
  // An id of 0 or a bitmap that does not load gives -1, and that state then shows the normal
  // image.
  auto orNormal = [&](ce::UINT id) {
    const int32_t index = strip->AddBitmap(id);
    return index < 0 ? normal : index;
  };
  m_pressedImage = orNormal(pressedId);
  m_disabledImage = orNormal(disabledId);
  m_alternateImage = orNormal(alternateId);
  m_normalImage = normal;
  if (m_ownsStrip) delete m_pStrip;
  m_pStrip = strip;
  m_ownsStrip = true;
  Place(x, y, parent, panel, marginX, marginY);
  return true;
}

bool CSkinButton::CreateFromStrip(int x, int y, mfc::CWnd* parent, CSkinPanel* panel, CImageStrip* strip, int normal,
                                  int pressed, int disabled, int alternate, int marginX, int marginY) {
  // The strip stays the caller's and must outlive the button's use of it, as m_ownsStrip is
  // cleared below.
  if (strip == nullptr || strip->GetBitmap(normal) == nullptr) return false;
  auto orNormal = [&](int index) { return strip->GetBitmap(index) == nullptr ? normal : index; };
  m_normalImage = normal;
  m_pressedImage = orNormal(pressed);
  m_disabledImage = orNormal(disabled);
  m_alternateImage = orNormal(alternate);
  if (m_ownsStrip) delete m_pStrip;
  m_pStrip = strip;
  m_ownsStrip = false;
  Place(x, y, parent, panel, marginX, marginY);
  return true;
}

void CSkinButton::Place(int x, int y, mfc::CWnd* parent, CSkinPanel* panel, int marginX, int marginY) {
  const int w = m_pStrip->GetWidth();
  const int h = m_pStrip->GetHeight();
  m_rect = ce::RECT{x, y, x + w, y + h};
  // The margins widen the area that takes the pen, not the picture: x = 10, a width of 40 and a
  // margin of 5 give a face from 10 to 50 and a hit area from 5 to 55.
  m_hitRect = ce::RECT{x - marginX, y - marginY, x + w + marginX, y + h + marginY};
  m_pParent = parent;
  m_pPanel = panel;
  m_captionFontHeight = (m_rect.bottom - m_rect.top) / 2;
  if (panel != nullptr) panel->AddControl(this);
}

void CSkinButton::Enable(ce::BOOL enable) {
  if (enable) {
    m_state &= static_cast<uint8_t>(~kDisabled);
  } else {
    m_state |= kDisabled;
  }
}

void CSkinButton::SetCheck(ce::BOOL checked) {
  m_checked = checked != 0;
  // Without m_autoToggle the new state is stored but not drawn, so the caller has to redraw.
  if (m_autoToggle) Redraw(nullptr);
}

// No redraw and no notification follow. If the pen is then lifted inside, OnLButtonUp reports a
// release instead of a click.
void CSkinButton::CancelPress() { m_state &= static_cast<uint8_t>(~kPressed); }

bool CSkinButton::Inside(const ce::POINT* point) const { return ce::PtInRect(&m_hitRect, *point) != 0; }

void CSkinButton::OnMouseMove(ce::POINT* point) {
  if ((m_state & kDisabled) != 0) return;
  if (Inside(point)) {
    m_state |= kPenInside;
  } else if ((m_state & kPenInside) != 0) {
    m_state &= static_cast<uint8_t>(~kPenInside);
    // Sliding off the button acts as lifting the pen outside it: a pressed button is released
    // without a click, and an unpressed one ignores the call.
    OnLButtonUp(point);
  }
}

void CSkinButton::OnLButtonDown(ce::POINT* point) {
  if ((m_state & kDisabled) != 0 || !Inside(point)) return;
  m_state |= kPressed;
  // In toggle mode the face depends on m_checked, which a press does not change, so there is
  // nothing new to draw.
  if (!m_toggleMode) Redraw(nullptr);
  if (m_pPanel != nullptr) m_pPanel->OnSkinControlDown(this);
}

void CSkinButton::OnLButtonUp(ce::POINT* point) {
  if ((m_state & kDisabled) != 0) return;
  const bool wasPressed = (m_state & kPressed) != 0;
  const bool inside = Inside(point);
  // Pressed and inside is a click, neither is ignored, and just one of the two ends in a redraw
  // and a release notification.
  if (!wasPressed && !inside) return;
  m_state &= static_cast<uint8_t>(~kPressed);
  if (wasPressed && inside) {
    OnClick(point);
    return;
  }
  Redraw(nullptr);
  if (m_pPanel != nullptr) m_pPanel->OnSkinControlRelease(this);
}

void CSkinButton::OnClick(ce::POINT*) {
  // The check flips before the redraw and the notification, so both the face and the panel's
  // handler see the new value.
  if (m_toggleMode && m_autoToggle) m_checked = !m_checked;
  Redraw(nullptr);
  if (m_pPanel != nullptr) m_pPanel->OnSkinControlClick(this);
}

void CSkinButton::Draw(mfc::CDC* dc) {
  int32_t image = m_normalImage;
  ce::COLORREF colour = m_normalTextColour;
  if ((m_state & kDisabled) != 0) {
    image = m_disabledImage;
    colour = m_disabledTextColour;
  } else if ((m_state & kAlternate) != 0) {
    image = m_alternateImage;
    // The order of the tests sets the priority: disabled wins over alternate, and alternate over
    // pressed or checked.
    colour = m_alternateTextColour;
  } else if (m_toggleMode ? m_checked : (m_state & kPressed) != 0) {
    image = m_pressedImage;
    colour = m_pressedTextColour;
  }
  m_textColour = colour;
  if (m_pStrip != nullptr) m_pStrip->Draw(dc, image, 0, 0, true);
  if (m_caption.IsEmpty()) return;
  ce::LOGFONT font{};
  const ce::HGDIOBJ current = ce::GetCurrentObject(*dc, ce::OBJ_FONT);
  // Starting from the DC's current font keeps its face and style; only the height is replaced.
  if (current) ce::GetObject(current, sizeof font, &font);
  font.lfHeight = m_captionFontHeight;
  mfc::CFont caption;
  caption.CreateFontIndirect(&font);
  const ce::HGDIOBJ old = dc->SelectObject(&caption);
  dc->SetTextColor(m_textColour);
  dc->SetBkMode(ce::TRANSPARENT);
  ce::RECT rect = m_captionRect;
  dc->DrawText(m_caption, &rect, m_captionFormat);
  // The caption font must leave the DC before its CFont is destroyed at the end of this function.
  dc->SelectObject(old);
}

}  // namespace media
