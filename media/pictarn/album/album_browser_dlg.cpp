/*
 * Runs the album window on three threads. The first refresh tick scans the folders, builds one
 * cell per picture and starts the thumbnail worker, which draws into an off-screen canvas holding
 * the whole grid; later ticks copy the visible part to the screen and report how many pictures
 * remain. Pen input moves the scroll offset directly while dragging, and through the drag thread
 * during a fling. The canvas is shared under DrawLock, the flags and scroll values are atomics,
 * and the picture and cell lists may change only while the worker is gone.
 */
#include "media/pictarn/album/album_browser_dlg.h"

#include <algorithm>
#include <cstdlib>

#include "app_shell/lumapilib/boxes/image_button.h"
#include "app_shell/lumapilib/lumapi.h"
#include "app_shell/lumapilib/profile/profile.h"
#include "app_shell/lumapilib/strings/xml_resource.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/audio.h"
#include "ce/files.h"
#include "ce/registry.h"
#include "ce/windows.h"
#include "media/pictarn/picture/picture_process.h"
#include "media/pictarn/scan/folder_scan.h"

namespace pictarn {

namespace {

constexpr char16_t kMyFlashDisk[] = u"\\MyFlashDisk\\";
constexpr char16_t kCard[] = u"\\SDMMC\\";
// The empty album's notice keeps this far from the screen's sides.
constexpr int32_t kNoticeMargin = 12;
constexpr ce::UINT kRefreshMs = 100;
constexpr ce::UINT kFlingMs = 80;

// Drops the window's queued moves, presses and releases, so that touches made before a switch to
// or from the viewer do not act afterwards.
void RemovePenMessages(ce::HWND window) {
  ce::MSG msg;
  while (ce::PeekMessage(&msg, window, ce::WM_MOUSEMOVE, ce::WM_LBUTTONUP, ce::PM_REMOVE)) {}
}

}  // namespace

// Splits at commas and appends to `out`: "a,b" gives "a\" and "b\".
void ParseExcludedFolders(const mfc::CString& value, mfc::CStringArray& out) {
  mfc::CString name;
  const int n = value.GetLength();
  // Runs one step past the end, where the made-up terminator closes the last name.
  for (int i = 0; i <= n; ++i) {
    const char16_t c = i < n ? value[i] : u'\0';
    if (c != u',' && c != u'\0') {
      name += c;
      continue;
    }
    mfc::CString entry;
    entry.Format(u"%s\\", name.GetString());
    out.Add(entry);
    name = mfc::CString();
  }
}

CAlbumBrowserDlg::CAlbumBrowserDlg(XmlResource* strings)
    : CDialog(kIddAlbumBrowser),
      m_strings(strings),
      m_screenWidth(ce::GetSystemMetrics(ce::SM_CXSCREEN)),
      m_screenHeight(ce::GetSystemMetrics(ce::SM_CYSCREEN)),
      m_variant(IsModelVariant(m_screenWidth)),
      m_layout(AlbumLayoutFor(m_screenWidth)),
      m_ids(AlbumBitmapsFor(m_screenWidth, m_variant)),
      m_pictures(4),
      m_gridTop(m_layout.grid.top) {
  m_pictures.ownsElements = 1;
  m_background.LoadBitmap(m_ids.background);
  CreateSharedSurfaces(m_screenWidth);
  m_patterns.Add(mfc::CString(u"*.jpg"));
  m_patterns.Add(mfc::CString(u"*.jpeg"));
  mfc::CString ini;
  LumCurrentDir(ini, ce::HMODULE{});
  ini += u"DOVadeviZarEzudov.ini";
  char16_t folders[260] = {};
  // The INI reader reports a missing file in a box; a missing file is an empty list here.
  if (ce::GetFileAttributes(ini.GetString()) != ce::INVALID_FILE_ATTRIBUTES) {
    ProfileGetString(u"NavFolder", u"Folder", u"", folders, 260, ini.GetString());
  }
  ParseExcludedFolders(mfc::CString(folders), m_excluded);
  m_exit.Create(0, 0, this, this, m_ids.exitNormal, m_ids.exitPressed, m_ids.exitDisabled, 0, 0, 0);
  m_slide = SlideTable(m_screenWidth, &m_slideLength);
  // Manual reset and initially clear: once set, it lets the worker pass for every picture until it
  // is cleared again.
  m_workerRun = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  // Auto reset: one signal releases the drag thread for one scroll step.
  m_upMouseEvent = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"UpMouseEvent");
  onMessage(shell::WM_AP_STORAGE_CARD, [this](ce::WPARAM wParam, ce::LPARAM) -> ce::LRESULT {
    if (wParam == 0) {
      StorageCardInserted();
    } else if (wParam == 1) {
      // Clears the guard, so that the next insertion message scans again.
      m_cardScanned = 0;
    }
    return 0;
  });
  onMessage(shell::WM_AP_CLOSE_APP, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    Stop();
    EndDialog(0);
    return 0;
  });
  onMessage(shell::WM_AP_POWER_LOST, [](ce::WPARAM, ce::LPARAM) -> ce::LRESULT { return 0; });
}

