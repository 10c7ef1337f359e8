// CPowerManager: keeps the backlight (and optionally the power time-outs) on while the player
// runs, and reports power transitions as codes 2001 / 2002 from its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>

#include "ce/types.h"
#include "media/kinolet/services/notifier.h"

namespace kinolet {

class CPowerManager : public CNotifier {
 public:
  CPowerManager();
  ~CPowerManager() override;

  bool StartNotifications();
  void StopNotifications();
  // False when already in that state. Off writes 0 time-outs; on writes back the saved ones
  // (a value that was absent is not written).
  bool EnableBacklightTimeout(bool on);
  bool EnablePowerTimeout(bool on);
  bool ThreadRunning() const { return thread_.load() != 0; }

  // Code for one power message: 2001, 2002, or 0 to ignore.
  static int32_t CodeForTransition(uint32_t message, uint32_t flags);

 private:
  static ce::DWORD ThreadMain(ce::LPVOID self);
  void NotificationLoop();

  ce::HANDLE queue_{};
  ce::HANDLE request_{};
  std::atomic<uint32_t> thread_{0};
  std::atomic<bool> stop_{false};
  bool backlightOn_ = true;
  bool powerOn_ = true;
  std::optional<uint32_t> backlight_[4];  // ACTimeout, BatteryTimeout, UseExt, UseBattery
  std::optional<uint32_t> power_[6];      // ACUserIdle ... BattSuspend
};

CPowerManager* ThePowerManager();

}  // namespace kinolet
