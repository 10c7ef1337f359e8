/*
 * Shows a warning with two buttons and acts on the answer. The whole picture is composed in a
 * memory DC and copied to the window in one go. A tap arrives as a deferred message: the first
 * button sets the acceptance flag for the target named in the registry and posts the matching
 * launch code to Warden, the second just closes the dialog.
 */
#include "app_shell/popups/cautionbox/cautionbox_dialog.h"

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/kernel.h"

namespace popups {
namespace {

constexpr ce::RECT kTriangleSrc{0, 0, 108, 88};
// As large as the source, 108 by 88, so the triangle is not scaled.
constexpr ce::RECT kTriangleDst{52, 60, 160, 148};

void PostToWarden(ce::WPARAM code) {
  // If Warden has no window, nothing is posted.
  if (const ce::HWND warden = ce::FindWindow(nullptr, shell::kTitleWarden)) {
    ce::PostMessage(warden, shell::WM_AP_LAUNCH_APP, code, 0);
  }
}

}  // namespace

CCautionboxDlg::CCautionboxDlg() {
  onMessage(shell::WM_AP_DEFERRED_TAP, [this](ce::WPARAM id, ce::LPARAM) -> ce::LRESULT {
    OnDeferredTap(id);
    return 0;
  });
  if (layout_.large) {
    title_ = {170, 27, 479, 61};
    warning_ = {170, 62, 479, 190};
  } else {
    // Beside the warning triangle (52..160), which both sizes draw at the same place.
    title_ = {166, 52, 314, 80};
    warning_ = {166, 81, 314, 170};
  }
}

ce::BOOL CCautionboxDlg::OnInitDialog() {
  SetAppIcon();
  SetWindowPos(ce::HWND_TOP, 0, 0, width_, height_, ce::SWP_SHOWWINDOW);
  SetWindowText(shell::kTitleUnplug);
  const bool large = layout_.large;
  MakeFont(captionFont_, large ? 16 : 14);
  MakeFont(textFont_, 16);
  MakeFont(titleFont_, large ? 30 : 24);
  PrepareSurface();
  triangleImage_ = images_.Add((folder_.str() + u"\\ZOVORad\\WarningTriangle.png").c_str());
  SetupButtons(u"IDS_ACEPT", u"IDS_CANCEL");
  // The background goes first because it would cover the rest.
  DrawBackground();
  DrawConfirmButton(buttons_[0]);
  DrawConfirmButton(buttons_[1]);
  DrawTexts();
  images_.Draw(&memDC_, triangleImage_, true, 255, &kTriangleDst, &kTriangleSrc);
  CopyToWindow(layout_.screen);
  return ce::TRUE;
}

void CCautionboxDlg::DrawTexts() {
  memDC_.SetTextColor(ce::RGB(255, 255, 255));
  memDC_.SetBkMode(ce::TRANSPARENT);
  ce::HGDIOBJ previous = memDC_.SelectObject(&titleFont_);
  ce::RECT title = title_;
  memDC_.DrawText(Text(u"IDS_WARNING"), &title, ce::DT_LEFT | ce::DT_WORDBREAK);
  memDC_.SelectObject(&textFont_);
  ce::RECT warning = warning_;
  memDC_.DrawText(Text(u"IDS_DTV_WARN"), &warning, ce::DT_LEFT | ce::DT_WORDBREAK);
  // Puts the former font back, so the DC does not keep one of the dialog's fonts selected.
  memDC_.SelectObject(previous);
}

void CCautionboxDlg::OnDeferredTap(ce::WPARAM id) {
  if (id == 0) {
    const ce::DWORD target = LumRegistryGetFlag(u"TO_LAUNCH_VIDEO_DTV");
    if (target == 0) {
      // Set before the post, so the flag is in place when Warden handles the launch.
      LumRegistrySetFlag(u"ACEPT_LAUNCH_VIDEO", 1);
      ce::Sleep(1000);
      PostToWarden(shell::kLaunchVideo);
    } else if (target == 1) {
      LumRegistrySetFlag(u"ACEPT_LAUNCH_DTV", 1);
      PostToWarden(shell::kLaunchTv);
    }
    ce::Sleep(1000);
    EndDialog(1);
  } else if (id == 1) {
    EndDialog(0);
  }
}

}  // namespace popups