CAlbumBrowserDlg::~CAlbumBrowserDlg() {
  // The threads must end before the events they wait on are closed.
  Stop();
  if (m_workerRun) ce::CloseHandle(m_workerRun);
  if (m_upMouseEvent) ce::CloseHandle(m_upMouseEvent);
}

// Opens or creates the Platform key for each call and closes it again, also when setting the value
// fails.
bool CAlbumBrowserDlg::ReportAlive(ce::DWORD value) {
  ce::HKEY key{};
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"Platform", 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key,
                         &disposition) != ce::ERROR_SUCCESS) {
    return false;
  }
  const bool ok = ce::RegSetValueEx(key, u"IfPhotoIsAlive", 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value),
                                    sizeof value) == ce::ERROR_SUCCESS;
  ce::RegCloseKey(key);
  return ok;
}

void CAlbumBrowserDlg::ReportOrWarn(ce::DWORD value) {
  if (!ReportAlive(value)) ce::MessageBox(ce::HWND{}, u"Set registry error.\n", nullptr, ce::MB_OK);
}

ce::BOOL CAlbumBrowserDlg::OnInitDialog() {
  // The drag thread uses this plain handle for drawing and for its timers.
  m_window = m_hWnd;
  SetAppIcon();
  SetWindowPos(ce::HWND_TOP, 0, 0, m_screenWidth, m_screenHeight, ce::SWP_SHOWWINDOW);
  SetWindowText(kPhotoTitle);
  CreateCanvas();
  // The scan waits for this timer's first tick, so the window is set up before the long work
  // begins.
  SetTimer(kTimerRefresh, kRefreshMs);
  return ce::FALSE;
}

void CAlbumBrowserDlg::CreateCanvas() {
  DrawLock lock;
  mfc::CClientDC dc(this);
  m_canvas.Create(dc, m_screenWidth, m_layout.canvasHeight, false);
  ce::SetBkColor(m_canvas, ce::RGB(0, 0, 0));
  m_canvas.Clear();
}

// Rounds up, so a partly filled last row counts: 7 pictures in 3 columns make 3 rows.
int32_t CAlbumBrowserDlg::Rows() const { return (m_pictures.count() + m_layout.columns - 1) / m_layout.columns; }

void CAlbumBrowserDlg::ScanAll() {
  // Entries are made by MakePhotoItem; the casts to CPhotoItem elsewhere in the class rely on
  // that.
  ScanFolderTree(mfc::CString(kMyFlashDisk), m_patterns, m_pictures, m_excluded, &MakePhotoItem);
  ScanFolder(mfc::CString(kCard), m_patterns, m_pictures, m_excluded, &MakePhotoItem);
}

