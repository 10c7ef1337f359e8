/*
 * Turns taps, swipes, button clicks, timers and shell messages into changes of m_index, on the
 * window's own thread. A navigation step calls BeginStep and then FindDecodedPicture, which has
 * three outcomes: a bitmap for ShowPicture, a failure for SkipFailed, or neither. In the last case
 * the step stays open, with m_displayed 0, until WM_AP_PICTURE_READY arrives from the worker. The
 * worker and busy threads use this object, so Teardown has to end them before EndDialog closes the
 * window.
 */
#include "media/pictarn/viewer/photo_viewer_dlg.h"

#include <cstdlib>

#include "app_shell/lumapilib/boxes/image_button.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/audio.h"
#include "ce/windows.h"
#include "media/pictarn/picture/photo_item.h"
#include "media/pictarn/picture/picture_process.h"

namespace pictarn {

namespace {

// The range runs from WM_MOUSEMOVE to WM_LBUTTONUP and so takes moves, downs and ups. Pen input
// queued before the viewer was ready would otherwise act as a tap on it.
void RemovePenMessages(ce::HWND window) {
  ce::MSG msg;
  while (ce::PeekMessage(&msg, window, ce::WM_MOUSEMOVE, ce::WM_LBUTTONUP, ce::PM_REMOVE)) {}
}

}  // namespace

CPhotoViewerDlg::CPhotoViewerDlg()
    : CDialog(kIddPhotoViewer),
      m_screenWidth(ce::GetSystemMetrics(ce::SM_CXSCREEN)),
      m_screenHeight(ce::GetSystemMetrics(ce::SM_CYSCREEN)),
      m_ids(ViewerBitmapsFor(m_screenWidth, IsModelVariant(m_screenWidth))) {
  // The lock lives as long as the object, whereas the events and threads are made anew in
  // OnInitDialog for each opening.
  ce::InitializeCriticalSection(&m_chainLock);
  const bool small = m_screenWidth == 320;
  m_topBar = ce::RECT{0, 0, m_screenWidth, small ? 32 : 34};
  m_bottomBar = ce::RECT{0, small ? 208 : 238, m_screenWidth, m_screenHeight};
  m_slide = SlideTable(m_screenWidth, &m_slideLength);
  m_bars.LoadBitmap(m_ids.bars);
  CreateButtons();
  onMessage(shell::WM_AP_STORAGE_CARD, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    Teardown();
    m_closedByCard = 1;
    EndDialog(0);
    return 0;
  });
  onMessage(shell::WM_AP_CLOSE_APP, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    m_stop = 1;
    m_closedByRequest = 1;
    m_pictureShown = 1;
    Teardown();
    EndDialog(0);
    return 0;
  });
  onMessage(shell::WM_AP_POWER_LOST, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    m_powerLostRepaint = 1;
    // While a picture is awaited, both threads are held by clearing their run events. The
    // suspended flags tell OnPaint which of them to let go again.
    if (!m_pictureShown) {
      if (m_busy) {
        ce::ResetEvent(m_busyRun);
        m_busySuspended = 1;
      }
      if (m_worker) {
        ce::ResetEvent(m_workerRun);
        m_workerSuspended = 1;
      }
    }
    if (m_slideshow) {
      PlaySoundClick();
      // Stopping goes through the play button's own click path, so the timer, the images and an
      // unfinished step are dealt with there.
      OnSkinControlClick(&m_play);
    }
    return 0;
  });
  onMessage(WM_AP_PICTURE_READY, [this](ce::WPARAM wParam, ce::LPARAM) -> ce::LRESULT {
    // The worker also announces neighbours decoded ahead, and a message may be for an index that
    // has since been left. Just the one for the awaited picture counts.
    if (m_displayed || static_cast<int32_t>(wParam) != m_index) return 0;
    // This call also sets m_failed, so it must come before the test of that flag.
    if (FindDecodedPicture()) {
      ShowPicture();
    } else if (m_failed) {
      SkipFailed();
    }
    return 0;
  });
}

CPhotoViewerDlg::~CPhotoViewerDlg() {
  // After Teardown the chain is already null and this does nothing.
  DeleteDecodeChain(m_current);
  ce::DeleteCriticalSection(&m_chainLock);
}

