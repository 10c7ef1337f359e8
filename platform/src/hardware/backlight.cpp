// "BKL1:": the backlight driver. Control 2 applies the brightness stored for the current
// power source.
#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "platform/src/hardware/builtin_devices.h"
#include "platform/src/hardware/hardware_model.h"
#include "platform/src/power/battery.h"

namespace ce::sim {
namespace {

DWORD StoredBrightness(bool onExternalPower) {
  HKEY key;
  DWORD value = 0;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, u"ControlPanel\\Backlight", 0, 0, &key) != ERROR_SUCCESS) return 0;
  DWORD type = 0;
  DWORD size = sizeof(value);
  if (RegQueryValueEx(key, onExternalPower ? u"ACBrightness" : u"BattBrightness", nullptr, &type,
                      reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    value = 0;
  }
  RegCloseKey(key);
  return value;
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
    const DWORD brightness = StoredBrightness(CurrentPowerStatus(device_).acLine == 1);
    HardwareModel& hw = Hardware(device_);
    std::lock_guard<std::mutex> lock(hw.mu);
    hw.backlight.mode = LoadLe32(in);
    hw.backlight.brightness = brightness;
    ++hw.backlight.setCount;
    return TRUE;
  }

 private:
  DeviceState& device_;
};

}  // namespace

std::shared_ptr<IoObject> NewBacklightHandle(DeviceState& device) { return std::make_shared<BacklightHandle>(device); }

BacklightState GetBacklightState(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.backlight;
}

}  // namespace ce::sim
