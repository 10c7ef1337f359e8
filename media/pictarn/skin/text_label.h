// CTextLabel: a text control with its own font height and weight, optional fitting of an
// over-long text with "..." and optional outlined text. It takes no input.
#pragma once

#include <cstdint>

#include "media/pictarn/skin/skin_control.h"
#include "mfc/cstring.h"

namespace media {

// Shortens text to the longest prefix whose width plus that of "..." fits maxWidth, then
// appends "...". Ends also when maxWidth is below the width of "..." (the prefix is empty).
void FitTextWithEllipsis(mfc::CString& text, mfc::CDC* dc, int maxWidth);

class CTextLabel : public CSkinControl {
 public:
  void Draw(mfc::CDC* dc) override;

  int32_t m_fontHeight = 12;
  int32_t m_fontWeight = ce::FW_NORMAL;
  ce::COLORREF m_textColour = 0;
  ce::COLORREF m_outlineColour = 0;
  mfc::CString m_text;
  ce::UINT m_format = ce::DT_LEFT;
  bool m_fitWithEllipsis = false;
  bool m_outlined = false;
};

}  // namespace media
