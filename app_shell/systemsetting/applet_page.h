// AppletPage: the full-screen page every settings applet shows, drawn from PNG pictures: a
// caption, the exit button in the top-left corner and the applet's own controls. Applets
// specialise it through the hooks below; the page keeps its pictures and the composed page.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app_shell/systemsetting/page_drawing.h"
#include "app_shell/systemsetting/page_geometry.h"
#include "mfc/cwnd.h"

namespace applets {

inline constexpr ce::UINT kIddPage = 102;
inline constexpr ce::UINT kIddKeyPad = 103;
inline constexpr ce::UINT kIdiApplication = 128;   // the program's icon
inline constexpr ce::DWORD kClickFlags = 0x22011;  // file name, asynchronous, no stop, no wait

// What leaving saves: the exit button and WM_AP_CLOSE_APP each call LumBackupRegistry or not.
struct LeavePolicy {
  bool backupOnExit = true;
  bool backupOnClose = false;
};

class AppletPage : public mfc::CDialog {
 public:
  AppletPage(const char16_t* captionName, LeavePolicy leave, ce::UINT templateId = kIddPage);
  ~AppletPage() override;
  ce::BOOL OnInitDialog() override;

  const PageGeometry& Geometry() const { return geometry_; }

 protected:
  // ---- Applet hooks ---------------------------------------------------------------------
  // The applet's pictures (through Picture) and its state, at initialisation.
  virtual void InitApplet() {}
  // Draws the applet's content into the composed page, before the caption.
  virtual void DrawContent(ce::HDC page) { (void)page; }
  // Before each full paint.
  virtual void BeforePaint() {}
  // Pen input after the exit button had its turn.
  virtual void OnPagePress(ce::POINT) {}
  virtual void OnPageMove(ce::POINT) {}
  virtual void OnPageRelease(ce::POINT) {}
  // Before the page ends (exit button or WM_AP_CLOSE_APP).
  virtual void OnPageEnding() {}

  // ---- Services for the applets -----------------------------------------------------------
  // "ZOVORad\<layout>\" + name from the program folder; with `variant` the "_ZQ8" form in
  // that skin. The page owns the bitmap; null when it cannot be decoded.
  ce::HBITMAP Picture(const std::u16string& name, bool variant = false);
  void SetBackground(ce::HBITMAP background) { background_ = background; }
  ce::HBITMAP Background() const { return background_; }
  // The program folder with its closing backslash.
  const std::u16string& Folder() const { return folder_; }
  void PlayClick();
  void PlayFile(const std::u16string& file, ce::DWORD flags);
  // The page composed afresh (background, content, caption) and copied to the window.
  void ShowPage();
  void Compose();
  ce::HDC PageDC() const { return pageDC_; }
  // Copies a rectangle of the composed page to the window.
  void CopyToWindow(const ce::RECT& r);
  // A button in r on the window: at rest the composed page as it is; pressed, the background
  // with `drawPressed` over it (a picture whose transparent parts show the background).
  void ShowButton(const ce::RECT& r, bool pressed, const std::function<void(ce::HDC window)>& drawPressed);
  void DrawCaption(ce::HDC dc);
  // Fetches the caption again (the language may have changed).
  void ReloadCaption();
  // A text by name in the shell language.
  std::u16string Text(const char16_t* name);
  // Writes the settings backup; a failed write (no room) is told in a box with OK, which ends
  // by itself after noticeSeconds when they are above 0. False when it failed.
  bool BackUpSettings(int noticeSeconds);
  // Seconds the box stays when the shell closes the page.
  static constexpr int kCloseNoticeSeconds = 5;
  // Leaves by the exit button: the applet's save step, then the end of the page.
  void LeaveByExit();
  void EndPage() { EndDialog(0); }
  // Restores the background under r in the composed page.
  void EraseToBackground(const ce::RECT& r);

  // The exit button's images straight on the window.
  void DrawExit(bool pressed);
  // The exit button's part of a touch-down: click, flag and pressed image inside its area.
  void PressExitButton(ce::POINT p);
  bool exitPressed_ = false;

  void OnPaint() override;
  ce::HBRUSH OnCtlColor(mfc::CDC*, mfc::CWnd*, ce::UINT) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;
  static ce::POINT PointOf(ce::LPARAM l) {
    return {static_cast<int32_t>(l & 0xFFFF), static_cast<int32_t>((l >> 16) & 0xFFFF)};
  }

 private:
  void SlideIn(ce::HDC screen);

  const char16_t* captionName_;
  LeavePolicy leave_;
  ce::HICON icon_;  // the program's icon, its big and small window icon
  PageGeometry geometry_{};
  std::u16string folder_;
  std::u16string caption_;
  std::vector<ce::HBITMAP> owned_;
  ce::HBITMAP background_{}, exitNormal_{}, exitDown_{};
  ce::HDC pageDC_{};
  ce::HBITMAP pageBitmap_{};
  ce::HGDIOBJ pagePrevious_{};
  bool firstPaint_ = true;
};

}  // namespace applets
