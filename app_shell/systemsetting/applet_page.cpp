/*
 * Draws a full-screen dialog by way of an off-screen bitmap: Compose lays background, applet
 * content and caption into it, and OnPaint or CopyToWindow carries the result to the window.
 * OnInitDialog must set the folder and geometry before the first Picture call, because both go
 * into a picture's path, and must have the memory DC ready before Compose. Pen handlers look at
 * the exit button first and then hand the point to the applet's hooks. Both ways of leaving run
 * OnPageEnding before EndPage.
 */
#include "app_shell/systemsetting/applet_page.h"

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/pngkit/png_bitmap.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/audio.h"
#include "ce/gdi.h"
#include "ce/icons.h"
#include "ce/kernel.h"
#include "ce/windows.h"

namespace applets {

AppletPage::AppletPage(const char16_t* captionName, LeavePolicy leave, ce::UINT templateId)
    : CDialog(templateId),
      captionName_(captionName),
      leave_(leave),
      icon_(ce::LoadIcon(ce::HINSTANCE{}, kIdiApplication)) {
  onMessage(shell::WM_AP_CLOSE_APP, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    // A close by message may find nobody at the screen, so the failure notice here is the timed
    // one and the page still ends.
    if (leave_.backupOnClose) BackUpSettings(kCloseNoticeSeconds);
    OnPageEnding();
    EndPage();
    return 0;
  });
}

AppletPage::~AppletPage() {
  // GDI does not delete a bitmap that is still selected into a DC, so the DC's first bitmap goes
  // back in, the DC is deleted, and only then the page bitmap.
  if (pageDC_) {
    ce::SelectObject(pageDC_, pagePrevious_);
    ce::DeleteDC(pageDC_);
  }
  if (pageBitmap_) ce::DeleteObject(pageBitmap_);
  // Bitmaps handed out by Picture are deleted here, so an applet must not delete them itself.
  for (ce::HBITMAP b : owned_) ce::DeleteObject(b);
  if (icon_) ce::DestroyIcon(icon_);
}

ce::BOOL AppletPage::OnInitDialog() {
  const int w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  const int h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetIcon(icon_, ce::TRUE);
  SetIcon(icon_, ce::FALSE);
  SetWindowText(shell::kTitleSettings);
  SetWindowPos(ce::HWND_TOP, 0, 0, w, h, ce::SWP_SHOWWINDOW);
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  folder_ = folder.str();
  geometry_ = MakePageGeometry(w, h, LumRegistryGetFlag(u"Project_Define"), LumRegistryGetFlag(u"HW_Sku"));
  exitNormal_ = Picture(u"SysExitN.png", true);
  exitDown_ = Picture(u"SysExitD.png", true);
  {
    const ce::HDC screen = ce::GetDC(m_hWnd);
    pageDC_ = ce::CreateCompatibleDC(screen);
    // Made from the window's DC, not from pageDC_: a fresh memory DC holds a monochrome bitmap,
    // and one made to match it would lose the colours.
    pageBitmap_ = ce::CreateCompatibleBitmap(screen, w, h);
    ce::ReleaseDC(m_hWnd, screen);
  }
  pagePrevious_ = ce::SelectObject(pageDC_, pageBitmap_);
  caption_ = Text(captionName_);
  // The folder, geometry and page DC are ready by now, so the applet can load its pictures here;
  // Compose needs them right after, when it calls DrawContent.
  InitApplet();
  Compose();
  return ce::TRUE;
}

ce::HBITMAP AppletPage::Picture(const std::u16string& name, bool variant) {
  std::u16string file = name;
  // The suffix goes before the last dot: "SysExitN.png" becomes "SysExitN_ZQ8.png". A name without
  // a dot gets it at the end.
  if (variant && geometry_.zq8) {
    const size_t dot = file.rfind(u'.');
    file.insert(dot == std::u16string::npos ? file.size() : dot, u"_ZQ8");
  }
  const std::u16string path = folder_ + (geometry_.large ? u"ZOVORad\\480X272\\" : u"ZOVORad\\320X240\\") + file;
  const ce::HBITMAP bitmap = LoadPngBitmap(path.c_str());
  if (bitmap) owned_.push_back(bitmap);
  return bitmap;
}

std::u16string AppletPage::Text(const char16_t* name) {
  const char16_t* text = Lum_Strings().GetString(name, -1);
  // Building a string from a null pointer is undefined, so a missing text becomes an empty one.
  return text ? std::u16string(text) : std::u16string();
}

void AppletPage::ReloadCaption() { caption_ = Text(captionName_); }

bool AppletPage::BackUpSettings(int noticeSeconds) {
  if (LumBackupRegistry()) return true;
  // The settings hold until the power goes; the person learns they were not kept.
  LumUiShowConfirmDlg(Text(u"SHELL_SETTINGS_NOT_SAVED").c_str(), 1, noticeSeconds);
  return false;
}

void AppletPage::PlayFile(const std::u16string& file, ce::DWORD flags) {
  ce::PlaySound((folder_ + file).c_str(), ce::HMODULE{}, flags);
}

void AppletPage::PlayClick() { PlayFile(u"click_08.wav", kClickFlags); }

// Source and destination use the same coordinates, so any part of the page can be restored alone;
// without a background picture the part is filled black.
void AppletPage::EraseToBackground(const ce::RECT& r) {
  if (background_) {
    CopyBitmap(pageDC_, background_, r.left, r.top, r.right - r.left, r.bottom - r.top, r.left, r.top);
  } else {
    const ce::HBRUSH black = ce::CreateSolidBrush(0);
    ce::FillRect(pageDC_, &r, black);
    ce::DeleteObject(black);
  }
}

