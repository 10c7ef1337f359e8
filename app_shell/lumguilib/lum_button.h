// CLumButton: a skinned push or toggle button with normal, pressed and disabled images.
#pragma once

#include "app_shell/lumguilib/lum_ctl.h"

enum OPMODE_BTN : int32_t { OPMODE_PUSH = 0, OPMODE_TOGGLE = 1 };

class CLumButton : public CLumCtl {
 public:
  // A button starts hidden and accepts input.
  CLumButton() { m_byState = 0; }
  CLumButton(const char16_t* name, const mfc::CRect* rect, int textId, const mfc::CRect* textRect, int image,
             int downImage, int disableImage);
  CLumButton(const CLumButton&) = default;
  CLumButton& operator=(const CLumButton&) = default;
  // Appearance and the three images; keeps id, text, font, window, broker, press and mode.
  CLumButton& operator=(const CLumButton* other);
  // A list row or cell from its template: the appearance, the three images and the font, so
  // that the text written into it shows as the template asks.
  void TakeRowTemplate(const CLumButton* other) {
    *this = other;
    m_font = other->m_font;
  }

  bool Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName);
  bool Create(mfc::CWnd* window, CPostman* postman, ce::UINT id) { return CLumCtl::Create(window, postman, id); }
  // Those of the base, plus "img", "img_down" and "img_disable".
  bool AttachAttribute(const XmlAttributeMap* map) override;

  void SetOpMode(OPMODE_BTN mode) { m_opMode = mode; }
  OPMODE_BTN GetOpMode() const { return m_opMode; }
  void SetSelected(bool selected);
  void SetDisabled(bool disabled, bool repaint);

  int m_nImgNormal = -1;
  int m_nImgDown = -1;
  int m_nImgDisable = -1;
  OPMODE_BTN m_opMode = OPMODE_PUSH;

 private:
  void ShowImage(int image);
  void OnDown(int x, int y) override;
  void OnUp(int x, int y) override;
  void OnLeave(int x, int y) override;
  void OnOver(int x, int y) override;
};