// Places cells in canvas coordinates, free of the scroll offset and the grid's top on the screen.
// In 3 columns, picture 7 goes to column 1 of row 2. Old cells are destroyed here, so the worker
// must not be running.
void CAlbumBrowserDlg::BuildCells() {
  m_cells.clear();
  for (int32_t i = 0; i < m_pictures.count(); ++i) {
    const int32_t column = i % m_layout.columns;
    const int32_t row = i / m_layout.columns;
    m_cells.push_back(std::make_unique<CThumbCell>(m_layout.column0 + column * m_layout.cellWidth,
                                                   row * m_layout.cellHeight, m_layout.cellWidth, m_layout.cellHeight,
                                                   this));
  }
}

// Needs BuildCells to have run for the current list, because it indexes the cells by picture
// number.
void CAlbumBrowserDlg::DrawAllFrames() {
  LoadItemBitmaps(m_ids.frame, m_ids.highlight, m_ids.unreadable);
  for (int32_t i = 0; i < m_pictures.count(); ++i) {
    auto* cell = m_cells[static_cast<size_t>(i)].get();
    auto* item = static_cast<CPhotoItem*>(m_pictures.item(i));
    item->DrawBlankFrame(m_canvas, cell->m_rect.left, cell->m_rect.top);
  }
}

void CAlbumBrowserDlg::DrawEmptyNotice() {
  if (m_pictures.count() > 0 || !m_canvas.GetSafeHdc()) return;
  const ce::DWORD card = ce::GetFileAttributes(u"\\SDMMC");
  // The failure value has all bits set, so the directory bit alone would take a missing card for a
  // present one.
  const bool cardIn = card != ce::INVALID_FILE_ATTRIBUTES && (card & ce::FILE_ATTRIBUTE_DIRECTORY) != 0;
  const char16_t* name = cardIn ? u"PHOTO_NO_PHOTOS" : u"PHOTO_NO_CARD";
  const char16_t* text = m_strings != nullptr ? m_strings->GetString(name, -1) : nullptr;
  // Built-in English text stands in when the string source has no usable entry.
  if (text == nullptr || *text == 0) text = cardIn ? u"No photos" : u"No storage card";
  ce::LOGFONT lf{};
  lf.lfHeight = 22;
  lf.lfWeight = ce::FW_NORMAL;
  lf.lfQuality = ce::CLEARTYPE_QUALITY;
  const char16_t face[] = u"Tahoma";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  DrawLock lock;
  mfc::CFont font;
  font.CreateFontIndirect(&lf);
  const ce::HGDIOBJ oldFont = m_canvas.SelectObject(&font);
  m_canvas.SetBkMode(ce::TRANSPARENT);
  m_canvas.SetTextColor(ce::RGB(255, 255, 255));
  ce::RECT area{kNoticeMargin, 0, m_screenWidth - kNoticeMargin, m_layout.gridHeight};
  ce::DrawText(m_canvas, text, -1, &area, ce::DT_CENTER | ce::DT_VCENTER | ce::DT_WORDBREAK | ce::DT_NOPREFIX);
  // GDI cannot delete a selected font, so the old one goes back before `font` is destroyed.
  m_canvas.SelectObject(oldFont);
}

// Starts the worker held: it waits at its first picture until ResumeWorker sets the event. Any
// earlier worker must have been ended, since the handle is overwritten.
void CAlbumBrowserDlg::StartWorker() {
  m_workerStop = 0;
  m_workerFinished = 0;
  m_withoutThumbnail = m_pictures.count();
  ce::ResetEvent(m_workerRun);
  m_worker = ce::CreateThread(nullptr, 0, &ThumbnailWorker, this, 0, nullptr);
  if (m_worker) ce::SetThreadPriority(m_worker, ce::THREAD_PRIORITY_IDLE);
}

void CAlbumBrowserDlg::ResumeWorker() { ce::SetEvent(m_workerRun); }

// Called both on window activation and at the end of OpenPicture; the suspended flag lets only the
// first of them act. The worker itself is released by the one-shot resume timer, 100 ms later.
void CAlbumBrowserDlg::ResumeAfterViewer() {
  if (!m_workerSuspended) return;
  RemovePenMessages(m_hWnd);
  if (m_worker) {
    SetTimer(kTimerResume, kRefreshMs);
    SetTimer(kTimerRefresh, kRefreshMs);
  }
  m_workerSuspended = 0;
}

