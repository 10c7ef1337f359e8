/*
 * Runs the side screens through one template helper: an opener builds its dialog, gives it what it
 * needs, and RunModal blocks until the dialog ends. Input has to go in before RunModal, because
 * the dialog object is gone once the opener returns. The templates for two of the screens are
 * defined here, and the other two come from their own classes.
 */
#include "media/kinolet/screens/screen_openers.h"

#include <array>

#include "ce/dialogs.h"
#include "media/kinolet/screens/about_dialog.h"
#include "media/kinolet/screens/play_list_dialog.h"
#include "media/kinolet/screens/property_dialog.h"
#include "media/kinolet/screens/setting_dialog.h"

namespace kinolet {

namespace {

constexpr ce::DialogItemTemplate kTitleBarItems[] = {
    {ce::WS_CHILD | ce::WS_VISIBLE | ce::BS_PUSHBUTTON, 0, 0, 0, 10, 10, CDialogSkin::kButtonClose, u"BUTTON", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticTitle, u"STATIC", u""},
    {ce::WS_CHILD | ce::WS_VISIBLE, 0, 0, 0, 10, 10, CDialogSkin::kStaticPower, u"STATIC", u""},
};
constexpr ce::DialogTemplate kAboutTemplate = {
    ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kTitleBarItems};
constexpr ce::DialogTemplate kPropertyTemplate = {
    ce::WS_POPUP | ce::WS_VISIBLE, 0, 0, 0, 480, 272, u"", {}, 0, kTitleBarItems};

// A null host leaves the screen's host as it was. SetHost comes first because DoModal does not
// return until the screen has ended.
template <typename Screen>
ce::INT_PTR RunModal(Screen& screen, IScreenHost* host) {
  if (host != nullptr) screen.SetHost(host);
  return screen.DoModal();
}

}  // namespace

ce::INT_PTR ShowSettingsScreen(mfc::CWnd* parent, int32_t page, IScreenHost* host) {
  CDialogSetting screen(parent);
  // OnInitDialog shows the page held at that moment, so the page is set before the run.
  screen.SetPage(page);
  return RunModal(screen, host);
}

ce::INT_PTR ShowAboutScreen(mfc::CWnd* parent, IScreenHost* host) {
  CDialogAbout screen(parent);
  return RunModal(screen, host);
}

ce::INT_PTR ShowPropertiesScreen(mfc::CWnd* parent, const std::u16string& path, IScreenHost* host) {
  CDialogProperty screen(parent);
  screen.SetFile(path);
  return RunModal(screen, host);
}

ce::INT_PTR ShowPlayingListScreen(mfc::CWnd* owner, CNowPlayingList* queue, IScreenHost* host) {
  CDialogPlayingList screen(owner);
  screen.SetNowPlayingList(queue);
  return RunModal(screen, host);
}

std::span<const ce::DialogResource> SideScreenDialogs() {
  // Static, because the returned span points into this array and would dangle if it were a local.
  static const std::array<ce::DialogResource, 4> kDialogs = {
      CDialogSetting::Resource(), ce::DialogResource{CDialogAbout::kTemplateId, &kAboutTemplate},
      ce::DialogResource{CDialogProperty::kTemplateId, &kPropertyTemplate}, CDialogPlayingList::Resource()};
  return kDialogs;
}

}  // namespace kinolet
