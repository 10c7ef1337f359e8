// Pen input: tabs and buttons, the tap-or-drag decision, page switches, drag-and-drop of
// favourites and the launch requests that taps become.
#include <cstdlib>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/lumapi_process.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/startdeck/startdeck_dialog.h"
#include "ce/audio.h"
#include "ce/kernel.h"
#include "ce/registry.h"

namespace startdeck {
namespace {

// Net distance on either axis; exactly 25 still counts as a tap, 26 starts a drag.
constexpr int kDragThreshold = 25;
constexpr ce::DWORD kTapLockMs = 3000;
constexpr uint8_t kDragAlpha = 150;
constexpr ce::RECT kCrossSrc{0, 0, 19, 19};
constexpr ce::RECT kStarSrc{0, 0, 26, 25};

// Right and bottom edges are excluded, so touching rectangles never both claim a point, and the
// empty rectangle of a hidden tab contains none.
bool Contains(const ce::RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

int StepToward(int from, int to) { return from < to ? from + 1 : from > to ? from - 1 : from; }

}  // namespace

void CStartdeckDlg::PlayClick() {
  const std::u16string sound = folder_.str() + u"click_08.wav";
  // Plays in the background, and a click that finds another sound playing is dropped instead of
  // cutting it off.
  ce::PlaySound(sound.c_str(), ce::HMODULE{}, ce::SND_ASYNC | ce::SND_FILENAME | ce::SND_NOSTOP | ce::SND_NOWAIT);
}

void CStartdeckDlg::FlushSquareAround(int x, int y) {
  FlushRect(x - geometry_.halfWidth, y - geometry_.halfHeight, geometry_.buttonWidth, geometry_.buttonHeight);
}

void CStartdeckDlg::OnLButtonDown(ce::UINT, mfc::CPoint point) {
  penDown_ = point;
  lastX_ = point.x;
  lastY_ = point.y;
  dragState_ = 0;
  movedX_ = movedY_ = 0;
  moved_ = 0;
  for (int i = 0; i < 4; ++i) {
    if (Contains(tabs_[static_cast<size_t>(i)].rect, point.x, point.y) && !inputLocked_) {
      // Only highlights the tab; the page changes at pen-up, from tabUnderPen_.
      DrawTabColumn(i);
      FlushTabColumn();
      PlayClick();
    }
  }
  for (LaunchButton& b : PageButtons(page_)) {
    if (Contains(b.rect, point.x, point.y) && !inputLocked_) {
      DrawPressedButton(b);
      b.pressed = 1;
      // The first drag frame then erases the button at its resting place.
      dragPrevious_ = {b.centreX, b.centreY};
      PlayClick();
      // Takes effect within this loop too, so one press can take only one button. It also keeps
      // the tabs from reacting while the button is held.
      inputLocked_ = 1;
    }
  }
  Default();
}

void CStartdeckDlg::OnMouseMove(ce::UINT, mfc::CPoint point) {
  const int x = point.x, y = point.y;
  const int L = geometry_.tabColumn.left, R = geometry_.tabRightLimit;
  lastDy_ = y - lastY_;
  lastDx_ = x - lastX_;
  lastX_ = x;
  lastY_ = y;
  movedX_ += lastDx_;
  movedY_ += lastDy_;
  // Not taken back when the pen returns: a move 30 pixels out and back again still ends as a drag.
  if (std::abs(movedX_) > kDragThreshold || std::abs(movedY_) > kDragThreshold) dragState_ = 1;
  // Lets the pen slide along the tabs with the highlight following. Leaving the column marks the
  // current page's tab again and cancels the switch.
  if (!moved_) {
    for (int i = 0; i < 4; ++i) {
      if (Contains(tabs_[static_cast<size_t>(i)].rect, x, y) && !inputLocked_) {
        DrawTabColumn(i);
        FlushTabColumn();
        tabUnderPen_ = i;
      }
    }
    if (x < L || x > R) {
      DrawTabColumn(page_);
      FlushTabColumn();
      tabUnderPen_ = -1;
    }
  }
  if (dragState_ == 1) {
    std::span<LaunchButton> buttons = PageButtons(page_);
    for (size_t slot = 0; slot < buttons.size(); ++slot) {
      LaunchButton& b = buttons[slot];
      if (!b.pressed) continue;
      // A button that is already a favourite cannot be dragged from its own page. When the pen
      // leaves it, copying the back buffer over it removes the pressed picture.
      if (page_ != kPageFavourites && b.favourite) {
        if (!Contains(b.rect, x, y))
          FlushRect(b.rect.left, b.rect.top, b.rect.right - b.rect.left, b.rect.bottom - b.rect.top);
        continue;
      }
      PlaceButton(b, x, y);
      if (page_ == kPageFavourites) {
        // The cross announces that letting go here removes the favourite. Slot 0 never gets it,
        // because navigation cannot be removed.
        if (x >= L && slot != 0) {
          DrawDraggedWithCross(b, dragPrevious_.x, dragPrevious_.y, kDragAlpha);
        } else {
          DrawDragged(b, dragPrevious_.x, dragPrevious_.y, kDragAlpha);
        }
      } else if (x >= L) {
        DrawDraggedWithStar(b, dragPrevious_.x, dragPrevious_.y, kDragAlpha);
      } else {
        DrawDragged(b, dragPrevious_.x, dragPrevious_.y, kDragAlpha);
      }
      // Two squares have to be copied: the old one, now restored, and the new one with the button.
      FlushSquareAround(dragPrevious_.x, dragPrevious_.y);
      FlushSquareAround(x, y);
      dragPrevious_ = {x, y};
      moved_ = 1;
    }
  }
  Default();
}

// Handles the page switch first and then the pressed button, which is either a tap, posted as a
// message, or a drop, decided by page and position. The state is reset at the end for the next
// press.
void CStartdeckDlg::OnLButtonUp(ce::UINT, mfc::CPoint point) {
  const int x = point.x, L = geometry_.tabColumn.left;
  if (!moved_) {
    for (int i = 0; i < 4; ++i) {
      if (tabUnderPen_ != i) continue;
      DrawTabColumn(i);
      FlushTabColumn();
      page_ = i;
      if (i == kPageCommunication || i == kPageSystem) SaveSnapshot();
      SlideToPage();
      SaveSnapshot();
      ce::MSG pending;
      // Discards pen messages that queued up during the slide, which would otherwise act on the
      // new page at positions meant for the old one.
      while (ce::PeekMessage(&pending, m_hWnd, ce::WM_MOUSEMOVE, ce::WM_LBUTTONUP, ce::PM_REMOVE)) {}
      inputLocked_ = 0;
    }
  }
  std::span<LaunchButton> buttons = PageButtons(page_);
  for (size_t slot = 0; slot < buttons.size(); ++slot) {
    LaunchButton& b = buttons[slot];
    if (!b.pressed) continue;
    b.pressed = 0;
    if (dragState_ != 1) {
      // Posted so that this handler finishes before the launch begins. The continue skips the
      // unlock below, so a second tap in the meantime does not launch again.
      PostMessage(shell::WM_AP_DEFERRED_TAP, static_cast<ce::WPARAM>(b.type), 0);
      SetTimer(kTimerTapLock, kTapLockMs);
      continue;
    }
    inputLocked_ = 0;
    if (page_ == kPageFavourites) {
      if (slot != 0 && x > L) {
        // The confirm text comes from a data file: its one "%s" is replaced, never formatted.
        mfc::CString text = Lum_Strings().GetString(u"SHELL_ALERT_REM_FAV_BTN", -1);
        const int at = text.Find(u"%s");
        if (at >= 0) {
          text.Delete(at, 2);
          text.Insert(at, b.caption.str());
        }
        // Any other answer falls through to ReturnButtonHome. After a removal the loop must stop,
        // since b now refers to a different favourite.
        if (LumUiShowConfirmDlg(text, 0, 0) == 6) {
          RemoveFavourite(static_cast<int>(slot));
          RedrawFavouritesPage();
          break;  // the records moved
        }
      }
      ReturnButtonHome(b);
    } else if (x > L) {
      if (favouriteCount_ < kMaxFavourites && !b.favourite) {
        AddFavourite(b);
        // Must follow AddFavourite, which clears all marks when it starts a new list, and precede
        // the flight, whose last frame draws the star.
        b.favourite = 1;
        FlyToFavouritesTab(b);
      } else if (!b.favourite) {
        LumUiShowConfirmCheckDlg(Lum_Strings().GetString(u"SHELL_ALERT_FAV_FULL", -1));
        ReturnButtonHome(b);
      }
    } else {
      ReturnButtonHome(b);
    }
  }
  // Skipped after a tap, which leaves the lock set, so the pressed picture stays on the window
  // while the program starts.
  if (!inputLocked_) FlushScreen();
  SaveSnapshot();
  moved_ = 0;
  dragState_ = 3;
  Default();
}

// Erases from the top edge, which takes the status icons along, so these are drawn again as well.
// Nothing reaches the window here; OnLButtonUp flushes the screen afterwards.
void CStartdeckDlg::RedrawFavouritesPage() {
  const int L = geometry_.tabColumn.left;
  EraseToBackground(0, 0, L, geometry_.screenHeight);
  for (int i = 0; i < favouriteCount_; ++i) {
    LaunchButton& slot = favourites_[static_cast<size_t>(i)];
    PlaceButton(slot, slot.homeX, slot.homeY);
    DrawButton(slot);
    DrawCaption(slot);
  }
  DrawTabColumn(page_);
  OnBatteryIcon(static_cast<ce::WPARAM>(lastBattery_));
  DrawBluetoothStatus();
  DrawFmIcon(true);
  SaveSnapshot();
}

// Expects b already placed at its new position. The old square is restored first because the two
// usually overlap, and the other order would cut into the new picture.
void CStartdeckDlg::DrawDragged(LaunchButton& b, int oldX, int oldY, uint8_t alpha) {
  RestoreFromSnapshot(oldX - geometry_.halfWidth, oldY - geometry_.halfHeight, geometry_.buttonWidth,
                      geometry_.buttonHeight);
  DrawButtonAlpha(b, alpha);
}

void CStartdeckDlg::DrawDraggedWithCross(LaunchButton& b, int oldX, int oldY, uint8_t alpha) {
  DrawDragged(b, oldX, oldY, alpha);
  const ce::RECT cross{b.rect.left + 24, b.rect.top + 24, b.rect.left + 43, b.rect.top + 43};
  images_.Draw(&backDC_, crossImage_, true, 255, &cross, &kCrossSrc);
}

void CStartdeckDlg::DrawDraggedWithStar(LaunchButton& b, int oldX, int oldY, uint8_t alpha) {
  DrawDragged(b, oldX, oldY, alpha);
  const ce::RECT star{b.rect.right - 42, b.rect.top + 20, b.rect.right - 16, b.rect.top + 45};
  images_.Draw(&backDC_, starImage_, true, 255, &star, &kStarSrc);
}

// Moves one pixel per axis and step and draws every 15 steps. From (100,100) to a home at (60,70),
// y arrives after 30 steps and x after 40; frames appear at 15, 30 and, through the call behind
// the loop, 40. A button already at home is not drawn.
void CStartdeckDlg::ReturnButtonHome(LaunchButton& b) {
  int steps = 0;
  auto draw = [&] {
    DrawDragged(b, dragPrevious_.x, dragPrevious_.y, kDragAlpha);
    dragPrevious_ = {b.centreX, b.centreY};
    FlushScreen();
    ce::Sleep(0);
  };
  while (b.centreX != b.homeX || b.centreY != b.homeY) {
    PlaceButton(b, StepToward(b.centreX, b.homeX), StepToward(b.centreY, b.homeY));
    if (++steps % 15 == 0) draw();
  }
  if (steps % 15 != 0) draw();
}

// Flies like ReturnButtonHome but opaque, then shrinks at the target and reappears at home with
// its star.
void CStartdeckDlg::FlyToFavouritesTab(LaunchButton& b) {
  const ce::POINT target = geometry_.flyTarget;
  int steps = 0;
  auto draw = [&] {
    DrawDragged(b, dragPrevious_.x, dragPrevious_.y, 255);
    dragPrevious_ = {b.centreX, b.centreY};
    FlushScreen();
  };
  while (b.centreX != target.x || b.centreY != target.y) {
    PlaceButton(b, StepToward(b.centreX, target.x), StepToward(b.centreY, target.y));
    if (++steps % 15 == 0) draw();
  }
  if (steps % 15 != 0) draw();
  // With a half width of 60 the button shrinks from 55 to 15 in nine frames. DrawDragged restores
  // a square of full button size each time, so the larger frame before is wiped completely.
  for (int d = 5; d <= 45; d += 5) {
    PlaceButton(b, b.centreX, b.centreY, geometry_.halfWidth - d, geometry_.halfHeight - d);
    DrawDragged(b, dragPrevious_.x, dragPrevious_.y, 255);
    FlushScreen();
  }
  PlaceButton(b, b.homeX, b.homeY);
  DrawTabColumn(page_);
  FlushTabColumn();
  DrawButton(b);
  FlushRect(b.rect.left, b.rect.top, b.rect.right - b.rect.left, b.rect.bottom - b.rect.top);
}

void CStartdeckDlg::OnDeferredTap(int type) {
  if (type < 0 || type >= kTypeCount) return;
  const ce::WPARAM code = LaunchCode(type);
  if (type == 11) {
    // Read before the request goes out, so the level is the one in force before the launched
    // program runs. OnPaint applies it later.
    ReadVolumeLevel();
    PostLaunchRequest(code);
    volumeFlag_ = 1;
    return;
  }
  PostLaunchRequest(code);
  if (type >= 13) {
    // Holds up the launcher's window for a second to give the phone window time to appear. Once
    // found, its handle is kept for later taps.
    ce::Sleep(1000);
    if (!bluetoothMenu_) bluetoothMenu_ = ce::FindWindow(nullptr, shell::kTitlePhone);
    if (bluetoothMenu_) ce::SetForegroundWindow(bluetoothMenu_);
  }
}

void CStartdeckDlg::PostLaunchRequest(ce::WPARAM code) {
  if (const ce::HWND warden = ce::FindWindow(nullptr, shell::kTitleWarden)) {
    ce::PostMessage(warden, shell::WM_AP_LAUNCH_APP, code, 0);
  }
  // Set even when Warden's window was not found.
  launchSlide_ = 1;
}

void CStartdeckDlg::ReadVolumeLevel() {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Volume", 0, 0, &key) != ce::ERROR_SUCCESS) return;
  ce::BYTE bytes[4] = {};
  ce::DWORD size = sizeof bytes, type = 0;
  if (ce::RegQueryValueEx(key, u"Volume", nullptr, &type, bytes, &size) == ce::ERROR_SUCCESS && size == sizeof bytes) {
    // Keeps the low 16 bits and scales them to 0..10: 65535 gives 10, 32768 gives 5. If the value
    // cannot be read, the previous level stays.
    const uint32_t low = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
    volumeLevel_ = static_cast<uint8_t>(low / 6553);
  }
  ce::RegCloseKey(key);
}

void CStartdeckDlg::OnHeartbeat(ce::WPARAM id) {
  // Answers only its own id; a heartbeat meant for another program gets no reply.
  if (id != shell::kHeartbeatStartdeck) return;
  if (const ce::HWND warden = ce::FindWindow(nullptr, shell::kTitleWarden)) {
    ce::PostMessage(warden, shell::WM_AP_HEARTBEAT_ACK, shell::kHeartbeatStartdeck, 0);
  }
}

}  // namespace startdeck
