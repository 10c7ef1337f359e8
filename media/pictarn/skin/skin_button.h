// CSkinButton: a button drawn from the bitmaps of an image strip (normal, pressed, disabled,
// alternate), with an optional caption and an optional toggle mode.
#pragma once

#include <cstdint>

#include "media/pictarn/skin/image_strip.h"
#include "media/pictarn/skin/skin_control.h"
#include "mfc/cstring.h"

namespace media {

class CSkinButton : public CSkinControl {
 public:
  enum StateBits : uint8_t { kPenInside = 1, kPressed = 2, kDisabled = 4, kAlternate = 8 };

  CSkinButton() = default;
  ~CSkinButton() override;

  void OnLButtonUp(ce::POINT* point) override;
  void OnLButtonDown(ce::POINT* point) override;
  void OnMouseMove(ce::POINT* point) override;
  void Draw(mfc::CDC* dc) override;
  virtual void OnClick(ce::POINT* point);

  // A strip of its own with the four bitmap resources; false when the normal one does not load.
  bool Create(int x, int y, mfc::CWnd* parent, CSkinPanel* panel, ce::UINT normalId, ce::UINT pressedId,
              ce::UINT disabledId, ce::UINT alternateId, int marginX, int marginY);
  // The owner's strip; false for a null strip or a normal index without bitmap.
  bool CreateFromStrip(int x, int y, mfc::CWnd* parent, CSkinPanel* panel, CImageStrip* strip, int normal, int pressed,
                       int disabled, int alternate, int marginX, int marginY);
  // Clears or sets the disabled bit; nothing is redrawn.
  void Enable(ce::BOOL enable);
  void SetCheck(ce::BOOL checked);
  void CancelPress();
  bool IsEnabled() const { return (m_state & kDisabled) == 0; }

  bool m_ownsStrip = false;
  int32_t m_normalImage = -1;
  int32_t m_pressedImage = -1;
  int32_t m_disabledImage = -1;
  int32_t m_alternateImage = -1;
  bool m_toggleMode = false;
  bool m_checked = false;
  bool m_autoToggle = true;
  ce::UINT m_captionFormat = ce::DT_VCENTER;
  mfc::CString m_caption;
  int32_t m_captionFontHeight = 0;
  ce::COLORREF m_normalTextColour = 0;
  ce::COLORREF m_pressedTextColour = 0;
  ce::COLORREF m_disabledTextColour = 0;
  ce::COLORREF m_alternateTextColour = 0;
  ce::COLORREF m_textColour = 0;
  ce::RECT m_captionRect{};
  CImageStrip* m_pStrip = nullptr;
  uint8_t m_state = 0;

 private:
  void Place(int x, int y, mfc::CWnd* parent, CSkinPanel* panel, int marginX, int marginY);
  bool Inside(const ce::POINT* point) const;
};

}  // namespace media
