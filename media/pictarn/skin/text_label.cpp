/*
 * Draws a text in a font derived from the DC's current one, shortened with dots or outlined on
 * request. CTextLabel::Draw selects the font first, because the widths that decide on shortening
 * are measured with whatever font the DC holds.
 */
#include "media/pictarn/skin/text_label.h"

#include "app_shell/lumapilib/boxes/image_button.h"

namespace media {

namespace {

int TextWidth(mfc::CDC* dc, const mfc::CString& text) {
  ce::RECT rect{0, 0, 0, 0};
  dc->DrawText(text, &rect, ce::DT_CALCRECT | ce::DT_SINGLELINE);
  return rect.right - rect.left;
}

}  // namespace

void FitTextWithEllipsis(mfc::CString& text, mfc::CDC* dc, int maxWidth) {
  const mfc::CString dots(u"...");
  // The dots' width is set aside first: with a maxWidth of 100 and dots 9 wide, characters are cut
  // from the end until the text is at most 91 wide.
  const int d = TextWidth(dc, dots);
  while (!text.IsEmpty() && TextWidth(dc, text) > maxWidth - d) text = text.Left(text.GetLength() - 1);
  text += dots;
}

void CTextLabel::Draw(mfc::CDC* dc) {
  ce::LOGFONT font{};
  mfc::CFont own;
  ce::HGDIOBJ old{};
  const ce::HGDIOBJ current = ce::GetCurrentObject(*dc, ce::OBJ_FONT);
  if (current && ce::GetObject(current, sizeof font, &font) != 0) {
    font.lfHeight = m_fontHeight;
    font.lfWeight = m_fontWeight;
    font.lfQuality = ce::CLEARTYPE_QUALITY;
    if (own.CreateFontIndirect(&font)) old = dc->SelectObject(&own);
  }
  // Shortening works on a copy, so m_text stays complete for a later draw.
  mfc::CString text = m_text;
  // The width test comes first because FitTextWithEllipsis adds the dots even to a text that fits.
  if (m_fitWithEllipsis && TextWidth(dc, text) > Width()) FitTextWithEllipsis(text, dc, Width());
  ce::RECT layout{0, 0, Width(), Height()};
  dc->SetTextColor(m_textColour);
  dc->SetBkMode(ce::TRANSPARENT);
  if (m_outlined) {
    LumDrawOutLineText(*dc, text.GetString(), layout, m_format | ce::DT_WORDBREAK, m_outlineColour);
  } else {
    dc->DrawText(text, &layout, m_format | ce::DT_WORDBREAK);
  }
  // old is set only if the label's own font was selected; that font must leave the DC before it is
  // destroyed.
  if (old) dc->SelectObject(old);
}

}  // namespace media
