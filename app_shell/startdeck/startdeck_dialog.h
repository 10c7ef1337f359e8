// The launcher's main window: pages, drawing, pen input, favourites, status strip, notices
// and the first-boot calibration.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "app_shell/pngkit/png_list.h"
#include "app_shell/startdeck/launch_button.h"
#include "app_shell/startdeck/launcher_layout.h"
#include "mfc/cwnd.h"

namespace startdeck {

inline constexpr ce::UINT kIddStartdeck = 102;
inline constexpr ce::UINT kIdbBackgroundLarge = 6300;
inline constexpr ce::UINT kIdbBackgroundSmall = 6313;

enum TimerId : ce::UINT_PTR {
  kTimerAlert = 4,
  // Started by OnLButtonUp after a tap, while inputLocked_ is still set.
  kTimerTapLock = 5,
  kTimerClock = 7,
  kTimerUsbSleep = 8,
  kTimerStatus = 9,
  kTimerFirstBoot = 10,
  kTimerCalibrated = 11,
};

inline constexpr char16_t kFavouritesKey[] = u"Software\\StartdeckFavBtn";

// Most Draw methods only change the back buffer, and a Flush method must follow before the user
// sees the result. DrawPressedButton, ReturnSlide and SlideToPage also draw straight on the
// window.
class CStartdeckDlg : public mfc::CDialog {
 public:
  CStartdeckDlg();
  ~CStartdeckDlg() override;
  ce::BOOL OnInitDialog() override;

