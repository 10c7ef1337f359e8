// Warden's hidden dialog: all of its state, its timers and its message handlers. The member
// functions live in one file per job (boot, boot configuration, heartbeat and launches,
// power and suspend, storage card and USB).
#pragma once

#include <cstdint>
#include <string>

#include "app_shell/warden/lumapi_binding.h"
#include "mfc/cwnd.h"

namespace warden {

inline constexpr ce::UINT kIddWarden = 102;

enum TimerId : ce::UINT_PTR {
  kTimerHeartbeat = 1,
  kTimerPower = 2,
  kTimerGps = 3,
  kTimerPhoto = 4,
  kTimerSuspend = 5,
  kTimerFm = 6,
};
inline constexpr ce::UINT kHeartbeatMs = 2000;
inline constexpr ce::UINT kPowerMs = 1500;
inline constexpr ce::UINT kGpsMs = 1000;
inline constexpr ce::UINT kPhotoMs = 12000;
inline constexpr ce::UINT kSuspendMs = 1000;
inline constexpr ce::UINT kFmMs = 1000;

class CWardenDlg : public mfc::CDialog {
 public:
  explicit CWardenDlg(LumApiBinding& lumApi);
  ~CWardenDlg() override;
  ce::BOOL OnInitDialog() override;

  // The boot-configuration step: "ZUVovud.ini" into the registry.
  void ApplyBootConfiguration();

 protected:
  void OnTimer(ce::UINT_PTR id) override;

 private:
  // Boot.
  void RunBootSequence();
  void CopyEngineFiles(bool toRoot, bool withStore);
  void StartWakeThread();
  // Boot configuration steps.
  void ApplyBacklight(const std::u16string& ini);
  void ApplyLanguages(const std::u16string& ini, const char16_t* skuSection);
  void ApplyTimeZone(const std::u16string& zone);
  // Heartbeat and launches.
  void HeartbeatTick();
  void OnLaunch(ce::WPARAM code);
  void FrontPhoneOrContacts(ce::HWND& cache, const char16_t* title, ce::UINT msg, ce::WPARAM w);
  void OnUsbCable(ce::WPARAM w);
  void OnKillProcess();
  // Power, suspend, wake, calls, watchdogs.
  void PowerTick();
  void GpsTick();
  void PhotoTick();
  void OnSuspendRequest();
  void SuspendTick();
  void OnWake();
  void OnCall(ce::WPARAM w);
  void FmMonitorTick();
  void ApplyFm(bool on);
  void TidyGpsVersion();
  // Storage card.
  void OnStorageCard(ce::WPARAM w);
  void RunAutorunCheck();

  // Messages to the other programs.
  static void Notice(ce::WPARAM code);
  static void BusyCursor(bool on);
  static void DebugCode(ce::WPARAM code);
  static void Start(const char16_t* program);
  static void ReplaceSlot(ce::HANDLE& slot, ce::HANDLE process);
  static void TerminateSlot(ce::HANDLE slot);

  LumApiBinding& lumApi_;

  int32_t igniterIdle_ = 0;
  int32_t startdeckIdle_ = 0;
  int32_t lastPhotoHeartbeat_ = 0;
  std::u16string navCaption_, navClass_, navPath_;
  ce::HANDLE navProcess_{}, photoProcess_{}, videoProcess_{}, killSlot_{};
  ce::HANDLE musicPause_{}, musicPlay_{};
  bool killSkip_ = false;
  ce::HWND phoneWindow_{}, contactsWindow_{};
  bool autorunArmed_ = true;
  bool bluetoothEnabled_ = false;
  int32_t gpsTicks_ = 0;
  int32_t suspendTicks_ = 0;
  int32_t fmStatus_ = 0;  // 0 not decided, 1 on, 2 off
  int32_t projectNumber_ = 0;
  bool bluetoothFitted_ = false;
  bool inCall_ = false;
  // Power record and FM switch memory.
  uint8_t lastLineState_ = 0;
  bool lowBatteryAlertGiven_ = false;
  bool fmSwitchMemory_ = false;
  // Wake.
  ce::HANDLE wakeEvent_{};
  ce::HANDLE wakeThread_{};
};

}  // namespace warden
