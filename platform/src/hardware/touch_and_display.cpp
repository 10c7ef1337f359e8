// The touch calibration call and the display driver's escapes.
#include <cstring>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "platform/src/hardware/hardware_model.h"

namespace ce::sim {

uint32_t TouchCalibrationCount(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.calibrations;
}

std::vector<DisplayEscapeCall> DisplayEscapes(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.escapes;
}

int DisplayDriverEscape(Device& device, int escape, const void* input, int inputSize) {
  constexpr int kTvOutEscape = 101;
  if (escape != kTvOutEscape) return 0;
  if (input == nullptr || inputSize < 4) return -1;
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  const auto* bytes = static_cast<const uint8_t*>(input);
  hw.escapes.push_back({escape, std::vector<uint8_t>(bytes, bytes + inputSize)});
  return 1;
}

}  // namespace ce::sim

namespace ce {

BOOL TouchCalibrate() {
  auto& hw = sim::Hardware(*sim::Guest().device);
  std::u16string data;
  bool succeeds = false;
  {
    std::lock_guard<std::mutex> lock(hw.mu);
    ++hw.calibrations;
    data = hw.identity.calibrationData;
    succeeds = hw.identity.calibrationSucceeds;
  }
  if (!succeeds) return FALSE;
  HKEY key;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\TOUCH", 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    return FALSE;
  }
  const LONG result = RegSetValueEx(key, u"CalibrationData", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                    static_cast<DWORD>((data.size() + 1) * sizeof(char16_t)));
  RegCloseKey(key);
  return result == ERROR_SUCCESS ? TRUE : FALSE;
}

}  // namespace ce
