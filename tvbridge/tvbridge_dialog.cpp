/*
 * Runs the TV-out bridge as a full-screen dialog with up to three worker threads. The watchdog
 * sends keep-alive escapes to the display driver and, once the link is reported, releases the boot
 * thread, which sends the boot line until the reader thread sees the acknowledgement. Touches go
 * from the window's thread straight to the port. Workers end the bridge only by posting WM_CLOSE;
 * the window's thread then stops and joins them before it releases the display, events and port
 * they share.
 */
#include "tvbridge/tvbridge_dialog.h"

#include "app_shell/shellcommon/shell_messages.h"
#include "ce/display_escape.h"
#include "ce/serial.h"
#include "ce/windows.h"
#include "tvbridge/tvout_line.h"

namespace tvbridge {
namespace {

// Auto-reset: one satisfied wait uses the signal up.
ce::HANDLE NewAutoEvent() { return ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr); }

// Clearing the handle makes a second call harmless.
void CloseIfSet(ce::HANDLE& h) {
  if (h) ce::CloseHandle(h);
  h = ce::HANDLE{};
}

}  // namespace

CTvbridgeDlg::CTvbridgeDlg() : mfc::CDialog(kIddTvbridge) {
  ce::InitializeCriticalSection(&portLock_);
  ce::InitializeCriticalSection(&displayLock_);
  onMessage(shell::WM_AP_TV_LINK_STATE, [this](ce::WPARAM w, ce::LPARAM) -> ce::LRESULT {
    if (w != 0) {
      ce::SetEvent(linkUp_);
      link_.store(1);
    } else {
      ce::SetEvent(linkDown_);
      link_.store(0);
      // Sent, not posted: the bridge is already shut down when this returns. With link_ at 0
      // first, SendBytes refuses anything more.
      SendMessage(ce::WM_CLOSE);
    }
    return 0;
  });
  onMessage(ce::WM_CLOSE, [this](ce::WPARAM, ce::LPARAM) -> ce::LRESULT {
    CloseBridge();
    EndDialog(ce::IDCANCEL);
    return 0;
  });
}

// Must come before the locks are deleted, as running workers still enter them. After a normal
// WM_CLOSE this call does nothing.
CTvbridgeDlg::~CTvbridgeDlg() {
  CloseBridge();
  ce::DeleteCriticalSection(&portLock_);
  ce::DeleteCriticalSection(&displayLock_);
}

// The events and the display context must exist before the first thread starts, since the threads
// use them at once. This blocks the window's thread for about 550 ms, so a link report arriving
// meanwhile is handled only after it returns.
ce::BOOL CTvbridgeDlg::OnInitDialog() {
  mfc::CDialog::OnInitDialog();
  link_.store(0);
  for (ce::HANDLE* h : {&linkUp_, &linkDown_, &watchdogStop_, &bootGo_, &ack_}) {
    CloseIfSet(*h);
    *h = NewAutoEvent();
  }
  CloseIfSet(quit_);
  // Manual-reset, because all the workers wait on it: an auto-reset event would wake just one of
  // them.
  quit_ = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);

  LoadTvOutConfig(u".\\Tvbridge.xml", config_);
  autoClose_ = config_.autoClose;
  display_ = ce::CreateDC(u"DISPLAY", nullptr, nullptr, nullptr);
  if (autoClose_) {
    // Set before the thread starts, as the watchdog reads it in its first pass.
    waitingForLink_.store(1);
    if (!watchdog_) watchdog_ = StartThread(&WatchdogThread);
  } else {
    // Without auto-close there is no watchdog or boot exchange, so the output is switched on right
    // away.
    DisplayEscape(kEscapeOn);
  }
  ce::Sleep(50);
  SetAppIcon();
  screenWidth_ = ce::GetSystemMetrics(ce::SM_CXSCREEN);
  screenHeight_ = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  SetWindowPos(ce::HWND_TOPMOST, 0, 0, screenWidth_, screenHeight_, ce::SWP_SHOWWINDOW);
  OpenPort();
  ce::Sleep(500);
  if (port_ != ce::INVALID_HANDLE_VALUE && !reader_) reader_ = StartThread(&ReaderThread);
  // Started even when the port did not open: its sends then fail and it closes the bridge.
  if (autoClose_ && !boot_) boot_ = StartThread(&BootThread);
  return ce::TRUE;
}

ce::HANDLE CTvbridgeDlg::StartThread(ce::LPTHREAD_START_ROUTINE routine) {
  const ce::HANDLE t = ce::CreateThread(nullptr, 0, routine, this, 0, nullptr);
  if (!t) return t;
  ce::SetThreadPriority(t, ce::THREAD_PRIORITY_NORMAL);
  return t;
}

