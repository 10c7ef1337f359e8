// The bridge's full-screen window: it tells the TV-out unit the device is up, forwards
// touches, keeps the display driver's TV-out function alive and closes on the unit's
// suspend, on a lost link or when the unit stays silent.
//
// Threads: a reader (port to lines), a boot thread ("$boot" until acknowledged) and a
// watchdog (link wait, keep-alive escape). They meet through events and the atomic link
// flag; each stops on the quit event and is joined when the window closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <string_view>

#include "ce/kernel.h"
#include "mfc/cwnd.h"
#include "tvbridge/tvout_config.h"

namespace tvbridge {

inline constexpr ce::UINT kIddTvbridge = 102;
inline constexpr int kTvOutEscape = 101;
inline constexpr uint32_t kEscapeOn = 1;
inline constexpr uint32_t kEscapeKeepAlive = 4;
inline constexpr uint32_t kEscapeOff = 0;
inline constexpr ce::DWORD kLinkWaitMs = 1000;
inline constexpr ce::DWORD kReadWaitMs = 50;

class CTvbridgeDlg : public mfc::CDialog {
 public:
  CTvbridgeDlg();
  ~CTvbridgeDlg() override;
  ce::BOOL OnInitDialog() override;

  // Writes the bytes as one port write; false (nothing sent) while the port is closed or
  // the link is down.
  bool SendBytes(std::string_view bytes);
  void DisplayEscape(uint32_t value);

 protected:
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  void OnLButtonUp(ce::UINT flags, mfc::CPoint point) override;
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC*) override { return ce::TRUE; }

 private:
  bool OpenPort();
  void SendTouch(std::string_view prefix, mfc::CPoint point);
  void HandleLine(std::string_view line);
  void CloseBridge();
  void StopThreads();
  ce::HANDLE StartThread(ce::LPTHREAD_START_ROUTINE routine);

  static ce::DWORD ReaderThread(ce::LPVOID self);
  static ce::DWORD BootThread(ce::LPVOID self);
  static ce::DWORD WatchdogThread(ce::LPVOID self);
  void RunReader();
  void RunBoot();
  void RunWatchdog();
  void PostClose();

  TvOutConfig config_;
  std::atomic<uint8_t> link_{0};
  bool autoClose_ = true;
  std::atomic<uint8_t> waitingForLink_{0};
  ce::HANDLE port_ = ce::INVALID_HANDLE_VALUE;
  ce::CRITICAL_SECTION portLock_{};
  int screenWidth_ = 0;
  int screenHeight_ = 0;
  ce::HDC display_{};
  ce::CRITICAL_SECTION displayLock_{};

  // Auto-reset, not signalled at creation.
  ce::HANDLE linkUp_{};
  ce::HANDLE linkDown_{};
  ce::HANDLE watchdogStop_{};
  ce::HANDLE bootGo_{};
  ce::HANDLE ack_{};
  // Manual-reset: every worker ends when it is set.
  ce::HANDLE quit_{};

  ce::HANDLE reader_{};
  ce::HANDLE watchdog_{};
  ce::HANDLE boot_{};
  bool closed_ = false;
};

}  // namespace tvbridge
