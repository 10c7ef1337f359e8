/*
 * Builds the dialog's controls from the loaded skin and fills them with language texts.
 * CreateSkinControls makes windows only for nodes the skin has, then calls UpdateLanguage last,
 * since that skips controls without a window. It can run again for another skin: existing windows
 * are reused and the description's font is replaced.
 */
#include "media/kinolet/screens/about_dialog.h"

#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/settings_file.h"

namespace kinolet {

CDialogAbout::CDialogAbout(mfc::CWnd* parent) : CDialogSkin(kTemplateId, parent) {}

// The dialog owns font_: CreateSkinControls frees the one it replaces, and this frees the last.
CDialogAbout::~CDialogAbout() {
  if (font_) ce::DeleteObject(font_);
}

std::u16string CDialogAbout::VersionText() {
  const char16_t* label = TheLanguageText().GetText(2086);
  std::u16string text = label != nullptr ? label : u"";
  // The number is plain ASCII, so widening it char by char is exact. With no label and no stored
  // parameter the result is "2001".
  const std::string number = std::to_string(CRegMng().GetIntValue(211, 2001));
  return text + std::u16string(number.begin(), number.end());
}

ce::BOOL CDialogAbout::OnInitDialog() {
  CDialogSkin::OnInitDialog();
  SetAppIcon();
  AttachControls();
  LoadSkin(u"SkinAbout.txt", false);
  SetWindowText(kPlayerWindowTitle);
  return ce::TRUE;
}

bool CDialogAbout::CreateSkinControls() {
  CDialogSkin::CreateSkinControls();
  const std::u16string dir = CAppPath::GetSkinDir() + u"\\";
  const ce::RECT tiny{0, 0, 1, 1};
  const std::pair<CSkinTextStatic*, std::pair<const char16_t*, ce::UINT>> statics[] = {
      {&company_, {u"StaticCompany", kStaticCompany}},
      {&version_, {u"StaticVersion", kStaticVersion}},
      {&copyRight_, {u"StaticCopyRight", kStaticCopyRight}}};
  for (const auto& [control, node] : statics) {
    if (Skin().FindNode(node.first) == nullptr) continue;
    if (!control->m_hWnd) control->Create(u"", ce::WS_CHILD | ce::WS_VISIBLE, tiny, this, node.second);
    SetupTextStatic(node.first, *control, dir, true);
  }
  if (const SkinNode* node = Skin().FindNode(u"EditDesp")) {
    // Created without WS_VISIBLE, so the box appears only once it has been placed and given its
    // font.
    if (!description_.m_hWnd) {
      description_.Create(ce::WS_CHILD | ce::ES_LEFT | ce::ES_MULTILINE, tiny, this, kEditDescription);
    }
    PlaceControl(u"EditDesp", description_, true);
    if (font_) ce::DeleteObject(font_);
    // Clearing the handle keeps the deleted font from being freed again should no new one be
    // created.
    font_ = ce::HFONT{};
    CreateSkinFont(font_, node->fontName.c_str(), node->fontSize, node->fontWeight, node->italic != 0, 1, 1);
    ce::SendMessage(description_.m_hWnd, ce::WM_SETFONT, static_cast<ce::WPARAM>(font_.value), 1);
    description_.ShowWindow(ce::SW_SHOW);
  } else if (description_.m_hWnd) {
    // A skin without this node hides the box that an earlier skin created.
    description_.ShowWindow(ce::SW_HIDE);
  }
  UpdateLanguage();
  return true;
}

int32_t CDialogAbout::UpdateLanguage() {
  // Reloading comes first, so the lookups below use the current skin folder's texts; a missing
  // text becomes an empty string.
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  auto text = [](int32_t id) {
    const char16_t* t = TheLanguageText().GetText(id);
    return std::u16string(t != nullptr ? t : u"");
  };
  if (staticTitle_.m_hWnd) staticTitle_.SetText(text(2009));
  if (company_.m_hWnd) company_.SetText(text(2085));
  if (version_.m_hWnd) version_.SetText(VersionText());
  if (copyRight_.m_hWnd) copyRight_.SetText(text(2087));
  if (description_.m_hWnd) description_.SetWindowText(text(kDescriptionText).c_str());
  return 1;
}

ce::BOOL CDialogAbout::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  // The low word of wParam is the control's id; other commands go to the base class.
  if (ce::LOWORD(wParam) == kButtonClose) {
    EndDialog(ce::IDOK);
    return ce::TRUE;
  }
  return CDialogSkin::OnCommand(wParam, lParam);
}

ce::BOOL CDialogAbout::DestroyWindow() {
  if (description_.m_hWnd) description_.DestroyWindow();
  return CDialogSkin::DestroyWindow();
}

}  // namespace kinolet