void CPhotoViewerDlg::CreateButtons() {
  const bool small = m_screenWidth == 320;
  const ViewerBitmaps& b = m_ids;
  m_exit.Create(0, 0, this, this, b.exitNormal, b.exitPressed, b.exitDisabled, 0, 0, 0);
  m_rotate.Create(small ? 160 : 240, 0, this, this, b.rotateNormal, b.rotatePressed, b.rotateDisabled, 0, 0, 0);
  m_previous.Create(0, m_bottomBar.top, this, this, b.previousNormal, b.previousPressed, b.previousDisabled, 0, 0, 0);
  // The strip needs its images before CreateFromStrip, which fails without a normal image. Play
  // uses a strip so that SetPlayButtonImages can exchange them later.
  m_playStrip.AddBitmap(b.playStopped);
  m_playStrip.AddBitmap(b.playStoppedPressed);
  m_play.CreateFromStrip(small ? 127 : 193, m_bottomBar.top, this, this, &m_playStrip, 0, 1, 0, 0, 0, 0);
  m_next.Create(small ? 207 : 288, m_bottomBar.top, this, this, b.nextNormal, b.nextPressed, b.nextDisabled, 0, 0, 0);
  // These stay disabled until ShowPicture enables them. Exit is left out, so the viewer can be
  // closed before any picture has appeared.
  for (media::CSkinButton* button : {&m_previous, &m_next, &m_rotate, &m_play}) button->Enable(ce::FALSE);
}

void CPhotoViewerDlg::Open(media::CObjectList* list, int32_t index) {
  m_index = index;
  // No worker runs yet, so the wanted index is stored directly; the first pass then starts its
  // chain at this picture.
  m_wanted = index;
  m_pList = list;
  m_closedByCard = 0;
  m_closedByRequest = 0;
  if (list == nullptr || list->count() == 0) return;
  DoModal();
  m_window = ce::HWND{};
}

mfc::CString CPhotoViewerDlg::PathOf(int32_t index) const {
  media::CScanItem* item = m_pList->item(index);
  return item != nullptr ? item->fullPath() : mfc::CString();
}

void CPhotoViewerDlg::PlaySoundClick() {
  mfc::CString path;
  LumCurrentDir(path, ce::HMODULE{});
  path += kClickSound;
  ce::PlaySound(path.GetString(), ce::HMODULE{}, ce::SND_FILENAME | ce::SND_ASYNC | ce::SND_NOWAIT);
}

// Resets the state of an earlier opening, then makes the events, and then starts the worker that
// waits on them. No picture is drawn here: the first one comes through OnPaint or
// WM_AP_PICTURE_READY.
ce::BOOL CPhotoViewerDlg::OnInitDialog() {
  m_window = m_hWnd;
  SetWindowText(kPhotoTitle);
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, m_screenWidth, m_screenHeight, ce::SWP_SHOWWINDOW);
  m_initialising = 1;
  m_active = 0;
  // The stop request of an earlier opening is cleared before the new worker first looks.
  m_stop = 0;
  m_pictureShown = 1;
  m_displayed = 0;
  m_barsShown = 0;
  m_slideshow = 0;
  m_play.m_checked = false;
  // With auto toggle off a click leaves m_checked alone, so it changes just where the slideshow is
  // started or stopped.
  m_play.m_autoToggle = false;
  m_play.m_toggleMode = true;
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  for (size_t i = 0; i < m_cursor.size(); ++i) {
    mfc::CString path;
    path.Format(u"%sZOVORad\\Cursor\\%d.png", folder.GetString(), static_cast<int>(i + 1));
    // A frame that fails to load stays null, and the busy animation skips its drawing.
    if (ce::FAILED(CreatePictureImage(path.GetString(), &m_cursor[i]))) m_cursor[i].reset();
  }
  RemovePenMessages(m_hWnd);
  // Both run events start set, so neither thread is held at first. The worker copies its stop and
  // run handles when it starts, so they must exist before CreateThread.
  m_workerStop = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  m_workerRun = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, nullptr);
  m_workerWake = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  m_busyRun = ce::CreateEvent(nullptr, ce::TRUE, ce::TRUE, nullptr);
  m_worker = ce::CreateThread(nullptr, 0, &DecodeAheadThread, this, 0, nullptr);
  if (m_worker) ce::SetThreadPriority(m_worker, ce::THREAD_PRIORITY_BELOW_NORMAL);
  m_transition = kImmediate;
  // -1 means that there is no picture to fall back on yet.
  m_lastGood = -1;
  // If the first picture cannot be decoded, SkipFailed goes forward from it and round the whole
  // list.
  BeginStep(1, true);
  m_initialising = 0;
  return ce::FALSE;
}

