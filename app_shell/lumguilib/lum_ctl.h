// CLumCtl: the base of the skinned controls. A control is no window: it paints itself into
// its owner window's client area from a layout template (face image, text, font) and takes
// the stylus messages that its broker (CPostman) hands it.
#pragma once

#include "app_shell/lumguilib/lum_item.h"
#include "app_shell/lumguilib/lumgui_tables.h"
#include "ce/types.h"
#include "mfc/cdc.h"
#include "mfc/cstring.h"
#include "mfc/cwnd.h"
#include "mfc/geometry.h"

class CPostman;

enum PRESS_TYPE : int32_t { PRESS_NONE = 0, PRESS_DOWN = 1, PRESS_UP = 2, PRESS_OVER = 3, PRESS_LEAVE = 4 };

// State bits of a control.
inline constexpr ce::BYTE LUMCTL_SELECTED = 1;
inline constexpr ce::BYTE LUMCTL_VISIBLE = 2;
inline constexpr ce::BYTE LUMCTL_DISABLED = 4;
inline constexpr ce::BYTE LUMCTL_NOINPUT = 8;
inline constexpr ce::BYTE LUMCTL_TEXTHIDDEN = 16;

// Control events that controls pass to their broker's OnControlEvent.
inline constexpr ce::UINT LUMCTL_EVENT_PRESSED = 512;
inline constexpr ce::UINT LUMCTL_EVENT_CLICKED = 513;
inline constexpr ce::UINT LUMCTL_EVENT_MOVEOVER = 514;
inline constexpr ce::UINT LUMCTL_EVENT_LEAVE = 515;
inline constexpr ce::UINT LUMCTL_EVENT_ON = 516;
inline constexpr ce::UINT LUMCTL_EVENT_OFF = 517;
inline constexpr ce::UINT LUMCTL_EVENT_ROWLOST = 518;
inline constexpr ce::UINT LUMCTL_EVENT_KEYDOWN = 519;
inline constexpr ce::UINT LUMCTL_EVENT_KEYUP = 520;

class CLumCtl : public CItem {
 public:
  CLumCtl() = default;
  // A null textRect is the whole control.
  CLumCtl(const char16_t* name, const mfc::CRect* rect, int textId, const mfc::CRect* textRect, int image);
  CLumCtl(const CLumCtl&) = default;
  CLumCtl& operator=(const CLumCtl&) = default;
  // Takes another control's appearance (name, rectangles, text id, image, align, state,
  // bottom); keeps its own id, text, font, window, broker and press state.
  CLumCtl& operator=(const CLumCtl* other);

  // "rgn", "text", "textrgn", "align", "img", "font", "bottom", then "name" (the result).
  bool AttachAttribute(const XmlAttributeMap* map) override;
  ~CLumCtl() override = default;
  virtual void MessageIn(ce::UINT message, ce::UINT wParam, ce::LPARAM lParam);
  // dc null: a client DC of the window.
  virtual void OnPaint(mfc::CDC* dc);
  virtual void SetVisible(bool visible, bool repaint);

  // From the template of that name; false when the layout table has none of this kind.
  bool Create(mfc::CWnd* window, CPostman* postman, ce::UINT id, const char16_t* templateName);
  // Registers the control with the broker.
  bool Create(mfc::CWnd* window, CPostman* postman, ce::UINT id);

  bool SetText(const char16_t* text, bool repaint);  // false while a text id is set
  bool SetText(char16_t c, bool repaint);
  void SetTextId(const char16_t* name, bool repaint);
  const mfc::CString& GetText() const { return m_strText; }
  void SetDisabled(bool disabled) { SetBit(LUMCTL_DISABLED, disabled); }
  void SetSelected(bool selected) { SetBit(LUMCTL_SELECTED, selected); }
  void SetDisableText(bool hidden) { SetBit(LUMCTL_TEXTHIDDEN, hidden); }
  bool GetState(ce::BYTE mask) const { return (m_byState & mask) != 0; }
  bool GetPressState(PRESS_TYPE press) const { return m_press == press; }
  void MoveTo(int x, int y);

  ce::UINT m_nId = 0;
  mfc::CRect m_rect;
  mfc::CString m_strText;
  bool m_bBottom = false;
  CLumFont m_font;
  int m_nImage = -1;
  int m_nTextId = -1;
  mfc::CRect m_textRect;  // relative to the control's top-left corner
  ce::UINT m_nAlign = 5;  // DrawText format
  mfc::CWnd* m_pWnd = nullptr;
  CPostman* m_pPostman = nullptr;
  PRESS_TYPE m_press = PRESS_NONE;
  ce::BYTE m_byState = LUMCTL_VISIBLE | LUMCTL_NOINPUT;

 protected:
  void DrawTextW(mfc::CDC* dc);
  void SetBit(ce::BYTE bit, bool on) { m_byState = static_cast<ce::BYTE>(on ? (m_byState | bit) : (m_byState & ~bit)); }
  void SendEvent(ce::UINT code);  // to the broker

 private:
  bool IfOnRegion(int x, int y) const;
  mfc::CRect TextRectFor(mfc::CDC* dc, const mfc::CString& text) const;
  void DrawOutLineText(mfc::CDC* dc, const mfc::CString& text);
  virtual void OnDown(int, int) {}
  virtual void OnUp(int, int) {}
  virtual void OnLeave(int, int) {}
  virtual void OnOver(int, int) {}
};

// The layout template of that name when it is of kind T; null otherwise.
template <class T>
const T* LumLayoutTemplate(const char16_t* name) {
  return dynamic_cast<const T*>(LumLayoutGetItem(name));
}
