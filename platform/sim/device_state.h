// Inner state of a device, its guest processes and their threads.
#pragma once

#include <atomic>
#include <cstdio>
#include <condition_variable>
#include <deque>
#include <functional>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "ce/sim/process_local.h"
#include "ce/systime.h"
#include "platform/sim/clock.h"
#include "platform/src/files/power_cut_gate.h"
#include "platform/src/kernel/handle_table.h"
#include "platform/src/kernel/scheduler.h"

namespace ce::sim {

class MutexObject;
class MappingObject;
class Registry;

// The newest lines of the debug log, kept in memory for readers; "debug.log" in the root keeps
// every line. A device that runs for days writes lines all the while: the oldest go first.
struct DebugLines {
  static constexpr size_t kKept = 16384;
  std::deque<std::string> lines;
  uint64_t dropped = 0;  // lines logged before the first of `lines`
  void push_back(std::string line) {
    lines.push_back(std::move(line));
    if (lines.size() > kKept) {
      lines.pop_front();
      ++dropped;
    }
  }
  uint64_t Total() const { return dropped + lines.size(); }
};
class FileSystem;
struct ProcessState;
struct DeviceState;

// A guest thread's message queue; only its own thread takes messages from it.
struct MessageQueue : Waitable {
  std::deque<MSG> messages;
  HWND filter_hwnd = nullptr;  // filter of the pending GetMessage
  UINT filter_min = 0;
  UINT filter_max = 0;

  static bool Matches(const MSG& m, HWND hwnd, UINT min, UINT max) {
    return (!hwnd || m.hwnd == hwnd) && ((min == 0 && max == 0) || (m.message >= min && m.message <= max));
  }
  bool TryAcquire(ThreadState&, bool&) override;
};

struct ThreadState : Waitable {
  DWORD id = 0;
  std::shared_ptr<ProcessState> process;
  DeviceState* device = nullptr;
  bool is_main = false;

  DWORD last_error = 0;
  std::atomic<int> priority{251};  // device default (normal); recorded only

  // Under the scheduler lock.
  bool ended = false;
  DWORD exit_code = STILL_ACTIVE;
  WaitBlock* current_wait = nullptr;
  const ThreadState* joining = nullptr;  // unwinding, waits for this ending sibling
  GuestFiber* fiber = nullptr;           // virtual time: the fiber the thread runs on
  std::vector<std::shared_ptr<MutexObject>> owned_mutexes;
  std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();

  // The end request: the code is written once, under the scheduler lock, before the flag;
  // the thread reads both without the lock.
  std::atomic<bool> unwind_requested{false};
  std::atomic<DWORD> unwind_code{0};
  bool unwinding = false;  // ThreadUnwind thrown; set and read by the thread itself
  bool parked = false;     // under the scheduler lock: stopped for good, the power being off

  std::condition_variable ended_cv;  // host threads waiting for the end (scheduler lock)

  bool TryAcquire(ThreadState&, bool&) override { return ended; }
};

struct ProcessState : Waitable {
  DWORD id = 0;
  std::u16string name;
  DeviceState* device = nullptr;
  Process* facade = nullptr;
  bool held = false;  // kept without threads (NewProcess)
  std::atomic<DWORD> main_thread_id{0};

  // Under the scheduler lock.
  int live_threads = 0;
  bool terminating = false;
  bool cleaning_up = false;  // its last thread closes what it held: no thread starts any more
  bool exited = false;
  bool wakes_first = false;  // its time-outs come before the others of the same millisecond
  DWORD exit_code = STILL_ACTIVE;
  std::vector<std::weak_ptr<ThreadState>> threads;

  std::condition_variable exit_cv;  // host threads waiting for the end (scheduler lock)

  std::mutex slots_mu;
  std::unordered_map<const void*, std::shared_ptr<void>> slots;

  std::mutex views_mu;
  std::multimap<const void*, std::shared_ptr<MappingObject>> views;

