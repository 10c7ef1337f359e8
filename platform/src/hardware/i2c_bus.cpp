// "I2C0:": the I2C bus with the FM transmitter chip at slave address 0x56.
#include <cstring>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "platform/src/hardware/builtin_devices.h"
#include "platform/src/hardware/hardware_model.h"

namespace ce::sim {
namespace {

// The write record does not hold the data itself but a token for a buffer registered in the
// hardware model. The values go into the model's register array, where GetFmChipState reads them.
class I2cBusHandle final : public IoObject {
 public:
  explicit I2cBusHandle(DeviceState& device) : device_(device) {}

  BOOL IoControl(DWORD code, void* in, DWORD inSize, void*, DWORD, DWORD* returned) override {
    if (returned) *returned = 0;
    if (code != IOCTL_I2C_WRITE) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    if (!CheckBuffer(in, inSize, sizeof(I2C_WRITE_RECORD))) return FALSE;
    const auto* record = static_cast<const uint8_t*>(in);
    const DWORD slave = LoadLe32(record);
    const uint8_t firstRegister = record[4];
    const DWORD token = LoadLe32(record + 8);
    const DWORD count = LoadLe32(record + 12);
    const DWORD caller = Guest().process->id;

    HardwareModel& hw = Hardware(device_);
    std::lock_guard<std::mutex> lock(hw.mu);
    auto buffer = hw.buffers.find(token);
    // The token must belong to the calling process and its buffer must hold count bytes, as the
    // loop below reads that many. These checks come before the simulated bus failure, so a
    // malformed record does not use one up.
    if (count == 0 || count > 256 || buffer == hw.buffers.end() || buffer->second.processId != caller ||
        buffer->second.size < count) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (slave != kFmChipAddress || hw.failI2cWrites > 0) {
      // A write to a wrong address also uses up one of the requested failures.
      if (hw.failI2cWrites > 0) --hw.failI2cWrites;
      SetLastError(ERROR_GEN_FAILURE);  // no acknowledge from the bus
      return FALSE;
    }
    const auto* values = static_cast<const uint8_t*>(buffer->second.data);
    for (DWORD i = 0; i < count; ++i) {
      // The register number wraps at 8 bits: 10 values from register 250 fill 250 to 255, then 0
      // to 3.
      const auto reg = static_cast<uint8_t>(firstRegister + i);
      hw.fm.registers[reg] = values[i];
      hw.fm.written[reg] = 1;
      // Counts registers written, not calls.
      ++hw.fm.writeCount;
    }
    if (returned) *returned = count;
    return TRUE;
  }

 private:
  DeviceState& device_;
};

}  // namespace

std::shared_ptr<IoObject> NewI2cBusHandle(DeviceState& device) { return std::make_shared<I2cBusHandle>(device); }

// Returns a copy made under the lock, so a write in progress is not seen half done.
FmChipState GetFmChipState(Device& device) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  return hw.fm;
}

// Replaces the count left from an earlier call instead of adding to it; 0 ends the failures.
void FailNextI2cWrites(Device& device, uint32_t count) {
  auto& hw = Hardware(device.State());
  std::lock_guard<std::mutex> lock(hw.mu);
  hw.failI2cWrites = count;
}

}  // namespace ce::sim
