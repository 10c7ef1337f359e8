// Register blocks at fixed kernel addresses, and caller buffers named by 32-bit tokens.
#include <atomic>

#include "ce/devices.h"
#include "ce/kernel.h"
#include "platform/src/hardware/hardware_model.h"

namespace ce::sim {

// The offset counts bytes, so 8 reads gpio[2]. An unaligned offset or one past the block reads as
// 0, which a caller cannot tell from a register that holds 0.
uint32_t ReadGpioRegister(Device& device, uint32_t offset) {
  auto& hw = Hardware(device.State());
  if (offset % 4 != 0 || offset / 4 >= hw.gpio.size()) return 0;
  return std::atomic_ref<DWORD>(hw.gpio[offset / 4]).load();
}

uint32_t ReadKeyLock(Device& device) { return std::atomic_ref<DWORD>(Hardware(device.State()).keyLock).load(); }

}  // namespace ce::sim

namespace ce {

volatile DWORD* KernelAddressToPointer(DWORD address, DWORD bytes) {
  auto& hw = sim::Hardware(*sim::Guest().device);
  // The sums are 64-bit, so an address near the top of the 32-bit range plus its length cannot
  // wrap round and pass the range check.
  const uint64_t end = static_cast<uint64_t>(address) + bytes;
  const uint64_t gpioEnd = static_cast<uint64_t>(kGpioBlockAddress) + hw.gpio.size() * sizeof(DWORD);
  if (address >= kGpioBlockAddress && end <= gpioEnd && address % 4 == 0) {
    return &hw.gpio[(address - kGpioBlockAddress) / 4];
  }
  if (address == kKeyLockAddress && bytes <= sizeof(DWORD)) return &hw.keyLock;
  SetLastError(ERROR_INVALID_ADDRESS);
  return nullptr;
}

DWORD MapCallerBuffer(void* buffer, DWORD size) {
  sim::ThreadState& self = sim::Guest();
  if (buffer == nullptr || size == 0) {
    self.last_error = ERROR_INVALID_PARAMETER;
    return 0;
  }
  auto& hw = sim::Hardware(*self.device);
  std::lock_guard<std::mutex> lock(hw.mu);
  // The token is stored with the calling process's id, which UnmapCallerBuffer compares before it
  // removes the entry. Only the pointer and size are kept, not the buffer's contents.
  const DWORD token = hw.nextToken++;
  hw.buffers[token] = {self.process->id, buffer, size};
  return token;
}

// A token that is unknown or belongs to another process is ignored without setting an error.
void UnmapCallerBuffer(DWORD token) {
  sim::ThreadState& self = sim::Guest();
  auto& hw = sim::Hardware(*self.device);
  std::lock_guard<std::mutex> lock(hw.mu);
  auto it = hw.buffers.find(token);
  if (it != hw.buffers.end() && it->second.processId == self.process->id) hw.buffers.erase(it);
}

}  // namespace ce