 protected:
  void OnPaint() override;
  ce::HBRUSH OnCtlColor(mfc::CDC*, mfc::CWnd*, ce::UINT) override;
  void OnTimer(ce::UINT_PTR id) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnMouseMove(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;

 private:
  // Pages and button tables.
  void LoadPictures();
  void BuildPages();
  void PlaceButton(LaunchButton& b, int x, int y) { PlaceButton(b, x, y, geometry_.halfWidth, geometry_.halfHeight); }
  // Takes the half sizes separately so that the page zoom and the flight to the favourites tab can
  // show a button smaller than its resting size.
  void PlaceButton(LaunchButton& b, int x, int y, int halfWidth, int halfHeight);
  // The span refers to the member arrays themselves, so writing through it changes the launcher's
  // state.
  std::span<LaunchButton> PageButtons(int page);
  // Gives -1 for a type outside 0..17, so 18 yields -1 and does not read past the table.
  int TypeImageIndex(int type) const {
    return type >= 0 && type < kTypeCount ? typeImage_[static_cast<size_t>(type)] : -1;
  }
  mfc::CString Caption(int type);

  // Drawing.
  void CreateBackBuffer();
  void EraseToBackground(int x, int y, int width, int height);
  void FlushRect(int x, int y, int width, int height);
  void FlushScreen() { FlushRect(0, 0, geometry_.screenWidth, geometry_.screenHeight); }
  void SaveSnapshot();
  void RestoreFromSnapshot(int x, int y, int width, int height);
  void DrawButton(const LaunchButton& b);
  void DrawButtonAlpha(const LaunchButton& b, uint8_t alpha);
  void DrawPressedButton(const LaunchButton& b);
  void DrawStar(mfc::CDC* dc, const LaunchButton& b);
  void DrawCaption(const LaunchButton& b);
  void EraseCaption(const LaunchButton& b);
  void DrawTabColumn(int selectedTab);
  void FlushTabColumn();
  void SlideToPage();
  void ReturnSlide(mfc::CDC& window);

  // Input, favourites and launches.
  void PlayClick();
  void OnDeferredTap(int type);
  void PostLaunchRequest(ce::WPARAM code);
  void ReadVolumeLevel();
  void OnHeartbeat(ce::WPARAM id);
  void LoadFavourites();
  void SaveFavourites();
  void AddFavourite(const LaunchButton& b);
  void RemoveFavourite(int slot);
  void ApplyFavouriteDefaults();
  void DrawDragged(LaunchButton& b, int oldX, int oldY, uint8_t alpha);
  void DrawDraggedWithCross(LaunchButton& b, int oldX, int oldY, uint8_t alpha);
  void DrawDraggedWithStar(LaunchButton& b, int oldX, int oldY, uint8_t alpha);
  void ReturnButtonHome(LaunchButton& b);
  void FlyToFavouritesTab(LaunchButton& b);
  void SetFavouriteMarks(int type, uint8_t value);
  void ClearAllFavouriteMarks();
  void RedrawFavouritesPage();
  void FlushSquareAround(int x, int y);

  // Status strip, notices, timers.
  void DrawClock();
  void OnBatteryIcon(ce::WPARAM code);
  void DrawBluetoothStatus();
  void DrawFmIcon(bool force);
  void OnShellNotice(ce::WPARAM code);
  void ShowBusyCursor(ce::WPARAM show);
  void OnLanguageChanged(ce::WPARAM language);
  void OnPowerOff();
  void FirstBootCheck();
  void FillScreenBlack();
  void ShowAlert(const char16_t* name);

  ModelFlags flags_{};
  Geometry geometry_{};
  mfc::CString folder_;

  // Drawing resources.
  mfc::CDC backDC_;  // the back buffer stays selected
  // Shared by EraseToBackground, SaveSnapshot and RestoreFromSnapshot. Each puts the previous
  // object back before it returns, because a bitmap can be selected into only one device context
  // at a time.
  mfc::CDC workDC_;  // background or snapshot, selected while used
  mfc::CBitmap background_, backBuffer_, snapshot_;
  // What backDC_ held before the back buffer; GDI needs the buffer deselected before it can be
  // deleted.
  ce::HGDIOBJ backPrevious_{};
  mfc::CFont captionFont_, clockFont_;
  CPngList images_;
  std::array<int, kTypeCount> typeImage_{};
  std::array<int, 4> tabImage_{};
  int batteryImage_ = -1, starImage_ = -1, crossImage_ = -1, bluetoothImage_ = -1, fmImage_ = -1;

  // Buttons.
  std::array<LaunchButton, 4> tabs_{};
  std::array<LaunchButton, 6> system_{};
  std::array<LaunchButton, 6> entertainment_{};
  // Slots 0 to favouriteCount_ - 1 are in use, and slot 0 is the navigation entry, which
  // RemoveFavourite refuses to remove.
  std::array<LaunchButton, 6> favourites_{};
  std::array<LaunchButton, 5> communication_{};
  int page_ = kPageFavourites;
  int favouriteCount_ = 0;

  // Pen state.
  ce::POINT penDown_{};
  // The moved sums are signed, so they give the net distance from the pen-down point and not the
  // length of the path.
  int lastX_ = 0, lastY_ = 0, lastDx_ = 0, lastDy_ = 0, movedX_ = 0, movedY_ = 0;
  // The tab that pen-up will switch to; -1 once the pen has left the tab column.
  int tabUnderPen_ = -1;
  // Centre at which the dragged picture was last drawn, and so the square the next frame must
  // restore.
  ce::POINT dragPrevious_{};
  // Set once a button has been drawn away from its place; from then on pen moves no longer select
  // tabs.
  uint8_t moved_ = 0;
  // Set while a button is held. A drag clears it at pen-up, a tap leaves it set so that further
  // presses are ignored.
  uint8_t inputLocked_ = 0;
  // 0 after pen-down, 1 once the pen has gone beyond the drag threshold, 3 after pen-up.
  int dragState_ = 3;

  // Status.
  int lastBattery_ = -1;
  int lastFmState_ = -1;
  // launchSlide_ and volumeFlag_ are requests left by a launch for a later OnPaint, which clears
  // them when it carries them out.
  uint8_t launchSlide_ = 0, usbConnected_ = 0, gpsStarting_ = 1, volumeFlag_ = 0, volumeLevel_ = 0;
  ce::HWND bluetoothMenu_{};
  ce::HANDLE mouseMoveEvent_{}, upMouseEvent_{};
};

}  // namespace startdeck
