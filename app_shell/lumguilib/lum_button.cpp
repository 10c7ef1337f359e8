/*
 * Gives a control three pictures (normal, down, disabled) and turns pointer calls into picture
 * changes and events. Settings are copied from a named template in Create. In push mode the button
 * reports press, move over, leave and click; in toggle mode it reports only on or off, on release.
 */
#include "app_shell/lumguilib/lum_button.h"

#include "app_shell/lumguilib/lumgui_process.h"
#include "app_shell/lumguilib/lumgui_tables.h"

CLumButton::CLumButton(const char16_t* name, const mfc::CRect* rect, int textId, const mfc::CRect* textRect, int image,
                       int downImage, int disableImage)
    : CLumCtl(name, rect, textId, textRect, image),
      m_nImgNormal(image),
      m_nImgDown(downImage),
      m_nImgDisable(disableImage) {}

// Takes a pointer that must not be null, since it is dereferenced unchecked.
CLumButton& CLumButton::operator=(const CLumButton* other) {
  CLumCtl::operator=(static_cast<const CLumCtl*>(other));
  m_nImgNormal = other->m_nImgNormal;
  m_nImgDown = other->m_nImgDown;
  m_nImgDisable = other->m_nImgDisable;
  return *this;
}

bool CLumButton::Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName) {
  const CLumButton* layout = LumLayoutTemplate<CLumButton>(templateName);
  if (layout == nullptr) return false;
  *this = *layout;
  return CLumCtl::Create(window, postman, id);
}

bool CLumButton::AttachAttribute(const XmlAttributeMap* map) {
  if (!CLumCtl::AttachAttribute(map)) return false;
  mfc::CString name;
  // Names become indexes once, here, so the images must be known before the templates are read; a
  // missing attribute gives -1.
  m_nImgNormal = CXmlObject::GetAttribute(u"img", map, &name) ? LumImageNameToIndex(name) : -1;
  m_nImgDown = CXmlObject::GetAttribute(u"img_down", map, &name) ? LumImageNameToIndex(name) : -1;
  m_nImgDisable = CXmlObject::GetAttribute(u"img_disable", map, &name) ? LumImageNameToIndex(name) : -1;
  return true;
}

void CLumButton::ShowImage(int image) {
  // Repeated calls with the same picture, as when the pointer keeps moving over the button, cause
  // no repaint.
  if (m_nImage == image) return;
  m_nImage = image;
  OnPaint(nullptr);
}

void CLumButton::SetSelected(bool selected) {
  ShowImage(m_opMode == OPMODE_TOGGLE && selected ? m_nImgDown : m_nImgNormal);
  CLumCtl::SetSelected(selected);
}

void CLumButton::SetDisabled(bool disabled, bool repaint) {
  const bool isDisabled = GetState(LUMCTL_DISABLED);
  int image;
  if (disabled && !isDisabled && m_nImage != m_nImgDisable) {
    image = m_nImgDisable;
  } else if (!disabled && isDisabled && m_nImage != m_nImgNormal) {
    image = m_nImgNormal;
  } else {
    return;
  }
  // Set directly rather than through ShowImage, which would paint at once and ignore the repaint
  // flag.
  m_nImage = image;
  CLumCtl::SetDisabled(disabled);
  if (repaint) OnPaint(nullptr);
}

void CLumButton::OnDown(int, int) {
  ShowImage(m_nImgDown);
  LumGuiPlaySound(u"click_08.wav");
  if (m_opMode == OPMODE_PUSH) SendEvent(LUMCTL_EVENT_PRESSED);
}

void CLumButton::OnOver(int, int) {
  ShowImage(m_nImgDown);
  if (m_opMode == OPMODE_PUSH) SendEvent(LUMCTL_EVENT_MOVEOVER);
}

void CLumButton::OnLeave(int, int) {
  // A toggle button that is on keeps its down picture when the pointer leaves.
  if (m_opMode == OPMODE_TOGGLE && GetState(LUMCTL_SELECTED)) return;
  ShowImage(m_nImgNormal);
  if (m_opMode == OPMODE_PUSH) SendEvent(LUMCTL_EVENT_LEAVE);
}

void CLumButton::OnUp(int, int) {
  if (m_opMode == OPMODE_PUSH) {
    ShowImage(m_nImgNormal);
    SendEvent(LUMCTL_EVENT_CLICKED);
    return;
  }
  // The old state is read before SetSelected changes it, and then picks the event: a button that
  // was on sends OFF.
  const bool selected = GetState(LUMCTL_SELECTED);
  SetSelected(!selected);
  SendEvent(selected ? LUMCTL_EVENT_OFF : LUMCTL_EVENT_ON);
}