// Returns only when the worker is gone, so it must not be called with DrawLock held: the worker
// may need that lock to finish its picture.
void CAlbumBrowserDlg::EndWorker(ce::DWORD waitMs) {
  if (!m_worker) return;
  // The flag comes before the event, so that a held worker wakes, sees it and leaves.
  m_workerStop = 1;
  ce::SetEvent(m_workerRun);
  if (ce::WaitForSingleObject(m_worker, waitMs) != ce::WAIT_OBJECT_0) {
    // The worker draws on the canvas and reads the lists: it must be gone before they change.
    ce::WaitForSingleObject(m_worker, ce::INFINITE);
  }
  ce::CloseHandle(m_worker);
  m_worker = ce::HANDLE{};
}

// Goes through the pictures in list order, one cell each, until done or stopped. Loading happens
// outside DrawLock, so the screen can still be refreshed and scrolled while a picture decodes. The
// picture count is read once, which is why the list must stay unchanged during the run.
ce::DWORD CAlbumBrowserDlg::ThumbnailWorker(ce::LPVOID self) {
  auto* b = static_cast<CAlbumBrowserDlg*>(self);
  const ThumbLayout layout = Picture_Process().layout;
  const int32_t count = b->m_pictures.count();
  for (int32_t i = 0; i < count && !b->m_workerStop && !b->m_stop; ++i) {
    ce::WaitForSingleObject(b->m_workerRun, ce::INFINITE);
    // Checked again because the wait may have been ended by EndWorker rather than by a resume.
    if (b->m_workerStop || b->m_stop) break;
    auto* item = static_cast<CPhotoItem*>(b->m_pictures.item(i));
    auto* cell = b->m_cells[static_cast<size_t>(i)].get();
    CThumbnailImage thumbnail;
    if (thumbnail.Create(item->fullPath().GetString())) {
      DrawLock lock;
      thumbnail.DrawFitted(b->m_canvas,
                           ce::RECT{cell->m_rect.left + layout.marginX, cell->m_rect.top + layout.marginY,
                                    layout.thumbWidth, layout.thumbHeight},
                           0, 0);
      // Only pictures marked here can be opened by a tap; unreadable ones stay closed.
      item->thumbnailReady = 1;
    } else {
      item->DrawUnreadable(b->m_canvas, cell->m_rect.left, cell->m_rect.top);
    }
    // The count is the heartbeat: kept true after every picture, also while the screen has not
    // yet taken the last one, so that a count reported later is never a stale one.
    b->m_withoutThumbnail = count - (i + 1);
    b->m_dirty = 1;
    // The pause is longer than the 100 ms refresh period, which gives the timer a chance to show
    // each picture as it is made.
    ce::Sleep(200);
  }
  // A worker ended by EndWorker does not count as finished, so the refresh timer goes on for its
  // successor.
  if (!b->m_workerStop) b->m_workerFinished = 1;
  return 0;
}

void CAlbumBrowserDlg::OnTimer(ce::UINT_PTR id) {
  if (id == kTimerRefresh) {
    // Runs once. The cells must exist before the frames are drawn and the worker starts, and the
    // drag thread starts last.
    if (m_firstScan) {
      // A long first scan of a full card is not taken for a hang.
      ReportOrWarn(0);
      ScanAll();
      BuildCells();
      m_scrollOffset = 0;
      m_cardScanned = 0;
      DrawAllFrames();
      DrawEmptyNotice();
      StartWorker();
      ResumeWorker();
      ReportOrWarn(0);
      m_firstScan = 0;
      m_scrollOffset = 0;
      m_dragThread = ce::CreateThread(nullptr, 0, &DragScrollThread, this, 0, nullptr);
      Invalidate(ce::FALSE);
    }
    if (m_dirty) {
      CopyCanvasToScreen();
      m_dirty = 0;
    }
    // With every picture handled there is nothing left to refresh. The handle is closed here, so a
    // null m_worker later means that no worker needs holding or ending.
    if (m_workerFinished) {
      KillTimer(kTimerRefresh);
      if (m_worker) {
        ce::CloseHandle(m_worker);
        m_worker = ce::HANDLE{};
      }
      ReportOrWarn(0);
    } else {
      ReportOrWarn(static_cast<ce::DWORD>(m_withoutThumbnail.load()));
    }
  } else if (id == kTimerResume) {
    // One shot: the timer removes itself before it releases the worker.
    KillTimer(kTimerResume);
    ResumeWorker();
  } else if (id == kTimerFlingStep) {
    // Each tick asks the drag thread for one step, but not while a finger is catching the fling or
    // a step is still running.
    if (m_touch != kPressed && !m_catch && !m_dragBusy) ce::SetEvent(m_upMouseEvent);
  } else if (id == kTimerFlingSlow) {
    // Integer division brings the speed to zero: 10, 8, 6, 4, 3, 2, 1, 0. At zero the drag thread
    // ends the fling.
    if (!m_dragBusy && !m_catch) m_scrollDelta = m_scrollDelta * 4 / 5;
  }
}