// Buttons see the message before the dialog's own handlers do. A click may therefore have hidden
// the bars by the time OnLButtonUp runs, which is why OnLButtonDown keeps m_barsAtDown.
ce::LRESULT CPhotoViewerDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  const bool wasActive = m_active != 0;
  if (m_barsShown && !m_stop && !m_initialising) DispatchMouse(msg, wParam, lParam);
  const bool activating = msg == ce::WM_ACTIVATE && ce::LOWORD(static_cast<uintptr_t>(wParam)) != ce::WA_INACTIVE;
  if (msg == ce::WM_ACTIVATE) m_active = activating ? 1 : 0;
  // Only a window that was inactive counts as activated again (a tap re-activates an active one).
  if (activating && !wasActive) {
    m_stop = 0;
    if (m_barsShown) {
      m_barsShown = 0;
      KillTimer(kTimerBars);
    }
  }
  return CDialog::WindowProc(msg, wParam, lParam);
}

bool CPhotoViewerDlg::InsideBars(ce::POINT p) const {
  return ce::PtInRect(&m_topBar, p) || ce::PtInRect(&m_bottomBar, p);
}

void CPhotoViewerDlg::OnLButtonDown(ce::UINT, mfc::CPoint point) {
  if (m_stop || m_initialising) return;
  m_down = ce::POINT{point.x, point.y};
  m_barsAtDown = m_barsShown;
}

// Movement of up to 5 pixels in both directions is a tap, and 15 or more sideways is a swipe; what
// lies between does nothing. Down at x 100 and up at x 70 gives dx = -30, the next picture; up at
// x 110 gives 10 and is ignored.
void CPhotoViewerDlg::OnLButtonUp(ce::UINT, mfc::CPoint point) {
  if (m_stop || m_initialising) return;
  const int dx = point.x - m_down.x;
  const int dy = point.y - m_down.y;
  const ce::POINT up{point.x, point.y};
  // A press on the bars belongs to their buttons, also when its click hid them.
  if (m_barsAtDown && InsideBars(up) && InsideBars(m_down)) return;
  if (std::abs(dx) <= 5 && std::abs(dy) <= 5) {
    if (!m_barsShown) {
      ShowBars();
      m_barsShown = 1;
      SetTimer(kTimerBars, kBarsMs);
    } else if (!InsideBars(up) && !m_slideshow && m_pictureShown) {
      HideBarsAndRedraw();
    }
    return;
  }
  if ((!m_barsShown || !InsideBars(up)) && m_pictureShown && std::abs(dx) >= 15) {
    if (dx > 0) {
      ShowPrevious(true);
    } else {
      ShowNext(true);
    }
  }
}

ce::BOOL CPhotoViewerDlg::OnEraseBkgnd(mfc::CDC* dc) {
  dc->FillSolidRect(0, 0, m_screenWidth, m_screenHeight, ce::RGB(0, 0, 0));
  return ce::TRUE;
}

void CPhotoViewerDlg::OnPaint() {
  { mfc::CPaintDC dc(this); }
  // The paint DC above validates the window even though nothing is drawn through it; without it
  // WM_PAINT would keep coming. The drawing itself uses client DCs.
  if (m_powerLostRepaint) {
    m_powerLostRepaint = 0;
    DrawPicture(kImmediate);
    for (media::CSkinButton* b : {&m_next, &m_previous, &m_play, &m_rotate}) b->CancelPress();
    if (m_barsShown) {
      ShowBars();
      // A held thread means that a picture is still awaited, so next and previous stay disabled
      // until it is shown.
      if (m_busySuspended || m_workerSuspended) {
        m_next.Enable(ce::FALSE);
        m_previous.Enable(ce::FALSE);
      } else {
        EnableByPosition();
      }
      for (media::CSkinButton* b : {&m_next, &m_previous}) b->CancelPress();
      RedrawBarButtons();
    }
    // The threads are let go last, once the window has been redrawn.
    if (m_busySuspended) {
      ce::SetEvent(m_busyRun);
      m_busySuspended = 0;
    }
    if (m_workerSuspended) {
      ce::SetEvent(m_workerRun);
      m_workerSuspended = 0;
    }
    return;
  }
  if (FindDecodedPicture()) ShowPicture();
}

void CPhotoViewerDlg::OnTimer(ce::UINT_PTR id) {
  if (id == kTimerSlideshow) {
    SlideshowStep();
  } else if (id == kTimerBars) {
    m_barsShown = 0;
    // A window timer repeats until it is killed, and the bars need it once.
    KillTimer(kTimerBars);
    if (!m_slideshow && m_pictureShown) {
      m_transition = kImmediate;
      DrawPicture(kImmediate);
    }
  }
}

