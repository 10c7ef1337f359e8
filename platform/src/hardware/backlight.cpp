// "BKL1:": the backlight driver. Control 2 applies the brightness stored for the current
// power source.
#include "ce/devices.h"
#include "platform/src/kernel/objects.h"
#include "platform/src/registry/registry.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "platform/src/hardware/builtin_devices.h"
#include "platform/src/hardware/hardware_model.h"
#include "platform/src/power/battery.h"

namespace ce::sim {
namespace {

constexpr const char16_t* kChangeEvent = u"BackLightChangeEvent";

// Reads the registry directly: works on guest and host threads alike.
DWORD StoredBrightness(DeviceState& device) {
  // Any line status other than 1 selects the battery value.
  const bool external = CurrentPowerStatus(device).acLine == 1;
  HKEY key;
  DWORD value = 0;
  if (device.registry->OpenKey(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", 0, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  // A failed query or a value of another type ends as 0, even if the query had already written to
  // value.
  if (device.registry->QueryValue(key, external ? u"ACBrightness" : u"BattBrightness", &type,
                                  reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    value = 0;
  }
  device.registry->CloseKey(key);
  return value;
}

// The driver's wait on the change event: a signal since the last look applies the stored
// brightness again.
void TakeChangeSignal(DeviceState& device) {
  // The two locks are taken in turn and never held together, and the registry is read under
  // neither. The shared pointer copied under hw.mu keeps the event alive in between. If the stored
  // object is not an event, the cast gives null and nothing happens.
  HardwareModel& hw = Hardware(device);
  std::shared_ptr<EventObject> event;
  {
    std::lock_guard<std::mutex> lock(hw.mu);
    event = std::dynamic_pointer_cast<EventObject>(hw.backlightEvent);
  }
  if (!event) return;
  bool signalled = false;
  {
    // Test and reset happen under one lock, so a signal arriving between them cannot be lost.
    auto lock = device.scheduler.Lock();
    signalled = event->signalled_;
    event->signalled_ = false;
  }
  if (!signalled) return;
  const DWORD brightness = StoredBrightness(device);
  std::lock_guard<std::mutex> lock(hw.mu);
  hw.backlight.brightness = brightness;
  ++hw.backlight.changeSignals;
}

class BacklightHandle final : public IoObject {
 public:
  explicit BacklightHandle(DeviceState& device) : device_(device) {}

  BOOL IoControl(DWORD code, void* in, DWORD inSize, void*, DWORD, DWORD* returned) override {
    if (returned) *returned = 0;
    if (code != IOCTL_BKL_SET_MODE) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    if (!CheckBuffer(in, inSize, sizeof(DWORD))) return FALSE;
    // A pending signal is taken first, so that it is counted in changeSignals and not left for a
    // later call.
    TakeChangeSignal(device_);
    // Read before hw.mu is taken, to keep registry work outside the lock.
    const DWORD brightness = StoredBrightness(device_);
    HardwareModel& hw = Hardware(device_);
    std::lock_guard<std::mutex> lock(hw.mu);
    hw.backlight.mode = LoadLe32(in);
    hw.backlight.brightness = brightness;
    ++hw.backlight.setCount;
    return TRUE;
  }

 private:
  // A plain reference: the device state has to outlive the handle.
  DeviceState& device_;
};

}  // namespace

std::shared_ptr<IoObject> NewBacklightHandle(DeviceState& device) { return std::make_shared<BacklightHandle>(device); }

// The event is found or created by name, so a program opening that name can signal the same
// object. Keeping the pointer in the hardware model holds the event even when no program has it
// open.
void InstallBacklightDriver(DeviceState& device) {
  bool existed = false;
  auto event = device.names.FindOrCreate(
      kChangeEvent, [] { return std::make_shared<EventObject>(false, false); }, &existed);
  HardwareModel& hw = Hardware(device);
  std::lock_guard<std::mutex> lock(hw.mu);
  hw.backlightEvent = event;
}

// Takes a pending signal before copying, so the result already shows a brightness change that was
// signalled but not yet applied.
BacklightState GetBacklightState(Device& device) {
  TakeChangeSignal(device.State());
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.backlight;
}

}  // namespace ce::sim