// Called from the window's thread and from the drag thread. The lock keeps the worker from drawing
// on the canvas during the copy.
void CAlbumBrowserDlg::CopyCanvasToScreen() {
  if (!m_window) return;
  DrawLock lock;
  const ce::HDC dc = ce::GetDC(m_window);
  ce::BitBlt(dc, 0, m_gridTop, m_screenWidth, m_layout.gridHeight, m_canvas, 0, m_scrollOffset, ce::SRCCOPY);
  ce::ReleaseDC(m_window, dc);
}

// A positive delta, the finger moving down, lowers the offset towards the list's start; zero or a
// negative one takes the other branch.
void CAlbumBrowserDlg::Scroll(int32_t delta) {
  int32_t offset = m_scrollOffset - delta;
  if (delta > 0) {
    if (offset < 1) {
      m_scrollOffset = 0;
      return;
    }
  } else {
    // Three rows fill the view, so 5 rows allow at most 2 cell heights; with 3 rows or fewer the
    // limit is 0.
    offset = std::min(offset, std::max(0, (Rows() - 3) * m_layout.cellHeight));
  }
  m_scrollOffset = offset;
  CopyCanvasToScreen();
}

// Makes one scroll step per signal. A step with zero speed ends the motion: a caught fling becomes
// a drag under the finger, any other stops both fling timers and goes idle.
ce::DWORD CAlbumBrowserDlg::DragScrollThread(ce::LPVOID self) {
  auto* b = static_cast<CAlbumBrowserDlg*>(self);
  for (;;) {
    ce::WaitForSingleObject(b->m_upMouseEvent, ce::INFINITE);
    // Stop sets the flag before signalling, so this wake-up ends the thread.
    if (b->m_stop) return 0;
    if (b->m_dragBusy) continue;
    b->m_dragBusy = 1;
    b->Scroll(b->m_scrollDelta);
    if (std::abs(b->m_scrollDelta.load()) < 1) {
      if (b->m_catch) {
        b->m_catch = 0;
        b->m_touch = kDragging;
      } else {
        ce::KillTimer(b->m_window, kTimerFlingStep);
        ce::KillTimer(b->m_window, kTimerFlingSlow);
        b->m_touch = kIdle;
      }
    }
    b->m_dragBusy = 0;
  }
}

