/*
 * Builds a small dialog from a template in code, then attaches skinned controls to its button and
 * text. The message and auto-close setting are read once, in OnInitDialog, so they must be set
 * before the dialog opens.
 */
#include "media/kinolet/skin/message_box.h"

#include "ce/dialogs.h"
#include "media/kinolet/services/language_text.h"

namespace kinolet {
namespace {

constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::WS_TABSTOP | ce::BS_PUSHBUTTON, 0, 67, 34, 46, 15, ce::IDOK, u"BUTTON", u"OK"},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::SS_LEFT, 0, 7, 7, 166, 25, CDialogMessageBox::kTextId, u"STATIC", u""},
};
constexpr ce::DialogTemplate kTemplate = {
    ce::WS_POPUP | ce::WS_CAPTION | ce::WS_SYSMENU | ce::DS_MODALFRAME | ce::DS_SETFONT | ce::DS_CENTER,
    0,
    0,
    0,
    181,
    52,
    u"",
    u"MS Shell Dlg",
    9,
    kItems};

}  // namespace

ce::DialogResource CDialogMessageBox::Resource() { return ce::DialogResource{kTemplateId, &kTemplate}; }

ce::BOOL CDialogMessageBox::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  ok_.Subclass(ce::IDOK, this);
  text_.Subclass(kTextId, this);
  ok_.SetFont(u"SYSTEM", 12, 0, false, 0);
  const char16_t* caption = TheLanguageText().GetText(kOkTextId);
  // A missing or empty translation falls back to a plain OK.
  ok_.SetCaption(caption != nullptr && caption[0] != 0 ? caption : u"OK");
  text_.SetMultiLine(true);
  text_.SetTextColor(0, false);
  // The same colour as OnEraseBkgnd fills, so the text's box does not stand out from the face.
  text_.SetBkColor(kFaceColour, false);
  text_.SetFont(u"SYSTEM", 12, 0, false);
  text_.SetText(message_);
  if (autoClose_) SetTimer(kCloseTimer, kCloseMs);
  return ce::TRUE;
}

void CDialogMessageBox::OnTimer(ce::UINT_PTR id) {
  if (id != kCloseTimer) {
    mfc::CDialog::OnTimer(id);
    return;
  }
  // The timer would repeat, so it is stopped before the dialog ends.
  KillTimer(kCloseTimer);
  EndDialog(ce::IDOK);
}

ce::BOOL CDialogMessageBox::OnEraseBkgnd(mfc::CDC* dc) {
  ce::RECT rc{};
  GetClientRect(&rc);
  dc->FillSolidRect(&rc, kFaceColour);
  return ce::TRUE;
}

ce::BOOL CDialogMessageBox::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  // Commands from the message text are swallowed; the others, OK included, reach CDialog.
  if (ce::LOWORD(wParam) == kTextId) return ce::TRUE;
  return mfc::CDialog::OnCommand(wParam, lParam);
}

}  // namespace kinolet