void CPhotoViewerDlg::HideBarsAndRedraw() {
  KillTimer(kTimerBars);
  // The flag must be clear before DrawPicture, which leaves the bar areas untouched while it is
  // set.
  m_barsShown = 0;
  m_transition = kImmediate;
  DrawPicture(kImmediate);
}

void CPhotoViewerDlg::ShowBars() {
  mfc::CClientDC dc(this);
  LumSwapFrame(m_topBar.left, m_topBar.top, m_topBar.right - m_topBar.left, m_topBar.bottom - m_topBar.top, dc, m_bars);
  LumSwapFrame(m_bottomBar.left, m_bottomBar.top, m_bottomBar.right - m_bottomBar.left,
               m_bottomBar.bottom - m_bottomBar.top, dc, m_bars);
  m_exit.Redraw(nullptr);
  RedrawBarButtons();
}

void CPhotoViewerDlg::RedrawBarButtons() {
  for (media::CSkinButton* b : {&m_play, &m_next, &m_previous, &m_rotate}) b->Redraw(nullptr);
}

// The ends of the list do not wrap for the buttons. With 5 pictures, index 4 disables next and
// index 0 disables previous; a single picture disables both.
void CPhotoViewerDlg::EnableByPosition() {
  m_next.Enable(Count() != m_index + 1);
  m_previous.Enable(m_index != 0);
}

void CPhotoViewerDlg::DisableBarButtons() {
  for (media::CSkinButton* b : {&m_next, &m_previous, &m_rotate, &m_play}) b->Enable(ce::FALSE);
  if (m_barsShown) RedrawBarButtons();
}

void CPhotoViewerDlg::SetPlayButtonImages(bool running) {
  while (m_playStrip.count() > 0) m_playStrip.RemoveBitmap(m_playStrip.count() - 1);
  // Normal first and pressed second, matching the image indices 0 and 1 given to CreateFromStrip.
  m_playStrip.AddBitmap(running ? m_ids.playRunning : m_ids.playStopped);
  m_playStrip.AddBitmap(running ? m_ids.playRunningPressed : m_ids.playStoppedPressed);
  if (!running) EnableByPosition();
  if (m_barsShown) {
    m_play.Redraw(nullptr);
    m_next.Redraw(nullptr);
    m_previous.Redraw(nullptr);
  }
}

void CPhotoViewerDlg::StopSlideshow(bool stepBack) {
  if (!m_slideshow) return;
  m_slideshow = 0;
  KillTimer(kTimerSlideshow);
  m_play.m_checked = false;
  SetPlayButtonImages(false);
  // m_displayed is 0 while the slideshow waits for its next picture, so the index steps back to
  // the one before. With 10 pictures, waiting for 5 returns to 4, and waiting for 0 returns to 9.
  if (stepBack && !m_displayed) {
    m_index = m_index == 0 ? Count() - 1 : m_index - 1;
    WantPicture(m_index);
    EnableByPosition();
  }
}

void CPhotoViewerDlg::ShowNext(bool swipe) {
  StopSlideshow(false);
  const int32_t count = Count();
  if (m_index < count - 1) {
    ++m_index;
    // A button press restarts the bars' time; a swipe leaves the timer as it is.
    if (!swipe && !m_stop) SetTimer(kTimerBars, kBarsMs);
    m_transition = swipe ? kFromRight : kImmediate;
    BeginStep(1, false);
    if (FindDecodedPicture()) {
      ShowPicture();
    } else if (m_failed) {
      SkipFailed();
    }
    return;
  }
  m_index = count - 1;
  EnableByPosition();
  if (m_barsShown) {
    m_next.Redraw(nullptr);
    m_previous.Redraw(nullptr);
  } else if (swipe) {
    // A swipe past the last picture has nothing to show, so the bars appear instead, with next
    // disabled.
    ShowBars();
    m_barsShown = 1;
    SetTimer(kTimerBars, kBarsMs);
  }
}

void CPhotoViewerDlg::ShowPrevious(bool swipe) {
  StopSlideshow(false);
  if (m_index > 0) {
    --m_index;
    if (!swipe && !m_stop) SetTimer(kTimerBars, kBarsMs);
    m_transition = swipe ? kFromLeft : kImmediate;
    BeginStep(-1, false);
    if (FindDecodedPicture()) {
      ShowPicture();
    } else if (m_failed) {
      SkipFailed();
    }
    return;
  }
  m_index = 0;
  EnableByPosition();
  if (m_barsShown) {
    m_next.Redraw(nullptr);
    m_previous.Redraw(nullptr);
  } else if (swipe) {
    ShowBars();
    m_barsShown = 1;
    SetTimer(kTimerBars, kBarsMs);
  }
}

