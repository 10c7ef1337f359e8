// keybd_event: a program's key event into the device's own window system (never the host's).
#include "ce/keyboard.h"
#include "ce/windows.h"
#include "platform/sim/device_state.h"
#include "platform/src/windows/input.h"

namespace ce {

void keybd_event(BYTE vk, BYTE, DWORD flags, UINT_PTR) {
  sim::ThreadState& self = sim::Guest();
  sim::InjectKey(*self.device, vk, (flags & KEYEVENTF_KEYUP) == 0);
}

}  // namespace ce
