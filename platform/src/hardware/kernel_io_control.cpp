// KernelIoControl: the switches of the GPS receiver and the Bluetooth module, the identity
// codes and the restart request.
#include <algorithm>
#include <cstring>
#include <optional>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "platform/src/hardware/hardware_model.h"
#include "platform/src/power/restart.h"

namespace ce::sim {

// The copy includes the call log, so the caller can go through it without the lock.
HardwareState GetHardwareState(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.state;
}

// Empties only the log; the switch states and gpsResetCount stay.
void ClearHardwareCalls(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  hw.state.calls.clear();
}

// Replaces the identity as a whole, so fields the caller leaves at their defaults do not keep
// earlier values.
void SetHardwareIdentity(Device& device, HardwareIdentity identity) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  hw.identity = std::move(identity);
}

void SetDialUpLineUp(Device& device, bool up) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  hw.radio.dialUpLineUp = up;
}

RadioState GetRadioState(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.radio;
}

}  // namespace ce::sim

namespace ce {
namespace {

using Bytes = std::vector<uint8_t>;

BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// The closing zero is part of the answer and of its reported size.
Bytes TextBytes(const std::string& text) {
  Bytes b(text.begin(), text.end());
  b.push_back(0);
  return b;
}

// Low byte first, with a two-byte terminator: "ON" becomes 4F 00 4E 00 00 00, six bytes.
Bytes WideBytes(const std::u16string& text) {
  Bytes b;
  for (char16_t c : text) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>(c >> 8));
  }
  b.push_back(0);
  b.push_back(0);
  return b;
}

// Writes each word low byte first, whatever the host's byte order.
Bytes Words(std::initializer_list<uint32_t> words) {
  Bytes b;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(w >> (8 * i)));
  }
  return b;
}

// The answer of an identity or state code; nothing when the code is not one of them.
std::optional<Bytes> Answer(DWORD code, const sim::HardwareModel& hw, DWORD outSize) {
  const sim::HardwareIdentity& id = hw.identity;
  switch (code) {
    case IOCTL_HAL_GPS_POWER_STATE:
      return WideBytes(hw.state.gpsPower ? u"ON" : u"OFF");
    case IOCTL_HAL_PRODUCT_ID:
      return TextBytes(id.productId);
    case IOCTL_HAL_SERIAL_NUMBER:
      return TextBytes(id.serialNumber);
    case IOCTL_HAL_ROM_VERSION:
      return WideBytes(id.romVersion);
    case IOCTL_HAL_BOOT_LOADER:
      // A 4-byte buffer asks for the boot loader's version word, a larger one for the text.
      return outSize == 4 ? Words({id.bootLoaderWord}) : WideBytes(id.stepLoaderVersion);
    case IOCTL_HAL_PROCESSOR_INFO:
      return id.processorInfo;
    case IOCTL_HAL_MODEL_NAME:
      return WideBytes(id.modelName);
    case IOCTL_HAL_EBOOT_VERSION:
      return WideBytes(id.ebootVersion);
    case IOCTL_HAL_ATP_VERSION:
      return Words({id.atpVersion});
    case IOCTL_HAL_DEVICE_UUID:
      return id.uuid;
    case IOCTL_HAL_HARDWARE_SKU:
      return [&] {
        // Three words fill 12 bytes, with the SKU at offset 0 and the Bluetooth flag at 8; the
        // resize pads the answer with zeros to 32.
        Bytes b = Words({id.sku, 0, id.bluetoothFitted ? 1u : 0u});
        b.resize(32, 0);
        return b;
      }();
    case IOCTL_HAL_BT_POWER_STATE:
      return Bytes{static_cast<uint8_t>(hw.radio.bluetoothPower ? 1 : 0)};
    case IOCTL_HAL_DUN_LINE_STATE:
      return Bytes{static_cast<uint8_t>(hw.radio.dialUpLineUp ? 1 : 0)};
    default:
      return std::nullopt;
  }
}