// Every navigation starts with a fresh count of skipped pictures. SkipFailed may return and be
// called again for the same step, so the count lives in a member.
void CPhotoViewerDlg::BeginStep(int32_t step, bool wrap) {
  m_step = step;
  m_wrap = wrap;
  m_skipped = 0;
}

void CPhotoViewerDlg::SkipFailed() {
  const int32_t count = Count();
  while (m_step != 0) {
    int32_t next = m_index + m_step;
    // Adding count keeps the value non-negative: with 10 pictures, 9 + 1 gives 20 % 10 = 0, and 0
    // - 1 gives 9 % 10 = 9.
    if (m_wrap) next = (next + count) % count;
    // Past the end of the list, or once round it: back to the picture shown last.
    if (next < 0 || next >= count || ++m_skipped >= count) break;
    m_index = next;
    if (FindDecodedPicture()) {
      ShowPicture();
      return;
    }
    if (!m_failed) return;  // shown when the worker has decoded it
  }
  if (m_step != 0 && m_lastGood >= 0 && m_lastGood < count) {
    // A step of 0 keeps the loop above from running again. If the last good picture has left the
    // chain and now fails to decode, the next call goes straight to GiveUpWaiting.
    m_step = 0;
    m_index = m_lastGood;
    m_transition = kImmediate;
    if (FindDecodedPicture()) {
      ShowPicture();
    } else if (m_failed) {
      GiveUpWaiting();
    }
    return;
  }
  GiveUpWaiting();
}

void CPhotoViewerDlg::GiveUpWaiting() {
  // Nothing on the list can be shown: the busy animation ends and the bars offer the exit.
  m_step = 0;
  // With no bitmap DrawPicture returns at once, and with m_displayed set later ready messages are
  // ignored.
  m_shown = ce::HBITMAP{};
  m_displayed = 1;
  m_pictureShown = 1;
  EnableByPosition();
  if (!m_barsShown) {
    ShowBars();
    m_barsShown = 1;
  }
  RedrawBarButtons();
}

void CPhotoViewerDlg::SlideshowStep() {
  m_slideshow = 1;
  // ShowPicture starts the timer again, so the interval runs from the moment a picture appears and
  // not from the request for it.
  KillTimer(kTimerSlideshow);
  m_index = m_index + 1 == Count() ? 0 : m_index + 1;
  m_transition = kImmediate;
  BeginStep(1, true);
  if (FindDecodedPicture()) {
    ShowPicture();
  } else if (m_failed) {
    SkipFailed();
  }
}

void CPhotoViewerDlg::OnSkinControlClick(media::CSkinControl* control) {
  if (m_stop || m_initialising) return;
  if (control != &m_play && control != &m_rotate && control != &m_next && control != &m_previous &&
      control != &m_exit) {
    return;
  }
  PlaySoundClick();
  if (control == &m_play) {
    if (!m_slideshow) {
      m_play.m_checked = true;
      SetPlayButtonImages(true);
      m_slideshow = 1;
      m_transition = kImmediate;
      SetTimer(kTimerSlideshow, kSlideshowMs);
      // A running slideshow wraps round the list, so both buttons are enabled whatever the
      // position.
      m_next.Enable(ce::TRUE);
      m_previous.Enable(ce::TRUE);
      if (m_barsShown) {
        m_previous.Redraw(nullptr);
        m_next.Redraw(nullptr);
        // The bars now count as hidden, though their pixels stay until the next picture is drawn
        // over them.
        m_barsShown = 0;
        KillTimer(kTimerBars);
      }
      return;
    }
    StopSlideshow(true);
  } else if (control == &m_rotate) {
    StopSlideshow(true);
    RotatePicture();
  } else if (control == &m_next) {
    ShowNext(false);
    return;
  } else if (control == &m_previous) {
    ShowPrevious(false);
    return;
  } else {
    Teardown();
    m_closedByCard = 0;
    EndDialog(0);
    return;
  }
  // Reached after stopping the slideshow or rotating: the bars get their full time again. Next and
  // previous return earlier, as they set this timer themselves.
  KillTimer(kTimerBars);
  if (!m_stop) SetTimer(kTimerBars, kBarsMs);
}

}  // namespace pictarn