void AppletPage::Compose() {
  EraseToBackground({0, 0, geometry_.width, geometry_.height});
  DrawContent(pageDC_);
  DrawCaption(pageDC_);
}

void AppletPage::DrawCaption(ce::HDC dc) {
  TextStyle style;
  DrawPageText(dc, caption_, geometry_.caption, style);
}

void AppletPage::CopyToWindow(const ce::RECT& r) {
  const ce::HDC screen = ce::GetDC(m_hWnd);
  ce::BitBlt(screen, r.left, r.top, r.right - r.left, r.bottom - r.top, pageDC_, r.left, r.top, ce::SRCCOPY);
  ce::ReleaseDC(m_hWnd, screen);
}

void AppletPage::ShowPage() {
  Compose();
  CopyToWindow({0, 0, geometry_.width, geometry_.height});
}

// Slides the page in from the right over what the window already shows. Each step moves the old
// picture left by s and puts the page's first `shown` columns into the freed strip. On a 320-wide
// page with 60 columns shown, a step of 20 moves columns 20..259 to 0..239 and draws page columns
// 0..79 at x = 240. The whole page is visible at the end only if the steps add up to the width.
// The thread sleeps 50 ms in each step.
void AppletPage::SlideIn(ce::HDC screen) {
  const int width = geometry_.width, height = geometry_.height;
  int shown = 0;
  for (int i = static_cast<int>(std::size(kSlideSteps)) - 1; i >= 0; --i) {
    const int s = kSlideSteps[i];
    shown += s;
    ce::BitBlt(screen, 0, 0, width - shown, height, screen, s, 0, ce::SRCCOPY);
    ce::BitBlt(screen, width - shown, 0, shown, height, pageDC_, 0, 0, ce::SRCCOPY);
    ce::Sleep(50);
  }
}

void AppletPage::OnPaint() {
  // Constructed first because it begins the paint and validates the update region; without that,
  // WM_PAINT would keep coming.
  mfc::CPaintDC paint(this);
  BeforePaint();
  Compose();
  const ce::HDC screen = paint.GetSafeHdc();
  if (!geometry_.large && firstPaint_) {
    SlideIn(screen);
  } else {
    ce::BitBlt(screen, 0, 0, geometry_.width, geometry_.height, pageDC_, 0, 0, ce::SRCCOPY);
  }
  firstPaint_ = false;
}

ce::HBRUSH AppletPage::OnCtlColor(mfc::CDC*, mfc::CWnd*, ce::UINT) {
  // A null brush keeps controls from filling their area, so the page behind them stays visible. A
  // stock object needs no deletion.
  return ce::HBRUSH{ce::GetStockObject(ce::NULL_BRUSH)};
}

void AppletPage::ShowButton(const ce::RECT& r, bool pressed, const std::function<void(ce::HDC)>& drawPressed) {
  if (!pressed) {
    CopyToWindow(r);
    return;
  }
  const ce::HDC screen = ce::GetDC(m_hWnd);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The composed page already contains the button at rest, which would show through the
  // transparent parts of the pressed picture, so the bare background is laid down first when there
  // is one.
  if (background_) {
    CopyBitmap(screen, background_, r.left, r.top, w, h, r.left, r.top);
  } else {
    ce::BitBlt(screen, r.left, r.top, w, h, pageDC_, r.left, r.top, ce::SRCCOPY);
  }
  drawPressed(screen);
  ce::ReleaseDC(m_hWnd, screen);
}

void AppletPage::DrawExit(bool pressed) {
  const ce::RECT& r = geometry_.exitImage;
  ShowButton(r, pressed, [&](ce::HDC window) {
    BlendBitmap(window, exitDown_, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, 255);
  });
}

void AppletPage::LeaveByExit() {
  // With 0 seconds the failure notice waits for its OK, unlike the timed one for WM_AP_CLOSE_APP.
  if (leave_.backupOnExit) BackUpSettings(0);
  OnPageEnding();
  EndPage();
}

void AppletPage::PressExitButton(ce::POINT p) {
  if (Contains(geometry_.exitHit, p)) {
    PlayClick();
    exitPressed_ = true;
    DrawExit(true);
  } else {
    exitPressed_ = false;
  }
}

void AppletPage::OnLButtonDown(ce::UINT flags, mfc::CPoint point) {
  const ce::POINT p{point.x, point.y};
  PressExitButton(p);
  // The hook also gets presses that hit the exit button.
  OnPagePress(p);
  CDialog::OnLButtonDown(flags, point);
}

void AppletPage::OnMouseMove(ce::UINT flags, mfc::CPoint point) {
  const ce::POINT p{point.x, point.y};
  // Sliding off the button puts its resting look back once; clearing the flag stops later moves
  // from redrawing it, and sliding back does not press it again.
  if (exitPressed_ && !Contains(geometry_.exitHit, p)) {
    DrawExit(false);
    exitPressed_ = false;
  }
  OnPageMove(p);
  CDialog::OnMouseMove(flags, point);
}

void AppletPage::OnLButtonUp(ce::UINT flags, mfc::CPoint point) {
  const ce::POINT p{point.x, point.y};
  if (Contains(geometry_.exitHit, p)) {
    LeaveByExit();
    // The page has just been ended, so neither the hook nor the base class sees this release.
    return;
  }
  OnPageRelease(p);
  CDialog::OnLButtonUp(flags, point);
}

}  // namespace applets