// Composes the full window in memory, then shows it in one copy or, on 320-pixel screens, as a
// slide from the right.
void CAlbumBrowserDlg::OnPaint() {
  { mfc::CPaintDC paint(this); }
  mfc::CClientDC dc(this);
  mfc::CDC memory;
  mfc::CBitmap frame;
  if (!memory.CreateCompatibleDC(&dc) || !frame.CreateCompatibleBitmap(&dc, m_screenWidth, m_screenHeight)) return;
  const ce::HGDIOBJ old = memory.SelectObject(&frame);
  // OpenPicture disables the button; the first paint after the viewer closes enables it again.
  if (!m_opening) m_exit.Enable(ce::TRUE);
  memory.FillSolidRect(0, 0, m_screenWidth, m_screenHeight, ce::RGB(0, 0, 0));
  if (m_background.GetSafeHandle()) {
    LumSwapFrame(0, 0, m_screenWidth, m_screenHeight, memory, m_background);
    LumSwapFrame(0, 0, m_screenWidth, m_layout.titleBarHeight, memory, m_background);
  }
  // Read once: without a string server each request waits for its time-out.
  if (m_title.IsEmpty() && m_strings != nullptr) m_title = m_strings->GetString(u"SHELL_MAIN_CAPTION_PHOTO", -1);
  ce::LOGFONT lf{};
  lf.lfHeight = 24;
  lf.lfWeight = ce::FW_NORMAL;
  lf.lfQuality = ce::CLEARTYPE_QUALITY;
  const char16_t face[] = u"Tahoma";
  std::copy(std::begin(face), std::end(face), lf.lfFaceName);
  mfc::CFont font;
  font.CreateFontIndirect(&lf);
  const ce::HGDIOBJ oldFont = memory.SelectObject(&font);
  memory.SetBkMode(ce::TRANSPARENT);
  memory.SetTextColor(ce::RGB(255, 255, 255));
  LumDrawOutLineText(memory, m_title.GetString(), ce::RECT{0, 0, m_screenWidth, m_layout.titleBarHeight},
                     ce::DT_CENTER | ce::DT_VCENTER | ce::DT_SINGLELINE, ce::RGB(0, 0, 0));
  memory.SelectObject(oldFont);
  m_exit.Paint(&memory, nullptr);
  {
    DrawLock lock;
    if (m_canvas.GetSafeHdc()) {
      ce::BitBlt(memory, 0, m_gridTop, m_screenWidth, m_layout.gridHeight, m_canvas, 0, m_scrollOffset, ce::SRCCOPY);
    }
  }
  // The paint after the viewer skips the slide, because m_ignorePen is still set then.
  if (m_screenWidth == 320 && !m_ignorePen) {
    int32_t s = 0;
    // Takes the steps from the table's end. Each shifts the screen left by d and fills the right s
    // columns with the new picture's left part: steps of 40 and 60 show 40, then 100 columns. The
    // steps must add up to the screen width, or old pixels stay at the left.
    for (int32_t i = m_slideLength - 1; i >= 0; --i) {
      const int32_t d = m_slide[static_cast<size_t>(i)];
      dc.BitBlt(0, 0, m_screenWidth - d, m_screenHeight, &dc, d, 0, ce::SRCCOPY);
      s += d;
      dc.BitBlt(m_screenWidth - s, 0, s, m_screenHeight, &memory, 0, 0, ce::SRCCOPY);
      ce::Sleep(50);
    }
  } else {
    dc.BitBlt(0, 0, m_screenWidth, m_screenHeight, &memory, 0, 0, ce::SRCCOPY);
  }
  // Pen input counts again once the album has been redrawn.
  m_ignorePen = 0;
  // Releases `frame` from the DC, since a selected bitmap cannot be deleted.
  memory.SelectObject(old);
}

ce::LRESULT CAlbumBrowserDlg::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // While the viewer is opening or open, activation must not release the held worker.
  if (msg == ce::WM_ACTIVATE && ce::LOWORD(static_cast<uintptr_t>(wParam)) != ce::WA_INACTIVE && !m_opening) {
    ResumeAfterViewer();
  }
  const ce::LRESULT result = CDialog::WindowProc(msg, wParam, lParam);
  // Handling the message may have destroyed the window, so the handle is tested before the skin
  // controls get the mouse.
  if (m_hWnd) DispatchMouse(msg, wParam, lParam);
  return result;
}

