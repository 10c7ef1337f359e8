// The launcher's drawing model: everything is composed in a back buffer whose rectangles are
// copied to the window; the background is the source of every erase and the snapshot of the
// last complete page the source that moving pictures are restored from.
#include <algorithm>

#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/startdeck/startdeck_dialog.h"
#include "ce/kernel.h"

namespace startdeck {
namespace {

constexpr ce::RECT kStarSrc{0, 0, 26, 25};
constexpr ce::UINT kCaptionFormat = ce::DT_CENTER | ce::DT_VCENTER;
// The caption's row at the foot of its cell: the caption font's letters with their descenders.
constexpr int kCaptionHeight = 17;

}  // namespace

// Needs geometry_ and both memory contexts ready. The bitmaps are made compatible with the
// window's context, because a fresh memory context would give monochrome ones.
void CStartdeckDlg::CreateBackBuffer() {
  const int w = geometry_.screenWidth, h = geometry_.screenHeight;
  mfc::CClientDC client(this);
  backBuffer_.CreateCompatibleBitmap(&client, w, h);
  snapshot_.CreateCompatibleBitmap(&client, w, h);
  backPrevious_ = backDC_.SelectObject(&backBuffer_);
  backDC_.FillSolidRect(0, 0, w, h, ce::RGB(0, 0, 0));
  EraseToBackground(0, 0, w, h);
}

// Source and target use the same coordinates, so erasing any rectangle brings back exactly the
// piece of background that belongs there. Without a background bitmap the area turns black.
void CStartdeckDlg::EraseToBackground(int x, int y, int width, int height) {
  if (!background_.GetSafeHandle()) {
    backDC_.FillSolidRect(x, y, width, height, ce::RGB(0, 0, 0));
    return;
  }
  const ce::HGDIOBJ previous = workDC_.SelectObject(&background_);
  backDC_.BitBlt(x, y, width, height, &workDC_, x, y, ce::SRCCOPY);
  workDC_.SelectObject(previous);
}

void CStartdeckDlg::FlushRect(int x, int y, int width, int height) {
  mfc::CClientDC client(this);
  client.BitBlt(x, y, width, height, &backDC_, x, y, ce::SRCCOPY);
}

void CStartdeckDlg::SaveSnapshot() {
  const ce::HGDIOBJ previous = workDC_.SelectObject(&snapshot_);
  workDC_.BitBlt(0, 0, geometry_.screenWidth, geometry_.screenHeight, &backDC_, 0, 0, ce::SRCCOPY);
  workDC_.SelectObject(previous);
}

// Unlike EraseToBackground this also brings back the buttons and captions that stood in the
// rectangle when the snapshot was taken.
void CStartdeckDlg::RestoreFromSnapshot(int x, int y, int width, int height) {
  const ce::HGDIOBJ previous = workDC_.SelectObject(&snapshot_);
  backDC_.BitBlt(x, y, width, height, &workDC_, x, y, ce::SRCCOPY);
  workDC_.SelectObject(previous);
}

void CStartdeckDlg::DrawStar(mfc::CDC* dc, const LaunchButton& b) {
  // The target is 26 by 25 pixels, the same size as kStarSrc, so the star is not scaled. It hangs
  // on the right edge and the top of the button's current rectangle and moves along with it.
  const ce::RECT star{b.rect.right - 42, b.rect.top + 20, b.rect.right - 16, b.rect.top + 45};
  images_.Draw(dc, starImage_, true, 255, &star, &kStarSrc);
}

void CStartdeckDlg::DrawButton(const LaunchButton& b) {
  images_.Draw(&backDC_, b.image, true, 255, &b.rect, &b.normalSrc);
  // SetFavouriteMarks marks buttons on the system, entertainment and communication pages, so the
  // star tells there which ones are already favourites.
  if (b.favourite) DrawStar(&backDC_, b);
}

void CStartdeckDlg::DrawButtonAlpha(const LaunchButton& b, uint8_t alpha) {
  images_.Draw(&backDC_, b.image, true, alpha, &b.rect, &b.normalSrc);
}

// Drawn on the window alone: the back buffer keeps the unpressed picture, and flushing the
// button's rectangle is enough to undo the press.
void CStartdeckDlg::DrawPressedButton(const LaunchButton& b) {
  mfc::CClientDC client(this);
  images_.Draw(&client, b.image, true, 255, &b.rect, &b.pressedSrc);
  if (b.favourite) DrawStar(&client, b);
}

void CStartdeckDlg::DrawCaption(const LaunchButton& b) {
  const ce::HGDIOBJ previous = backDC_.SelectObject(&captionFont_);
  backDC_.SetTextColor(ce::RGB(255, 255, 255));
  backDC_.SetBkMode(ce::TRANSPARENT);
  // Within its share of the row, so that captions of neighbouring buttons never touch.
  const int centre = (b.rect.left + b.rect.right) / 2;
  // For a rectangle 121 wide and the default limit of 51, half is min(51, 60) = 51 and the caption
  // gets 102 pixels. The second term matters only when the button is narrower than that.
  const int half = std::min<int>(geometry_.captionHalfWidth, (b.rect.right - b.rect.left) / 2);
  ce::RECT area{centre - half, b.rect.bottom - kCaptionHeight, centre + half, b.rect.bottom};
  backDC_.DrawText(b.caption, &area, kCaptionFormat);
  backDC_.SelectObject(previous);
}

// Clears the full width of the button, which is at least as wide as the area DrawCaption writes
// in.
void CStartdeckDlg::EraseCaption(const LaunchButton& b) {
  EraseToBackground(b.rect.left, b.rect.bottom - kCaptionHeight, b.rect.right - b.rect.left, kCaptionHeight);
}

// The selected tab is drawn last so that its picture lies on top where tabs overlap. An index
// outside 0..3 draws all four tabs unselected.
void CStartdeckDlg::DrawTabColumn(int selectedTab) {
  EraseToBackground(geometry_.tabColumn.left, 0, geometry_.tabColumnWidth, geometry_.tabColumnHeight);
  const bool blend = flags_.projectDefine != 5;
  for (int i = 0; i < 4; ++i) {
    if (i == selectedTab) continue;
    const LaunchButton& tab = tabs_[static_cast<size_t>(i)];
    images_.Draw(&backDC_, tab.image, blend, 255, &tab.rect, &tab.normalSrc);
  }
  if (selectedTab >= 0 && selectedTab < 4) {
    const LaunchButton& tab = tabs_[static_cast<size_t>(selectedTab)];
    images_.Draw(&backDC_, tab.image, blend, 255, &tab.rect, &tab.pressedSrc);
  }
}

void CStartdeckDlg::FlushTabColumn() {
  FlushRect(geometry_.tabColumn.left, 0, geometry_.tabColumnWidth, geometry_.tabColumnHeight);
}

ce::HBRUSH CStartdeckDlg::OnCtlColor(mfc::CDC*, mfc::CWnd*, ce::UINT) {
  // A hollow brush paints nothing, so the system's background fill does not cover the launcher's
  // picture.
  return ce::HBRUSH{ce::GetStockObject(ce::HOLLOW_BRUSH)};
}

// Pushes the window's old contents to the right while the back buffer follows from the left. With
// w = 320 and steps 40 and 60, the first pass shows buffer columns 280 to 319 and the second adds
// 220 to 279 to their left. The loop ends only when the steps add up to the width, so SlideStep
// has to keep making progress.
void CStartdeckDlg::ReturnSlide(mfc::CDC& window) {
  const int w = geometry_.screenWidth, h = geometry_.screenHeight;
  const ce::DWORD t0 = ce::GetTickCount();
  // Lets some time pass so that the first step is not computed for an interval of zero.
  ce::Sleep(10);
  ce::DWORD previous = t0;
  int total = 0;
  while (total < w) {
    const ce::DWORD now = ce::GetTickCount();
    const int step = SlideStep(static_cast<int>(previous - t0), static_cast<int>(now - t0), w);
    total += step;
    window.BitBlt(step, 0, w - step, h, &window, 0, 0, ce::SRCCOPY);
    window.BitBlt(0, 0, step, h, &backDC_, w - total, 0, ce::SRCCOPY);
    ce::Sleep(30);
    previous = now;
  }
}

void CStartdeckDlg::OnPaint() {
  {
    // The inner block closes the paint context before FlushRect opens a client context on the same
    // window.
    mfc::CPaintDC dc(this);
    if (launchSlide_ && geometry_.screenWidth == 320) {
      ReturnSlide(dc);
      launchSlide_ = 0;
    } else {
      dc.BitBlt(0, 0, geometry_.screenWidth, geometry_.screenHeight, &backDC_, 0, 0, ce::SRCCOPY);
    }
    if (flags_.projectDefine == 141) {
      if (const ce::HWND warden = ce::FindWindow(nullptr, shell::kTitleWarden)) {
        ce::PostMessage(warden, shell::WM_AP_KILL_PROCESS, 0, 0);
      }
    }
  }
  const int top = geometry_.battery.bottom;
  // The paint context is clipped to the invalid region, the client context is not, so this
  // refreshes the whole page area below the status strip.
  FlushRect(0, top, geometry_.tabColumn.left, geometry_.screenHeight - top);
  if (volumeFlag_) {
    // Cleared first, so one tap on type 11 sets the volume once and not on every later paint.
    volumeFlag_ = 0;
    LumSetVolumeRate(volumeLevel_);
  }
}

// Switches pages in four stages: the old page shifts right, the new one slides in from the right
// with small faint buttons, these grow and brighten, and a final frame shows them opaque with
// stars and captions. The caller sets page_ beforehand. All of it runs inside one call, so no pen
// message is handled meanwhile.
void CStartdeckDlg::SlideToPage() {
  const int T = geometry_.battery.bottom, L = geometry_.tabColumn.left, H = geometry_.screenHeight;
  const int A = geometry_.pageAreaWidth;
  const std::vector<int>& B = geometry_.slideSteps;
  const int n = static_cast<int>(B.size());
  mfc::CClientDC client(this);
  EraseToBackground(0, T, L, H);
  // Uses only the steps from index 5 up, largest index first; with five steps or fewer the shift
  // to the right is skipped.
  for (int idx = n - 1; idx >= 5; --idx) {
    const int s = B[static_cast<size_t>(idx)] + 2;
    client.BitBlt(s, T + 6, L - s - 9, H - T - 6, &client, 0, T + 6, ce::SRCCOPY);
    client.BitBlt(0, T + 6, s, H - T - 6, &backDC_, 0, T + 6, ce::SRCCOPY);
  }
  // The page area was just erased, so this snapshot holds bare background there, which the loop
  // below restores under each button. OnLButtonUp replaces it with the finished page afterwards.
  SaveSnapshot();
  EraseToBackground(0, T, L, H - T);
  std::span<LaunchButton> buttons = PageButtons(page_);
  // The remaining slots hold no favourite and must not be drawn.
  if (page_ == kPageFavourites) buttons = buttons.first(static_cast<size_t>(favouriteCount_));
  const int half = geometry_.halfWidth, halfY = geometry_.halfHeight;
  for (LaunchButton& b : buttons) {
    PlaceButton(b, b.homeX, b.homeY, half - half / 2, halfY - halfY / 2);
    RestoreFromSnapshot(b.rect.left, b.rect.top, b.rect.right - b.rect.left, b.rect.bottom - b.rect.top);
    DrawButtonAlpha(b, 50);
  }
  int total = 0;
  for (int idx = n - 1; idx >= 0; --idx) {
    const int s = B[static_cast<size_t>(idx)];
    total += s;
    // The old picture moves left by s and the new page fills the columns that this frees, always
    // from its own left edge. The steps have to add up to the page area's width for the new page
    // to end at column 0.
    client.BitBlt(0, T + 6, A - total, H - T - 6, &client, s, T + 6, ce::SRCCOPY);
    client.BitBlt(A - total, T + 6, total, H - T - 6, &backDC_, 0, T + 6, ce::SRCCOPY);
  }
  // With half = 60, v runs 30, 15, 0, which gives half sizes 30, 45, 60 at alpha 100, 150, 200. A
  // half below 4 would make the decrement zero and the loop endless.
  int v = half / 2;
  int alpha = 50;
  while (v >= 0) {
    alpha += 50;
    EraseToBackground(0, T, L, H);
    for (LaunchButton& b : buttons) {
      PlaceButton(b, b.homeX, b.homeY, half - v, halfY - v);
      DrawButtonAlpha(b, static_cast<uint8_t>(alpha));
    }
    FlushRect(0, T, L, H - T);
    v -= half / 4;
  }
  for (LaunchButton& b : buttons) {
    PlaceButton(b, b.homeX, b.homeY);
    DrawButton(b);
    DrawCaption(b);
  }
  FlushRect(0, T, L, H - T);
}

}  // namespace startdeck
