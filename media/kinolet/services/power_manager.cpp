/*
 * Reads the backlight and power time-outs from the registry at construction, writes zeros or the
 * saved values back on request, and restores them at destruction. A thread of its own takes power
 * messages from a message queue, maps them with CodeForTransition and passes the result to Notify,
 * so listeners get the power codes on that thread. stop_ asks the loop to end, and thread_ going
 * back to 0 tells StopNotifications that it has ended.
 */
#include "media/kinolet/services/power_manager.h"

#include "ce/kernel.h"
#include "ce/msgqueue.h"
#include "ce/power.h"
#include "ce/sim/process_local.h"
#include "media/kinolet/services/reg_mng.h"

namespace kinolet {

namespace {

constexpr const char16_t* kBacklightKey = u"HKCU\\ControlPanel\\Backlight";
constexpr const char16_t* kBacklightNames[4] = {u"ACTimeout", u"BatteryTimeout", u"UseExt", u"UseBattery"};
constexpr const char16_t* kPowerKey = u"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Power\\Timeouts";
constexpr const char16_t* kPowerNames[6] = {u"ACUserIdle",   u"ACSystemIdle",   u"ACSuspend",
                                            u"BattUserIdle", u"BattSystemIdle", u"BattSuspend"};
constexpr ce::DWORD kMaxMessage = 1024;

const ce::sim::ProcessLocal<CPowerManager*> kCurrent;

std::optional<uint32_t> ReadSaved(const char16_t* key, const char16_t* name) {
  uint8_t bytes[4] = {};
  // Only a result of 1 means the bytes were filled in; 0 and -1 both count as absent. The low byte
  // comes first, so 2C 01 00 00 gives 300.
  if (TheRegMng().GetRegValueByKey(key, name, bytes, sizeof bytes) != 1) return std::nullopt;
  return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void SetNamedEvent(const char16_t* name) {
  const ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, name);
  if (event) {
    ce::SetEvent(event);
    ce::CloseHandle(event);
  }
}

}  // namespace

CPowerManager* ThePowerManager() { return kCurrent.Get(); }

CPowerManager::CPowerManager() {
  for (int i = 0; i < 4; ++i) backlight_[i] = ReadSaved(kBacklightKey, kBacklightNames[i]);
  for (int i = 0; i < 6; ++i) power_[i] = ReadSaved(kPowerKey, kPowerNames[i]);
  kCurrent.Get() = this;
}

CPowerManager::~CPowerManager() {
  // The thread calls Notify on this object, so it has to end before the members and the base go.
  // The two calls after it return at once for time-outs that are still on.
  StopNotifications();
  EnableBacklightTimeout(true);
  EnablePowerTimeout(true);
  if (kCurrent.Get() == this) kCurrent.Get() = nullptr;
}

bool CPowerManager::EnableBacklightTimeout(bool on) {
  if (on == backlightOn_) return false;
  backlightOn_ = on;
  CRegMng& reg = TheRegMng();
  if (on) {
    for (int i = 0; i < 4; ++i) {
      if (backlight_[i]) reg.SetRegValueByKey(kBacklightKey, kBacklightNames[i], *backlight_[i]);
    }
  } else {
    reg.SetRegValueByKey(kBacklightKey, u"ACTimeout", 0);
    reg.SetRegValueByKey(kBacklightKey, u"BatteryTimeout", 0);
  }
  // Signalled after the writes, so that whoever waits on the event reads the new values.
  SetNamedEvent(u"BackLightChangeEvent");
  return true;
}

bool CPowerManager::EnablePowerTimeout(bool on) {
  if (on == powerOn_) return false;
  powerOn_ = on;
  CRegMng& reg = TheRegMng();
  for (int i = 0; i < 6; ++i) {
    if (!on)
      reg.SetRegValueByKey(kPowerKey, kPowerNames[i], 0);
    else if (power_[i])
      reg.SetRegValueByKey(kPowerKey, kPowerNames[i], *power_[i]);
  }
  SetNamedEvent(u"PowerManager/ReloadActivityTimeouts");
  return true;
}

int32_t CPowerManager::CodeForTransition(uint32_t message, uint32_t flags) {
  if (message != ce::PBT_TRANSITION) return 0;
  // Off, critical and suspend must match the whole value, while on is a bit test that accepts
  // other bits beside it.
  if (flags == ce::POWER_STATE_OFF || flags == ce::POWER_STATE_CRITICAL || flags == ce::POWER_STATE_SUSPEND) {
    return kNotifyPowerOff;
  }
  if ((flags & ce::POWER_STATE_ON) != 0) return kNotifyPowerOn;
  return 0;
}

bool CPowerManager::StartNotifications() {
  if (!queue_) {
    ce::MSGQUEUEOPTIONS options{sizeof(ce::MSGQUEUEOPTIONS), 0, 0, kMaxMessage, ce::TRUE};
    queue_ = ce::CreateMsgQueue(nullptr, &options);
    if (!queue_) return false;
    request_ = ce::RequestPowerNotifications(queue_, ce::PBT_TRANSITION);
    if (!request_) {
      ce::CloseMsgQueue(queue_);
      queue_ = ce::HANDLE{};
      return false;
    }
  }
  if (thread_.load() == 0) {
    // Cleared before the thread starts; a flag left set by an earlier stop would end the new loop
    // at once.
    stop_.store(false);
    ce::DWORD id = 0;
    const ce::HANDLE thread = ce::CreateThread(nullptr, 0, &CPowerManager::ThreadMain, this, 0, &id);
    if (!thread) return false;
    thread_.store(thread.value);
  }
  return true;
}

ce::DWORD CPowerManager::ThreadMain(ce::LPVOID self) {
  static_cast<CPowerManager*>(self)->NotificationLoop();
  return 0;
}

void CPowerManager::NotificationLoop() {
  uint8_t buffer[kMaxMessage];
  while (!stop_.load()) {
    if (ce::WaitForSingleObject(queue_, 5) != ce::WAIT_OBJECT_0) continue;
    ce::DWORD got = 0;
    ce::DWORD flags = 0;
    // The two fields read below take 8 bytes, so a shorter message is dropped.
    if (!ce::ReadMsgQueue(queue_, buffer, sizeof buffer, &got, 1000, &flags) || got < 8) continue;
    const uint32_t message =
        buffer[0] | (buffer[1] << 8) | (buffer[2] << 16) | (static_cast<uint32_t>(buffer[3]) << 24);
    const uint32_t state = buffer[4] | (buffer[5] << 8) | (buffer[6] << 16) | (static_cast<uint32_t>(buffer[7]) << 24);
    const int32_t code = CodeForTransition(message, state);
    if (code != 0) Notify(code, nullptr, 0);
  }
  // Once thread_ is 0, StopNotifications may return and the object may be destroyed, so only the
  // local handle is used from here on.
  const ce::HANDLE self{thread_.exchange(0)};
  if (self) ce::CloseHandle(self);
}

void CPowerManager::StopNotifications() {
  // The queue is closed only after the loop has ended, because the loop waits on it. Do not call
  // this on the notification thread: it would wait for itself.
  stop_.store(true);
  while (thread_.load() != 0) ce::Sleep(10);
  if (request_) {
    ce::StopPowerNotifications(request_);
    request_ = ce::HANDLE{};
  }
  if (queue_) {
    ce::CloseMsgQueue(queue_);
    queue_ = ce::HANDLE{};
  }
}

}  // namespace kinolet