void CAlbumBrowserDlg::OnLButtonDown(ce::UINT, mfc::CPoint point) {
  // The heartbeat rests at 0 while the pen is down; the release reports the count again.
  ReportAlive(0);
  if (m_ignorePen) return;
  const ce::POINT p{point.x, point.y};
  if (!ce::PtInRect(&m_layout.grid, p)) {
    // Idle makes the following moves and the release do nothing.
    m_touch = kIdle;
    return;
  }
  m_downPoint = p;
  m_lastPoint = p;
  if (m_touch == kFlinging) {
    KillTimer(kTimerFlingStep);
    KillTimer(kTimerFlingSlow);
    // Catches a running fling: with the speed at 0 the drag thread's next step turns it into a
    // drag, so lifting the finger does not open a picture.
    m_catch = 1;
    m_scrollDelta = 0;
    Scroll(0);
    m_deltas = {};
    if (!m_dragBusy) ce::SetEvent(m_upMouseEvent);
  } else {
    m_touch = kPressed;
  }
}

void CAlbumBrowserDlg::OnMouseMove(ce::UINT, mfc::CPoint point) {
  // Three rows or fewer fit the view, so there is nothing to scroll.
  if (m_firstScan || Rows() <= 3) return;
  const ce::POINT p{point.x, point.y};
  if (!ce::PtInRect(&m_layout.grid, p) || m_touch == kIdle) return;
  // Keeps the three movements before the current one, the newest in the last place.
  m_deltas[0] = m_deltas[1];
  m_deltas[1] = m_deltas[2];
  m_deltas[2] = m_scrollDelta;
  m_scrollDelta = p.y - m_lastPoint.y;
  m_lastPoint = p;
  const int32_t delta = m_scrollDelta;
  // Compared per move, not from the point of contact: a move of 6 pixels starts a drag, while one
  // of 5 or less leaves a press a tap.
  if (std::abs(delta) > 5) {
    m_touch = kDragging;
    Scroll(delta);
  } else if (delta != 0 && m_touch != kPressed) {
    Scroll(delta);
  }
}

void CAlbumBrowserDlg::OnLButtonUp(ce::UINT, mfc::CPoint point) {
  ReportAlive(static_cast<ce::DWORD>(m_withoutThumbnail.load()));
  if (m_ignorePen) return;
  // Converts to canvas coordinates, in which the cells lie: y 100 with offset 160 and grid top 40
  // becomes 220.
  m_upPoint = ce::POINT{point.x, point.y + m_scrollOffset - m_gridTop};
  if (m_touch == kPressed) {
    OpenPicture();
    m_touch = kIdle;
  } else if (m_touch == kDragging) {
    if (Rows() <= 3) return;
    if (!m_dragBusy) ce::SetEvent(m_upMouseEvent);
    m_touch = kFlinging;
    m_dragBusy = 0;
    // The fling starts at twice the movement before the last one: moves of 6, 9 and 2 pixels give
    // 18.
    m_scrollDelta = 2 * m_deltas[2];
    SetTimer(kTimerFlingStep, kFlingMs);
    SetTimer(kTimerFlingSlow, kFlingMs);
  }
}

