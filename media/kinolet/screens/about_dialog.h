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
  // The fixed two-line description (not a language text).
  static constexpr const char16_t* kDescription =
      u"Plays video, music and photos\r\nfrom the device and its storage card.";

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
