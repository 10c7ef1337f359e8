/*
 * Runs orbit-prediction passes in their own thread and wakes it through a named event. OrbThread
 * starts the module, records the result in the registry and then waits; Orb_Signal_Event opens the
 * event by name, so a signal sent before the thread has created it is dropped.
 */
#include "engine/store/orb_thread.h"

#include "ce/kernel.h"
#include "ce/registry.h"
#include "engine/base/le_bytes.h"
#include "engine/store/orb_exchange.h"

namespace {

constexpr const char16_t* kOrbEvent = u"ORB_event";

void Write_Orb_Value(uint32_t value) {
  ce::HKEY key{};
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"NVQGPS", 0, nullptr, ce::REG_OPTION_NON_VOLATILE, ce::KEY_ALL_ACCESS,
                         nullptr, &key, &disposition) != ce::ERROR_SUCCESS) {
    return;
  }
  uint8_t data[4];
  Le_Put_U32(data, value);
  ce::RegSetValueEx(key, u"ORB", 0, ce::REG_DWORD, data, sizeof data);
  ce::RegCloseKey(key);
}

}  // namespace

ce::DWORD OrbThread(ce::LPVOID param) {
  const OrbThreadArgs* args = static_cast<const OrbThreadArgs*>(param);
  ce::CeSetThreadPriority(ce::GetCurrentThread(), args->priority);
  const int started = Orb_Start(args->module, args->orb_path);
  Write_Orb_Value(started != 0 ? 1u : 0u);
  // Auto-reset and initially unset: signals that arrive during a pass merge into a single further
  // pass.
  const ce::HANDLE event = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, kOrbEvent);
  if (!event) return 0;
  // Setting stop does not end the wait; the event must be signalled too, and that wake-up still
  // runs a pass.
  while (args->stop->load() == 0) {
    ce::WaitForSingleObject(event, ce::INFINITE);
    int week = 0;
    uint32_t sow = 0;
    if (args->current_time == nullptr || args->current_time(args->user, &week, &sow) != 0) {
      week = 0;
      sow = 0;
    }
    Orb_Run_Pass(args->module, week, static_cast<int>(sow));
  }
  ce::CloseHandle(event);
  return 0;
}

void Orb_Signal_Event() {
  const ce::HANDLE event = ce::OpenEvent(ce::EVENT_ALL_ACCESS, ce::FALSE, kOrbEvent);
  if (!event) return;
  ce::SetEvent(event);
  ce::CloseHandle(event);
}