bool CTvbridgeDlg::OpenPort() {
  port_ = ce::CreateFile(config_.port.c_str(), ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_EXISTING, 0,
                         nullptr);
  if (!port_ || port_ == ce::INVALID_HANDLE_VALUE) {
    // A null handle is turned into INVALID_HANDLE_VALUE, the one value the other methods test for.
    port_ = ce::INVALID_HANDLE_VALUE;
    return false;
  }
  ce::DCB dcb{};
  // Reading the current state first keeps the driver's values for the fields not set below.
  ce::GetCommState(port_, &dcb);
  dcb.BaudRate = config_.baudRate;
  dcb.Parity = static_cast<ce::BYTE>(config_.parity);
  dcb.fParity = config_.parity != ce::NOPARITY ? 1 : 0;
  // Zero bytes received are kept, not discarded.
  dcb.fNull = 0;
  dcb.ByteSize = config_.dataBits;
  dcb.StopBits = config_.stopBits;
  ce::SetCommState(port_, &dcb);
  // Reads return as soon as a byte is there and wait at most a short while for it, so the
  // reader sees the quit event.
  ce::COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = ce::MAXDWORD;
  timeouts.ReadTotalTimeoutMultiplier = ce::MAXDWORD;
  timeouts.ReadTotalTimeoutConstant = kReadWaitMs;
  ce::SetCommTimeouts(port_, &timeouts);
  return true;
}

// The boot thread and the window's thread both send; the lock keeps their lines from mixing. A
// partial write counts as a failure.
bool CTvbridgeDlg::SendBytes(std::string_view bytes) {
  if (port_ == ce::INVALID_HANDLE_VALUE || link_.load() == 0) return false;
  ce::DWORD written = 0;
  ce::EnterCriticalSection(&portLock_);
  const ce::BOOL ok = ce::WriteFile(port_, bytes.data(), static_cast<ce::DWORD>(bytes.size()), &written, nullptr);
  ce::LeaveCriticalSection(&portLock_);
  return ok && written == bytes.size();
}

// The value goes out low byte first: 4 becomes 04 00 00 00. The lock also covers the deletion in
// CloseBridge, after which display_ is empty and nothing is sent.
void CTvbridgeDlg::DisplayEscape(uint32_t value) {
  const uint8_t input[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  ce::EnterCriticalSection(&displayLock_);
  if (display_) ce::ExtEscape(display_, kTvOutEscape, sizeof input, reinterpret_cast<const char*>(input), 0, nullptr);
  ce::LeaveCriticalSection(&displayLock_);
}

// The result is dropped: a touch made without a link is lost, not queued.
void CTvbridgeDlg::SendTouch(std::string_view prefix, mfc::CPoint point) {
  SendBytes(TouchLine(prefix, point.x, point.y, screenWidth_, screenHeight_));
}

void CTvbridgeDlg::OnLButtonDown(ce::UINT flags, mfc::CPoint point) {
  SendTouch(kTouchDown, point);
  mfc::CDialog::OnLButtonDown(flags, point);
}

void CTvbridgeDlg::OnLButtonUp(ce::UINT flags, mfc::CPoint point) {
  SendTouch(kTouchUp, point);
  mfc::CDialog::OnLButtonUp(flags, point);
}

// Nothing is drawn, but BeginPaint must validate the window or WM_PAINT would keep coming.
void CTvbridgeDlg::OnPaint() {
  ce::PAINTSTRUCT ps{};
  ce::BeginPaint(m_hWnd, &ps);
  ce::EndPaint(m_hWnd, &ps);
}

// A worker must post here: with SendMessage it would wait for the window's thread while
// StopThreads waits for the worker.
void CTvbridgeDlg::PostClose() { PostMessage(ce::WM_CLOSE); }

// Runs on the reader thread. The acknowledgement wakes RunBoot and switches the output on.
void CTvbridgeDlg::HandleLine(std::string_view line) {
  switch (ClassifyLine(line)) {
    case TvLineKind::BootAck:
      ce::SetEvent(ack_);
      if (link_.load() != 0) DisplayEscape(kEscapeOn);
      break;
    case TvLineKind::Suspend:
      PostClose();
      break;
    case TvLineKind::Ignored:
      break;
  }
}

ce::DWORD CTvbridgeDlg::ReaderThread(ce::LPVOID self) {
  static_cast<CTvbridgeDlg*>(self)->RunReader();
  return 0;
}
ce::DWORD CTvbridgeDlg::BootThread(ce::LPVOID self) {
  static_cast<CTvbridgeDlg*>(self)->RunBoot();
  return 0;
}
ce::DWORD CTvbridgeDlg::WatchdogThread(ce::LPVOID self) {
  static_cast<CTvbridgeDlg*>(self)->RunWatchdog();
  return 0;
}

void CTvbridgeDlg::RunReader() {
  // Lives across reads, so a line split between two chunks is still put together.
  TvLineReader reader;
  uint8_t chunk[64];
  while (ce::WaitForSingleObject(quit_, 0) == ce::WAIT_TIMEOUT) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(port_, chunk, sizeof chunk, &got, nullptr)) {
      // A port that fails (its device went away) is polled slowly until the bridge closes.
      if (ce::WaitForSingleObject(quit_, kReadWaitMs) != ce::WAIT_TIMEOUT) return;
      continue;
    }
    for (ce::DWORD i = 0; i < got; ++i) {
      if (reader.Push(chunk[i])) HandleLine(reader.Line());
    }
  }
}

