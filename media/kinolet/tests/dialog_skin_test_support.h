// What the tests of the skinned dialog base share: a screen template with the title-bar
// controls, and a screen that loads a given skin.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ce/dialogs.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "media/kinolet/skin/dialog_skin.h"

namespace kinolet::dialog_skin_test {

inline constexpr ce::UINT kScreenTemplate = 102;
inline constexpr ce::DialogItemTemplate kItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonHelp, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonSetting, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticPower, u"STATIC", u""},
};
inline constexpr ce::DialogTemplate kTemplate = {ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 240, 136, u"", {}, 0, kItems};
// The same screen as a child of another window.
inline constexpr ce::UINT kChildTemplate = 103;
inline constexpr ce::DialogTemplate kChild = {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 120, 80, u"", {}, 0, kItems};
inline const ce::DialogResource kDialogs[] = {{kScreenTemplate, &kTemplate}, {kChildTemplate, &kChild}};
inline const ce::ResourceTable kResources = {{}, kDialogs, {}};

class TestScreen : public CDialogSkin {
 public:
  explicit TestScreen(std::u16string skin, ce::UINT templateId = kScreenTemplate)
      : CDialogSkin(templateId, nullptr), skin_(std::move(skin)) {}
  ce::BOOL OnInitDialog() override {
    CDialogSkin::OnInitDialog();
    SetWindowText(kPlayerWindowTitle);  // the shell registration carries the window text
    AttachControls();
    LoadSkin(skin_, false);
    return ce::TRUE;
  }
  std::vector<ce::UINT> commands;

 protected:
  ce::BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override {
    commands.push_back(ce::LOWORD(wParam));
    return CDialogSkin::OnCommand(wParam, lParam);
  }

 private:
  std::u16string skin_;
};

}  // namespace kinolet::dialog_skin_test