// Must list the same codes as the switch in KernelIoControl. A code named only here would be
// logged and succeed without changing anything; one named only there would never reach its case.
bool IsSwitch(DWORD code) {
  return code == sim::kIoctlGpsPower || code == sim::kIoctlGpsReset || code == sim::kIoctlVirtualPortOpen ||
         code == IOCTL_HAL_BT_POWER || code == IOCTL_HAL_DUN_RELEASE;
}

}  // namespace

// A code is tried as a restart, then as a switch, then as a query. Restarts and switches leave
// bytesReturned at 0.
BOOL KernelIoControl(DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize, LPDWORD bytesReturned) {
  using namespace ce::sim;
  if (bytesReturned) *bytesReturned = 0;
  DeviceState& device = *Guest().device;
  auto& hw = Hardware(device);

  if (code == IOCTL_HAL_RESTART || code == IOCTL_HAL_RESTART_INSTALL) {
    if (code == IOCTL_HAL_RESTART_INSTALL) {
      uint32_t value = 0;
      if (in == nullptr || inSize < sizeof(value)) return Fail(ERROR_INVALID_PARAMETER);
      std::memcpy(&value, in, sizeof(value));
      // The install restart goes ahead only with the value 1; a refused one is not logged.
      if (value != 1) return Fail(ERROR_INVALID_PARAMETER);
    }
    {
      // The lock is released before the restart request, which may not return; held across it, the
      // mutex could stay locked.
      std::lock_guard<std::mutex> lock(hw.mu);
      hw.state.calls.push_back({code, 0, DeviceNowMicros(device)});
    }
    RequestRestartFromGuest(device);  // does not return while the device restarts
    return Fail(ERROR_GEN_FAILURE);
  }

  if (IsSwitch(code)) {
    uint32_t value = 0;
    if (in == nullptr || inSize < sizeof(value)) return Fail(ERROR_INVALID_PARAMETER);
    std::memcpy(&value, in, sizeof(value));
    std::lock_guard<std::mutex> lock(hw.mu);
    HardwareState& s = hw.state;
    switch (code) {
      case kIoctlGpsPower:
        s.gpsPower = value != 0;
        break;
      case kIoctlGpsReset:
        s.gpsResetReleased = value != 0;
        // Counts only the calls with a nonzero value, so a 0 followed by a 1 makes one reset.
        if (value != 0) ++s.gpsResetCount;
        break;
      case kIoctlVirtualPortOpen:
        s.virtualPortOpen = value != 0;
        break;
      case IOCTL_HAL_BT_POWER:
        hw.radio.bluetoothPower = value != 0;
        break;
      case IOCTL_HAL_DUN_RELEASE:
        // Keeps the number itself, where the other switches reduce it to on or off.
        hw.radio.dunReleaseLine = value;
        break;
      default:
        break;
    }
    s.calls.push_back({code, value, DeviceNowMicros(device)});
    return TRUE;
  }

  // Held from building the answer to logging it, so identity and state cannot change in between.
  std::lock_guard<std::mutex> lock(hw.mu);
  std::optional<Bytes> answer = Answer(code, hw, outSize);
  if (!answer) return Fail(ERROR_NOT_SUPPORTED);
  // A short buffer gets nothing rather than a cut answer: the GPS state "OFF" needs 8 bytes.
  // Neither this failure nor an unknown code is logged.
  if (out == nullptr || outSize < answer->size()) return Fail(ERROR_INVALID_PARAMETER);
  std::memcpy(out, answer->data(), answer->size());
  // Clears the rest of the buffer, so no old bytes follow the answer. bytesReturned still gives
  // the answer's own size.
  std::memset(static_cast<uint8_t*>(out) + answer->size(), 0, outSize - answer->size());
  if (bytesReturned) *bytesReturned = static_cast<DWORD>(answer->size());
  hw.state.calls.push_back({code, 0, DeviceNowMicros(device)});
  return TRUE;
}

}  // namespace ce
