// CDialogAbout: the player's name texts, version and a short description, closed by 1000.
#pragma once

#include <string>

#include "media/kinolet/skin/dialog_skin.h"
#include "mfc/controls.h"

namespace kinolet {

class CDialogAbout : public CDialogSkin {
 public:
  static constexpr ce::UINT kTemplateId = 106;
  static constexpr ce::UINT kStaticCompany = 1055;
  static constexpr ce::UINT kStaticVersion = 1056;
  static constexpr ce::UINT kStaticCopyRight = 1058;
  static constexpr ce::UINT kEditDescription = 1059;
  // The language text of the description under the version.
  static constexpr int32_t kDescriptionText = 2105;

  explicit CDialogAbout(mfc::CWnd* parent = nullptr);
  ~CDialogAbout() override;

  // "%s%d" of text 2086 and parameter 211 (2001 when absent).
  static std::u16string VersionText();

  ce::BOOL OnInitDialog() override;
  bool CreateSkinControls() override;
  int32_t UpdateLanguage() override;
  ce::BOOL DestroyWindow() override;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;

 private:
  CSkinTextStatic company_;
  CSkinTextStatic version_;
  CSkinTextStatic copyRight_;
  mfc::CEdit description_;
  ce::HFONT font_{};
};

}  // namespace kinolet