// Waits for the watchdog's go, then makes up to retryCount attempts, each waiting checkTimerMs for
// the answer. With 3 and 500, boots leave at about 550, 1050 and 1550 ms and the close follows
// near 2050. A late answer to an earlier boot also ends the loop.
void CTvbridgeDlg::RunBoot() {
  const ce::HANDLE go[2] = {quit_, bootGo_};
  if (ce::WaitForMultipleObjects(2, go, ce::FALSE, ce::INFINITE) != ce::WAIT_OBJECT_0 + 1) return;
  const ce::HANDLE answer[2] = {quit_, ack_};
  for (uint32_t attempt = 0; attempt < config_.retryCount; ++attempt) {
    if (ce::WaitForSingleObject(quit_, 0) != ce::WAIT_TIMEOUT) return;
    // A failed send uses up an attempt without waiting, so with no port all attempts fail at once.
    if (!SendBytes(kBootLine)) continue;
    const ce::DWORD r = ce::WaitForMultipleObjects(2, answer, ce::FALSE, config_.checkTimerMs);
    if (r == ce::WAIT_OBJECT_0) return;
    if (r == ce::WAIT_OBJECT_0 + 1) return;
  }
  PostClose();
}

void CTvbridgeDlg::RunWatchdog() {
  uint32_t cycles = 0;
  for (;;) {
    DisplayEscape(kEscapeKeepAlive);
    if (autoClose_ && waitingForLink_.load() != 0) {
      // Counted before the wait: with a retryCount of 3 the bridge closes after two full waits
      // without a link.
      if (++cycles >= config_.retryCount) {
        waitingForLink_.store(0);
        PostClose();
        return;
      }
      const ce::HANDLE wait[2] = {quit_, linkUp_};
      const ce::DWORD r = ce::WaitForMultipleObjects(2, wait, ce::FALSE, kLinkWaitMs);
      if (r == ce::WAIT_OBJECT_0) return;
      if (r == ce::WAIT_OBJECT_0 + 1) {
        // This wait used up linkUp_, so the boot thread gets an event of its own.
        ce::SetEvent(bootGo_);
        waitingForLink_.store(0);
      }
      continue;
    }
    // An interval of 0 would make the keep-alive spin: it waits at least 1 ms.
    const ce::HANDLE wait[2] = {quit_, watchdogStop_};
    const ce::DWORD interval = config_.retryIntervalMs == 0 ? 1 : config_.retryIntervalMs;
    if (ce::WaitForMultipleObjects(2, wait, ce::FALSE, interval) != ce::WAIT_TIMEOUT) return;
  }
}

// Call only from the window's thread: a worker would wait for itself. Null checks cover threads
// that were never started.
void CTvbridgeDlg::StopThreads() {
  if (quit_) ce::SetEvent(quit_);
  if (watchdogStop_) ce::SetEvent(watchdogStop_);
  for (ce::HANDLE* t : {&watchdog_, &reader_, &boot_}) {
    if (*t) {
      ce::WaitForSingleObject(*t, ce::INFINITE);
      CloseIfSet(*t);
    }
  }
}

void CTvbridgeDlg::CloseBridge() {
  if (closed_) return;
  closed_ = true;
  // Joining first makes the off escape the last one, with no keep-alive after it, and leaves no
  // thread using the handles closed below.
  StopThreads();
  DisplayEscape(kEscapeOff);
  ce::EnterCriticalSection(&displayLock_);
  if (display_) ce::DeleteDC(display_);
  display_ = ce::HDC{};
  ce::LeaveCriticalSection(&displayLock_);
  for (ce::HANDLE* h : {&linkUp_, &linkDown_, &watchdogStop_, &bootGo_, &ack_, &quit_}) CloseIfSet(*h);
  if (port_ != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(port_);
  port_ = ce::INVALID_HANDLE_VALUE;
}

}  // namespace tvbridge