// Finds the tapped cell, holds the worker, shows the highlight and runs the viewer, then acts on
// the way the viewer closed.
void CAlbumBrowserDlg::OpenPicture() {
  int32_t index = -1;
  for (int32_t i = 0; i < static_cast<int32_t>(m_cells.size()) && i < m_pictures.count(); ++i) {
    auto* cell = m_cells[static_cast<size_t>(i)].get();
    if (ce::PtInRect(&cell->m_rect, m_upPoint)) {
      index = i;
      break;
    }
  }
  if (index < 0) return;
  auto* item = static_cast<CPhotoItem*>(m_pictures.item(index));
  // A picture without a thumbnail, be it pending or unreadable, does not open.
  if (!item->thumbnailReady) return;
  RemovePenMessages(m_hWnd);
  if (m_worker) {
    KillTimer(kTimerRefresh);
    // Holds the worker before its next picture; one already in progress is still completed.
    ce::ResetEvent(m_workerRun);
    m_workerSuspended = 1;
  }
  // Nothing reports while the viewer is open: the heartbeat rests at 0, which the supervisor
  // never takes for a hang, whether or not the worker is still there.
  ReportOrWarn(0);
  m_exit.Enable(ce::FALSE);
  auto* cell = m_cells[static_cast<size_t>(index)].get();
  // The highlight starts 10 pixels left of and above the cell, then is moved to stay on the screen
  // and below the grid's top.
  const int32_t x = std::min(cell->m_rect.left - 10, m_screenWidth - m_layout.highlightWidth);
  int32_t y = m_gridTop + cell->m_rect.top - 10 - m_scrollOffset;
  if (y < m_gridTop) y = m_gridTop;
  y = std::min(y, m_screenHeight - m_layout.highlightHeight);
  {
    mfc::CClientDC dc(this);
    item->highlight = 1;
    item->Draw(dc, x, y);
    item->highlight = 0;
  }
  // While set, activation does not resume the worker and painting leaves the exit button disabled.
  m_opening = 1;
  RemovePenMessages(m_hWnd);
  m_viewer.Open(&m_pictures, index);
  // Pen input stays ignored until the next paint.
  m_ignorePen = 1;
  m_opening = 0;
  // Stop has emptied the lists, so nothing after this may use `item` or `cell`.
  if (m_viewer.closedByRequest()) {
    Stop();
    EndDialog(0);
    return;
  }
  if (m_viewer.closedByCard()) {
    m_cardScanned = 1;
    EndWorker(1000);
    // A new worker starts below, so ResumeAfterViewer has nothing left to resume.
    m_workerSuspended = 0;
    m_scrollOffset = 0;
    ScanAll();
    BuildCells();
    {
      DrawLock lock;
      m_canvas.Clear();
    }
    DrawAllFrames();
    StartWorker();
    ResumeWorker();
    SetTimer(kTimerRefresh, kRefreshMs);
  }
  // The album was activated again while the viewer was still closing: the worker and the
  // heartbeat's timer resume here.
  ResumeAfterViewer();
  Invalidate(ce::FALSE);
}

// Ignored before the first scan, which covers the card anyway, and after an insertion already
// handled. The worker ends before the list and cells change, and a new one then starts from the
// first picture.
void CAlbumBrowserDlg::StorageCardInserted() {
  if (m_firstScan || m_cardScanned) return;
  m_cardScanned = 1;
  KillTimer(kTimerRefresh);
  EndWorker(2000);
  m_scrollOffset = 0;
  ScanFolder(mfc::CString(kCard), m_patterns, m_pictures, m_excluded, &MakePhotoItem);
  BuildCells();
  {
    DrawLock lock;
    m_canvas.Clear();
  }
  DrawAllFrames();
  DrawEmptyNotice();
  StartWorker();
  ResumeWorker();
  SetTimer(kTimerRefresh, kRefreshMs);
  Invalidate(ce::FALSE);
}

void CAlbumBrowserDlg::OnSkinControlClick(media::CSkinControl* control) {
  // Once stopping has begun, further clicks are ignored.
  if (control != &m_exit || m_stop) return;
  m_stop = 1;
  mfc::CString sound;
  LumCurrentDir(sound, ce::HMODULE{});
  sound += kClickSound;
  // Plays asynchronously, so closing does not wait for the sound.
  ce::PlaySound(sound.GetString(), ce::HMODULE{}, ce::SND_FILENAME | ce::SND_ASYNC | ce::SND_NOWAIT);
  Stop();
  EndDialog(0);
}

// Can be called repeatedly, as the destructor does after a normal close: handles already cleared
// are skipped. Both threads end before the lists are emptied, because they read them.
void CAlbumBrowserDlg::Stop() {
  m_stop = 1;
  if (m_worker) {
    // From the destructor the window may already be gone.
    if (m_hWnd) KillTimer(kTimerRefresh);
    EndWorker(2000);
  }
  if (m_dragThread) {
    ce::SetEvent(m_upMouseEvent);
    ce::WaitForSingleObject(m_dragThread, ce::INFINITE);
    ce::CloseHandle(m_dragThread);
    m_dragThread = ce::HANDLE{};
  }
  m_cells.clear();
  m_pictures.RemoveAll();
  m_patterns.RemoveAll();
  m_excluded.RemoveAll();
}

}  // namespace pictarn
