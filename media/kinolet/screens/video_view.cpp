/*
 * Runs the video child window as a small state machine over three display modes. Taps, double
 * clicks and the countdown timer all end in SetDisplayMode, which moves the window, has the engine
 * fit the picture to it and then reports the new mode to the parent. Painting depends on the
 * engine: with a picture open the renderer is asked to draw again through a posted message,
 * otherwise the background colour is filled in.
 */
#include "media/kinolet/screens/video_view.h"

#include "ce/windows.h"
#include "media/kinolet/engine/engine_codes.h"
#include "media/kinolet/engine/player_engine.h"
#include "mfc/cdc.h"

namespace kinolet {
namespace {

// An all-zero rectangle is empty, so normal_ and full_ use it to mean "not set yet".
bool IsEmpty(const ce::RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

}  // namespace

bool CWndVideoView::Create(mfc::CWnd* parent, const ce::RECT& rect, ce::DWORD style) {
  return CreateEx(0, nullptr, u"VideoWindow", style, rect, parent, 5001) != ce::FALSE;
}

void CWndVideoView::SetBackColor(ce::COLORREF colour, bool redraw) {
  back_ = colour;
  if (redraw && m_hWnd) Invalidate(ce::TRUE);
}

void CWndVideoView::SetFullRect(int32_t x, int32_t y, int32_t width, int32_t height) {
  full_ = ce::RECT{x, y, x + width, y + height};
}

void CWndVideoView::StopAutoFull() {
  if (autoFullRunning_) KillTimer(kAutoFullTimer);
  autoFullRunning_ = false;
}

// normal_ is kept in the parent's client coordinates, which SetWindowPos expects for a child. Once
// it is set the early return also keeps full_ from being converted to screen coordinates a second
// time.
void CWndVideoView::CaptureNormalRect(bool convertFull) {
  if (!parent_) parent_ = ce::GetParent(m_hWnd);
  if (!IsEmpty(normal_)) return;
  ce::RECT rc{};
  GetWindowRect(&rc);
  ce::POINT tl{rc.left, rc.top}, br{rc.right, rc.bottom};
  ce::ScreenToClient(parent_, &tl);
  ce::ScreenToClient(parent_, &br);
  normal_ = ce::RECT{tl.x, tl.y, br.x, br.y};
  if (convertFull && !IsEmpty(full_)) {
    ce::POINT a{full_.left, full_.top}, b{full_.right, full_.bottom};
    ce::ClientToScreen(parent_, &a);
    ce::ClientToScreen(parent_, &b);
    full_ = ce::RECT{a.x, a.y, b.x, b.y};
  }
}

// SendMessage waits, so the parent has handled the change before SetDisplayMode returns.
void CWndVideoView::NotifyParent() {
  const ce::HWND parent = parent_ ? parent_ : ce::GetParent(m_hWnd);
  if (parent) ce::SendMessage(parent, kMsgModeChanged, static_cast<ce::WPARAM>(mode_), 0);
}

// Asking for the current mode leaves a running countdown alone; any other request stops it, even
// one refused below. Mode 0 needs no open media, so the window can go back to its place after a
// close.
void CWndVideoView::SetDisplayMode(int32_t mode) {
  if (mode == mode_) return;
  StopAutoFull();
  if (engine_ == nullptr) return;
  // Nothing open: nothing to show larger.
  if (mode != 0 && engine_->GetState() <= kGraphCreated) return;
  mode_ = mode;
  if (mode == 0) {
    if (!parent_) parent_ = ce::GetParent(m_hWnd);
    ce::SetParent(m_hWnd, parent_);
    SetWindowPos(ce::HWND_BOTTOM, normal_.left, normal_.top, normal_.right - normal_.left, normal_.bottom - normal_.top,
                 0);
    engine_->UpdateVideoWindow();
  } else {
    CaptureNormalRect(true);
    if (mode == 1) {
      SetWindowPos(ce::HWND_TOP, full_.left, full_.top, full_.right - full_.left, full_.bottom - full_.top, 0);
      engine_->UpdateVideoWindow();
      Invalidate(ce::TRUE);
      // The flag follows SetTimer's result, so StopAutoFull kills only a timer that was really
      // started.
      if (speed_ == 1) autoFullRunning_ = SetTimer(kAutoFullTimer, kAutoFullMs) != 0;
    } else {
      ce::RECT rc{};
      ce::GetWindowRect(parent_, &rc);
      SetWindowPos(ce::HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0);
      engine_->UpdateVideoWindow();
      engine_->RenderHook7(0, 0);
      Invalidate(ce::TRUE);
    }
  }
  NotifyParent();
}

void CWndVideoView::RestartAutoFull() {
  if (IsEmpty(full_)) return;
  StopAutoFull();
  if (mode_ == 1 && speed_ == 1) autoFullRunning_ = SetTimer(kAutoFullTimer, kAutoFullMs) != 0;
}

// The first tap only starts the 250 ms timer. A second one in that time cancels it and toggles:
// mode 0 goes to 2, modes 1 and 2 go to 0.
void CWndVideoView::OnTap() {
  if (!tapRunning_) {
    tapRunning_ = SetTimer(kTapTimer, kTapMs) != 0;
    return;
  }
  KillTimer(kTapTimer);
  tapRunning_ = false;
  SetDisplayMode(mode_ != 0 ? 0 : 2);
}

void CWndVideoView::OnDoubleTap() {
  if (tapRunning_) KillTimer(kTapTimer);
  tapRunning_ = false;
  SetDisplayMode(mode_ != 0 ? 0 : 2);
}

// Window timers repeat until killed, so each is stopped before it acts. When the tap timer runs
// out it was a single tap: with a full area set, mode 0 goes to 2, 2 to 1, and 1 to 2 unless
// singleTapReturns_ is set; without one, 0 and 2 alternate.
void CWndVideoView::OnTimer(ce::UINT_PTR id) {
  if (id == kAutoFullTimer) {
    StopAutoFull();
    SetDisplayMode(2);
  } else if (id == kTapTimer) {
    KillTimer(kTapTimer);
    tapRunning_ = false;
    if (IsEmpty(full_)) {
      SetDisplayMode(mode_ == 2 ? 0 : 2);
    } else if (mode_ == 2) {
      SetDisplayMode(1);
    } else {
      SetDisplayMode(mode_ == 1 && singleTapReturns_ ? 0 : 2);
    }
  } else {
    Default();
  }
}

void CWndVideoView::OnLButtonDown(ce::UINT, mfc::CPoint) {
  OnTap();
  Default();
}

void CWndVideoView::OnPaint() {
  // Needed even when nothing is drawn here: constructing it validates the update region, without
  // which WM_PAINT would keep coming.
  mfc::CPaintDC dc(this);
  // While a picture is open the renderer owns the client area: it draws its last picture again,
  // once, after this paint (its redraw invalidates the window, and that paint is left alone).
  if (engine_ != nullptr && engine_->GetState() > kGraphCreated && engine_->HasVideo()) {
    // The redraw handler sets skipPaint_ before the engine call invalidates the window. Swallowing
    // that one paint breaks the loop of paint, redraw and paint again.
    if (skipPaint_) {
      skipPaint_ = false;
    } else if (!redrawPosted_) {
      redrawPosted_ = PostMessage(kMsgRedraw) != ce::FALSE;
    }
    return;
  }
  ce::RECT rc{};
  GetClientRect(&rc);
  dc.FillSolidRect(&rc, back_);
}

// Claiming the erase as done avoids a flash of background, since OnPaint covers the whole client
// area.
ce::BOOL CWndVideoView::OnEraseBkgnd(mfc::CDC*) { return ce::TRUE; }

ce::LRESULT CWndVideoView::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == kMsgGraphEvent) {
    if (engine_ != nullptr) engine_->HandleGraphEvents();
    return 0;
  }
  if (msg == kMsgRedraw) {
    redrawPosted_ = false;
    skipPaint_ = true;
    if (engine_ != nullptr) engine_->UpdateVideoWindow();
    return 0;
  }
  if (msg == ce::WM_LBUTTONDBLCLK) {
    OnDoubleTap();
    return 0;
  }
  return mfc::CWnd::WindowProc(msg, wParam, lParam);
}

}  // namespace kinolet
