// CDialogMessageBox: the player's own message box (dialog 130): a grey face, the message in a
// skinned multi-line text and a skinned OK button; with auto-close it ends itself with IDOK six
// seconds after it appears (timer 989).
#pragma once

#include <string>

#include "ce/resources.h"
#include "media/kinolet/skin/image_button.h"
#include "media/kinolet/skin/text_static.h"
#include "mfc/cwnd.h"

namespace kinolet {

class CDialogMessageBox : public mfc::CDialog {
 public:
  static constexpr ce::UINT kTemplateId = 130;
  static constexpr ce::UINT kTextId = 1115;
  static constexpr ce::UINT_PTR kCloseTimer = 989;
  static constexpr ce::UINT kCloseMs = 6000;
  static constexpr ce::COLORREF kFaceColour = 0xBABABA;
  static constexpr int32_t kOkTextId = 2047;

  explicit CDialogMessageBox(mfc::CWnd* parent = nullptr) : mfc::CDialog(kTemplateId, parent) {}

  void SetMessage(const std::u16string& text) { message_ = text; }
  void SetAutoClose(bool on) { autoClose_ = on; }

  ce::BOOL OnInitDialog() override;
  // The template of dialog 130, for the program's resource table.
  static ce::DialogResource Resource();

  const CSkinTextStatic& TextControl() const { return text_; }

 protected:
  void OnTimer(ce::UINT_PTR id) override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;

 private:
  std::u16string message_;
  bool autoClose_ = false;
  CSkinTextStatic text_;
  CSkinImageButton ok_;
};

}  // namespace kinolet