  bool TryAcquire(ThreadState&, bool&) override { return exited; }
};

struct DeviceState {
  explicit DeviceState(DeviceOptions opts);
  ~DeviceState();

  DeviceOptions options;
  Device* facade = nullptr;
  DeviceClock clock;
  Scheduler scheduler{clock, options.guest_fibers};
  IdSource ids;
  HandleTable handles{ids};
  ObjectNamespace names;
  std::unique_ptr<Registry> registry;
  std::unique_ptr<FileSystem> files;
  // Every change to the files passes it; a planned power cut stops the device there.
  std::unique_ptr<PowerCutGate> power_gate = std::make_unique<PowerCutGate>();

  std::mutex threads_mu;
  std::unordered_map<DWORD, std::weak_ptr<ThreadState>> threads_by_id;
  std::vector<std::thread> host_threads;
  // Guest threads run as host threads that have returned: joined when the next one starts.
  std::vector<std::thread::id> ended_host_threads;
  std::vector<std::shared_ptr<Process>> processes;

  std::mutex stream_mu;
  StreamOpener stream_opener;

  std::mutex log_mu;
  DebugLines log;
  std::FILE* log_file = nullptr;

  std::mutex slots_mu;
  std::unordered_map<const void*, std::shared_ptr<void>> slots;

  // Called on a guest thread that is ending (unwinding, before its process's clean-up): how
  // upper layers drop per-thread state such as windows and timers.
  std::mutex thread_end_mu;
  std::vector<std::function<void(ThreadState&)>> thread_end_hooks;

  std::mutex tz_mu;
  TIME_ZONE_INFORMATION tz{};       // under tz_mu, with the two daylight switches
  bool daylight_in_effect = false;  // SetDaylightTime, used when the automatic switch is off
  bool auto_daylight = false;       // the automatic daylight-saving switch

  // The device's end and its restarts. restart_mu guards these two flags only and is never held
  // across a wait: a program may start another program at any moment, during a restart too.
  std::mutex restart_mu;
  bool shutting_down = false;  // under restart_mu
  bool restarting = false;     // under restart_mu: a restart ends every process and resets the device

  // Processor time of the ended guest threads, by process name (ns).
  std::mutex cpu_mu;
  std::unordered_map<std::u16string, uint64_t> cpu_ns_by_process;
};

// The calling guest thread; throws std::logic_error on a host thread. A thread asked to end
// unwinds at its next wait, Sleep or PeekMessage, never inside a call that does not block (so
// clean-up calls such as CloseHandle stay safe in destructors).
ThreadState& Guest();
// The calling guest thread or null, without checks.
ThreadState* CurrentGuest();
// The scheduler's fiber switches: the guest thread now running on this host thread.
void SetCurrentGuest(ThreadState* t);

// Starts a guest thread of p running body; returns its state (null when p has ended).
std::shared_ptr<ThreadState> StartGuestThread(DeviceState& d, const std::shared_ptr<ProcessState>& p,
                                              std::function<DWORD()> body, bool is_main);
// Asks every thread of p to end (cooperative); the first exit code given is kept.
void TerminateGuestProcess(DeviceState& d, const std::shared_ptr<ProcessState>& p, DWORD exit_code);
// The power is off: every guest thread stops where it is, never to run or unwind again (the
// scheduler parks it at its next call into the layer); host threads waiting for guest threads
// or processes to end are let go.
void FreezeDevice(DeviceState& d);
// Host side, after FreezeDevice: returns once no guest thread runs guest code any more, so that
// what the host lent to guest code (a Process::Run's function and its captures) is free again.
void WaitForGuestCodeToStop(DeviceState& d);
// Appends one line to the device log.
void AppendLog(DeviceState& d, std::string line);
// Replaces the registry with a fresh one loaded from the seed (a clean restart).
void ReloadRegistryFromSeed(DeviceState& d);

}  // namespace ce::sim
