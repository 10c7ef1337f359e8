/*
 * Shows the property rows of one file in a skinned dialog. SetFile gathers the rows but leaves the
 * table alone; CreateSkinControls builds or restyles the table and ends in UpdateLanguage, which
 * copies the rows in. SetFile therefore has to run before that fill for its rows to appear.
 */
#include "media/kinolet/screens/property_dialog.h"

#include "ce/dialogs.h"
#include "ce/gdi.h"
#include "media/kinolet/screens/property_source.h"
#include "media/kinolet/screens/shell_link.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/settings_file.h"

namespace kinolet {

namespace {

std::u16string Text(int32_t id) {
  const char16_t* t = TheLanguageText().GetText(id);
  // A missing text becomes an empty string, since a string can't be built from null.
  return t != nullptr ? t : u"";
}

}  // namespace

CDialogProperty::CDialogProperty(mfc::CWnd* parent) : CDialogSkin(kTemplateId, parent) {}

CDialogProperty::~CDialogProperty() {
  if (font_) ce::DeleteObject(font_);
}

void CDialogProperty::SetFile(const std::u16string& path) {
  path_ = path;
  rows_ = GatherPropertyRows(path);
}

ce::BOOL CDialogProperty::OnInitDialog() {
  CDialogSkin::OnInitDialog();
  SetAppIcon();
  AttachControls();
  LoadSkin(u"SkinProp.txt", false);
  SetWindowText(kPlayerWindowTitle);
  return ce::TRUE;
}

bool CDialogProperty::CreateSkinControls() {
  CDialogSkin::CreateSkinControls();
  // Created once with a placeholder rectangle; later skin loads reuse the window and only place it
  // again.
  if (!table_.m_hWnd) table_.Create(ce::RECT{0, 0, 1, 1}, this, kListProp);
  if (const SkinNode* node = Skin().FindNode(u"ListProp")) {
    PlaceControl(u"ListProp", table_, true);
    // The dialog owns the font and the table merely keeps the handle, so the old one is released
    // here and the new one passed on below.
    if (font_) ce::DeleteObject(font_);
    font_ = ce::HFONT{};
    CreateSkinFont(font_, node->fontName.c_str(), node->fontSize, node->fontWeight, node->italic != 0, 1, 1);
    table_.SetFont(font_);
    table_.ShowWindow(ce::SW_SHOW);
  } else {
    table_.ShowWindow(ce::SW_HIDE);
  }
  UpdateLanguage();
  return true;
}

int32_t CDialogProperty::UpdateLanguage() {
  ReloadLanguageTexts(CAppPath::GetSkinDir());
  if (staticTitle_.m_hWnd) staticTitle_.SetText(Text(2011));
  ce::RECT client{};
  GetClientRect(&client);
  const int32_t w = client.right - client.left;
  // SetColumns also drops the rows, so they must be added again afterwards. A client width of 300
  // gives columns of 100 and 192.
  table_.SetColumns(Text(2011), w / 3, Text(2022), 2 * w / 3 - 8);
  for (const PropertyRow& row : rows_) table_.AddRow(Text(row.labelId), row.value);
  return 1;
}

ce::BOOL CDialogProperty::OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) {
  if (ce::LOWORD(wParam) == kButtonClose) {
    EndDialog(ce::IDOK);
    return ce::TRUE;
  }
  return CDialogSkin::OnCommand(wParam, lParam);
}

}  // namespace kinolet
