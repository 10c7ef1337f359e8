// The viewer's image pipeline: the decode-ahead worker, the choice and drawing of the picture
// of the current index, slide transitions, rotation, the busy animation and the teardown.
#include <algorithm>
#include <cstring>

#include "ce/critical_section_lock.h"
#include "ce/windows.h"
#include "media/pictarn/picture/dib24.h"
#include "media/pictarn/picture/picture_loader.h"
#include "media/pictarn/viewer/photo_viewer_dlg.h"

namespace pictarn {

namespace {

// Call with m_chainLock held and use the result under it, since the worker may delete nodes on a
// later pass.
CDecodedPicture* NodeOf(CDecodedPicture* current, int32_t index) {
  if (current == nullptr) return nullptr;
  if (current->index == index) return current;
  if (current->next != nullptr && current->next->index == index) return current->next;
  if (current->previous != nullptr && current->previous->index == index) return current->previous;
  return nullptr;
}

constexpr int32_t kBusySide = 69;

}  // namespace

void CPhotoViewerDlg::WorkerWait(ce::DWORD ms) {
  // A new wanted picture ends the wait at once: the person is waiting for it.
  const ce::HANDLE either[2] = {m_workerStop, m_workerWake};
  ce::WaitForMultipleObjects(2, either, ce::FALSE, ms);
}

void CPhotoViewerDlg::WantPicture(int32_t index) {
  // exchange returns the old value, so asking again for the same index does not wake the worker.
  if (m_wanted.exchange(index) != index && m_workerWake) ce::SetEvent(m_workerWake);
}

// Each round makes one chain pass under the lock and decodes outside it, so the window's thread
// can look up pictures meanwhile. The node stays valid without the lock because this thread alone
// moves the chain while it runs; Teardown deletes the chain after joining it. A kMoved pass goes
// straight into the next round.
ce::DWORD CPhotoViewerDlg::DecodeAheadThread(ce::LPVOID self) {
  auto* v = static_cast<CPhotoViewerDlg*>(self);
  const ce::HANDLE both[2] = {v->m_workerStop, v->m_workerRun};
  while (!v->m_stop) {
    // A held worker waits here until it is let go or stopped.
    ce::WaitForMultipleObjects(2, both, ce::FALSE, ce::INFINITE);
    if (v->m_stop) break;
    ChainPass pass{};
    {
      ce::CriticalSectionLock lock(&v->m_chainLock);
      pass = AdvanceDecodeChain(v->m_current, v->m_wanted, v->Count(), v->m_slideshow != 0);
    }
    if (pass.step == ChainStep::kEnd) break;
    if (pass.step == ChainStep::kIdle) {
      // The timeout brings another pass even without a wake, so a change such as the end of a
      // slideshow is noticed within a second.
      v->WorkerWait(1000);
    } else if (pass.step == ChainStep::kDecode) {
      v->DecodeNode(pass.node);
      const bool failed = pass.node->failed != 0;
      // Posted after DecodeNode has set ready, so the window's thread finds the result when it
      // handles the message.
      ce::PostMessage(v->m_window, WM_AP_PICTURE_READY, static_cast<ce::WPARAM>(pass.node->index), 0);
      // A picture that cannot be read is stepped over: the next one is wanted without delay.
      if (!failed) v->WorkerWait(100);
    }
  }
  return 0;
}

void CPhotoViewerDlg::DecodeNode(CDecodedPicture* node) {
  const mfc::CString path = PathOf(node->index);
  int16_t w = 0;
  int16_t h = 0;
  const ce::HBITMAP bitmap = LoadPictureBitmap(path.GetString(), &w, &h, m_screenWidth, m_screenHeight, this);
  // The slow loading is done before the lock is taken. ready is set last, after the fields it
  // vouches for; without a bitmap the size is 0 and failed is 1.
  ce::CriticalSectionLock lock(&m_chainLock);
  node->bitmap = bitmap;
  node->width = bitmap ? w : 0;
  node->height = bitmap ? h : 0;
  node->failed = bitmap ? 0 : 1;
  node->ready = 1;
}

ce::BOOL CPhotoViewerDlg::CheckCancel(int) {
  // The close and card messages reach the viewer's window on its own thread, which sets the
  // stop request before it waits for this thread.
  if (m_stop) {
    m_pictureShown = 1;
    return ce::FALSE;
  }
  return ce::TRUE;
}

// True means m_shown and its size are set. False with m_failed set means the picture cannot be
// decoded; false without it means it is still awaited. Each path also tells the worker that this
// index is wanted.
bool CPhotoViewerDlg::FindDecodedPicture() {
  m_failed = 0;
  {
    ce::CriticalSectionLock lock(&m_chainLock);
    CDecodedPicture* node = NodeOf(m_current, m_index);
    if (node != nullptr && node->ready) {
      if (node->failed) {
        m_failed = 1;
        WantPicture(m_index);
        return false;
      }
      // The handle is borrowed: the node keeps ownership and deletes the bitmap when it leaves the
      // chain.
      m_shown = node->bitmap;
      m_shownWidth = static_cast<int16_t>(node->width);
      m_shownHeight = static_cast<int16_t>(node->height);
      WantPicture(m_index);
      return true;
    }
    WantPicture(m_index);
  }
  // Runs outside the lock, because StartBusyAnimation may wait for the previous animation. A
  // slideshow keeps the old picture on screen instead, and an m_pictureShown of 0 means that the
  // animation is already on.
  if (!m_slideshow && m_pictureShown) {
    DisableBarButtons();
    StartBusyAnimation();
  }
  m_displayed = 0;
  return false;
}

void CPhotoViewerDlg::ShowPicture() {
  // Ends the busy animation's loop before the picture is drawn.
  m_pictureShown = 1;
  m_lastGood = m_index;
  DrawPicture(m_transition);
  m_displayed = 1;
  if (m_slideshow) {
    SetTimer(kTimerSlideshow, kSlideshowMs);
    return;
  }
  ce::MSG msg;
  // Pen input that piled up while the picture was being drawn is dropped, so it does not start
  // another step.
  while (ce::PeekMessage(&msg, m_hWnd, ce::WM_MOUSEMOVE, ce::WM_LBUTTONUP, ce::PM_REMOVE)) {}
  EnableByPosition();
  m_rotate.Enable(ce::TRUE);
  m_play.Enable(ce::TRUE);
  if (m_barsShown) RedrawBarButtons();
}

// Shrinks to the screen width first and then, if still needed, to the height; smaller pictures
// keep their size. On a 320 x 240 screen a picture of 240 x 320 gets the factor 240 / 320 = 0.75,
// so it becomes 180 x 240 at x = 70, y = 0.
void CPhotoViewerDlg::FitOnScreen(int32_t* x, int32_t* y, int32_t* w, int32_t* h) const {
  int32_t width = m_shownWidth;
  int32_t height = m_shownHeight;
  if (width > m_screenWidth) {
    height = static_cast<int16_t>(static_cast<float>(m_screenWidth) / static_cast<float>(width) *
                                  static_cast<float>(height));
    width = m_screenWidth;
  }
  if (height > m_screenHeight) {
    width = static_cast<int16_t>(static_cast<float>(m_screenHeight) / static_cast<float>(height) *
                                 static_cast<float>(width));
    height = m_screenHeight;
  }
  *w = width;
  *h = height;
  *x = (m_screenWidth - width) / 2;
  *y = (m_screenHeight - height) / 2;
}

void CPhotoViewerDlg::ComposeFrame(mfc::CDC* memory) const {
  memory->FillSolidRect(0, 0, m_screenWidth, m_screenHeight, ce::RGB(0, 0, 0));
  if (!m_shown) return;
  int32_t x = 0;
  int32_t y = 0;
  int32_t w = 0;
  int32_t h = 0;
  FitOnScreen(&x, &y, &w, &h);
  ce::BITMAP info{};
  if (ce::GetObject(m_shown, sizeof info, &info) == 0) return;
  const ce::HDC source = ce::CreateCompatibleDC(*memory);
  const ce::HGDIOBJ old = ce::SelectObject(source, m_shown);
  ce::StretchBlt(*memory, x, y, w, h, source, 0, 0, info.bmWidth, info.bmHeight, ce::SRCCOPY);
  // The bitmap must be out of the DC before the DC goes, as the chain still owns it and may delete
  // it later.
  ce::SelectObject(source, old);
  ce::DeleteDC(source);
}

// Composes the whole frame in memory first, so the screen does not show the black background
// before the picture.
void CPhotoViewerDlg::DrawPicture(int32_t transition) {
  if (!m_shown || !m_hWnd) return;
  const int32_t W = m_screenWidth;
  const int32_t H = m_screenHeight;
  mfc::CClientDC screen(this);
  mfc::CDC memory;
  mfc::CBitmap frame;
  if (!memory.CreateCompatibleDC(&screen) || !frame.CreateCompatibleBitmap(&screen, W, H)) return;
  const ce::HGDIOBJ old = memory.SelectObject(&frame);
  ComposeFrame(&memory);
  {
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    FitOnScreen(&x, &y, &w, &h);
    m_drawX = x;
    m_drawY = y;
  }
  if (m_barsShown) {
    ce::ExcludeClipRect(screen, m_topBar.left, m_topBar.top, m_topBar.right, m_topBar.bottom);
    ce::ExcludeClipRect(screen, m_bottomBar.left, m_bottomBar.top, m_bottomBar.right, m_bottomBar.bottom);
  }
  if (transition == kImmediate) {
    screen.BitBlt(0, 0, W, H, &memory, 0, 0, ce::SRCCOPY);
  } else {
    // s is the width uncovered so far, and the table is read from its end. From the left with W =
    // 320 and steps of 100 and 60, columns 220 to 319 are drawn at x = 0; then the screen moves
    // right by 60 and columns 160 to 219 fill the gap. The new picture is complete when the steps
    // add up to W.
    int32_t s = 0;
    for (int32_t i = m_slideLength - 1; i >= 0; --i) {
      const int32_t d = m_slide[static_cast<size_t>(i)];
      if (transition == kFromLeft) {
        screen.BitBlt(d, 0, W - d, H, &screen, 0, 0, ce::SRCCOPY);
        s += d;
        screen.BitBlt(0, 0, d, H, &memory, W - s, 0, ce::SRCCOPY);
      } else {
        s += d;
        screen.BitBlt(0, 0, W - s, H, &screen, d, 0, ce::SRCCOPY);
        screen.BitBlt(W - s, 0, s, H, &memory, 0, 0, ce::SRCCOPY);
      }
      ce::Sleep(50);
    }
  }
  // frame is destroyed before memory, so it must be deselected here to be deleted.
  memory.SelectObject(old);
}

// Turns the decoded bitmap by a quarter and keeps the result in the chain node, so it lasts until
// that node is deleted. The lock is held throughout, which keeps the worker from removing the
// node.
void CPhotoViewerDlg::RotatePicture() {
  ce::CriticalSectionLock lock(&m_chainLock);
  CDecodedPicture* node = NodeOf(m_current, m_index);
  if (node == nullptr || !node->bitmap || !node->ready) return;
  ce::DIBSECTION section{};
  if (ce::GetObject(node->bitmap, sizeof section, &section) == 0 || section.dsBm.bmBits == nullptr ||
      section.dsBm.bmBitsPixel != 24) {
    return;
  }
  const int32_t sw = section.dsBm.bmWidth;
  const int32_t sh = section.dsBm.bmHeight;
  uint8_t* target = nullptr;
  const ce::HBITMAP rotated = CreateDib24(sh, sw, &target);
  if (!rotated || target == nullptr) return;
  const auto* source = static_cast<const uint8_t*>(section.dsBm.bmBits);
  const uint32_t sourceStride = static_cast<uint32_t>(section.dsBm.bmWidthBytes);
  const uint32_t targetStride = Dib24Stride(sh);
  for (int32_t r = 0; r < sh; ++r) {
    const uint8_t* row = source + static_cast<size_t>(r) * sourceStride;
    for (int32_t k = 0; k < sw; ++k) {
      // Source row r, column k goes to target row sw - 1 - k, column r. In a 3 x 2 picture, row 0,
      // column 0 moves to row 2, column 0, and row 1, column 2 moves to row 0, column 1.
      uint8_t* out = target + static_cast<size_t>(sw - 1 - k) * targetStride + static_cast<size_t>(r) * 3;
      std::memcpy(out, row + static_cast<size_t>(k) * 3, 3);
    }
  }
  node->DeleteBitmap();
  node->bitmap = rotated;
  node->ready = 1;
  std::swap(node->width, node->height);
  // The old handle in m_shown has just been deleted, so it must be replaced before drawing.
  m_shown = rotated;
  std::swap(m_shownWidth, m_shownHeight);
  DrawPicture(kImmediate);
  m_displayed = 1;
}

void CPhotoViewerDlg::StartBusyAnimation() {
  if (m_stop || !m_busyRun) return;  // torn down: no thread may start any more
  if (m_busy) {
    m_pictureShown = 1;
    ce::SetEvent(m_busyRun);
    ce::WaitForSingleObject(m_busy, 1000);
    ce::CloseHandle(m_busy);
    m_busy = ce::HANDLE{};
  }
  // Cleared before the thread starts, as its loop would otherwise end at once.
  m_pictureShown = 0;
  m_busy = ce::CreateThread(nullptr, 0, &BusyAnimationThread, this, 0, nullptr);
}

ce::DWORD CPhotoViewerDlg::BusyAnimationThread(ce::LPVOID self) {
  auto* v = static_cast<CPhotoViewerDlg*>(self);
  const int32_t left = (v->m_screenWidth - kBusySide) / 2;
  const int32_t top = (v->m_screenHeight - kBusySide) / 2;
  size_t i = 0;
  while (!v->m_pictureShown) {
    ce::WaitForSingleObject(v->m_busyRun, ce::INFINITE);
    // Checked again because a held thread may have been released in order to end.
    if (v->m_pictureShown) break;
    if (const imaging::Image* frame = v->m_cursor[i].get()) {
      const ce::HDC dc = ce::GetDC(v->m_window);
      if (dc) {
        const ce::RECT square{left, top, left + kBusySide, top + kBusySide};
        const ce::HBRUSH black = ce::CreateSolidBrush(ce::RGB(0, 0, 0));
        ce::FillRect(dc, &square, black);
        ce::DeleteObject(black);
        frame->Draw(dc, &square, nullptr);
        ce::ReleaseDC(v->m_window, dc);
      }
    }
    ce::Sleep(250);
    // The 8 frames at 250 ms each make a round of about two seconds; a null frame still takes its
    // turn.
    i = (i + 1) % v->m_cursor.size();
  }
  return 0;
}

// Sets the end flags first and then the run events: a held thread waits on its run event and would
// otherwise never finish, leaving the infinite waits below stuck.
void CPhotoViewerDlg::StopThreads() {
  if (m_busy) {
    m_pictureShown = 1;
    ce::SetEvent(m_busyRun);
    ce::Sleep(100);
    ce::WaitForSingleObject(m_busy, ce::INFINITE);
    ce::CloseHandle(m_busy);
    m_busy = ce::HANDLE{};
  }
  if (m_worker) {
    m_stop = 1;
    ce::SetEvent(m_workerStop);
    ce::SetEvent(m_workerRun);
    // The chain is deleted next: the worker must have left it.
    ce::WaitForSingleObject(m_worker, ce::INFINITE);
    ce::CloseHandle(m_worker);
    m_worker = ce::HANDLE{};
  }
}

// Flags come first, then the threads are joined, and after that the frames, chain and events they
// use are released. Handles and pointers are cleared on the way, so a second call finds nothing
// left to release.
void CPhotoViewerDlg::Teardown() {
  if (m_slideshow) {
    m_slideshow = 0;
    KillTimer(kTimerSlideshow);
    m_play.m_checked = false;
    SetPlayButtonImages(false);
  }
  m_stop = 1;
  m_pictureShown = 1;
  ce::Sleep(100);
  StopThreads();
  for (size_t i = m_cursor.size(); i > 0; --i) m_cursor[i - 1].reset();
  {
    ce::CriticalSectionLock lock(&m_chainLock);
    DeleteDecodeChain(m_current);
  }
  // The chain owned this bitmap, so the handle is no longer valid.
  m_shown = ce::HBITMAP{};
  for (ce::HANDLE* h : {&m_workerStop, &m_workerRun, &m_workerWake, &m_busyRun}) {
    if (*h) ce::CloseHandle(*h);
    *h = ce::HANDLE{};
  }
  for (media::CSkinButton* b : {&m_previous, &m_next, &m_rotate, &m_play}) b->Enable(ce::FALSE);
  m_barsShown = 0;
  KillTimer(kTimerBars);
}

}  // namespace pictarn
