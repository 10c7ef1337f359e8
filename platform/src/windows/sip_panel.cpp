// The software input panel's state: shown or hidden, nothing drawn.
#include <mutex>

#include "ce/kernel.h"
#include "ce/sip.h"
#include "platform/src/common/device_extension.h"
#include "platform/sim/device_state.h"

namespace ce::sim {
namespace {

struct SipState {
  explicit SipState(DeviceState&) {}
  std::mutex mu;
  bool shown = false;
  int changes = 0;
};

}  // namespace

bool SipPanelShown(Device& device) {
  auto& s = DeviceExtension<SipState>(device);
  std::lock_guard lock(s.mu);
  return s.shown;
}

int SipPanelChanges(Device& device) {
  auto& s = DeviceExtension<SipState>(device);
  std::lock_guard lock(s.mu);
  return s.changes;
}

}  // namespace ce::sim

namespace ce {

BOOL SipShowIM(DWORD flags) {
  if (flags != SIPF_ON && flags != SIPF_OFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto& s = sim::DeviceExtension<sim::SipState>(*sim::Guest().device);
  std::lock_guard lock(s.mu);
  const bool shown = flags == SIPF_ON;
  if (s.shown != shown) ++s.changes;
  s.shown = shown;
  return TRUE;
}

}  // namespace ce
