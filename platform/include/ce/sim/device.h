// A simulated device: one running device with its own root folder, clock, object namespace,
// handle table, registry, file system and debug log. Never a global: build as many as needed.
//
// Guest processes and threads
//   Each program of the device runs as a guest process of the Device: its own threads,
//   message queues and ProcessLocal state, inside the host process. The layer's functions
//   (ce::CreateEvent, ce::RegOpenKeyEx, ...) act on the device of the calling guest thread;
//   calling them from a host thread that is no guest thread throws std::logic_error.
//   Ending a process is cooperative: its threads unwind (by a ThreadUnwind exception caught at
//   the thread's root) at their next call into the layer, blocked waits included. Then its
//   handles are closed, its views unmapped and the mutexes its threads held are abandoned.
//
// The device clock
//   ClockMode::Real: the device tick follows the host's steady clock.
//   ClockMode::Virtual: the tick moves only when every guest thread is blocked in a layer
//   wait (a wait function, Sleep, GetMessage, EnterCriticalSection) and then jumps to the
//   earliest deadline; waits whose deadline is reached time out in the order they began.
//   Sleep(0) yields without blocking, so a thread that spins on Sleep(0) holds the clock.
//
// Simulated peers (baseband, Bluetooth module, TV-out unit)
//   A peer runs as a guest process of its own (StartProcess(u"bbsim", ...)) whose threads
//   pace themselves with Sleep and the wait functions. They are then on the device clock like
//   every other guest thread, and virtual time stays deterministic.
#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ce/sim/io_object.h"
#include "ce/types.h"

namespace ce::sim {

enum class ClockMode { Real, Virtual };

struct DeviceOptions {
  std::filesystem::path root;  // device root folder; created when missing
  ClockMode clock = ClockMode::Real;
  // Device UTC at boot, milliseconds since 1970; negative: the host's time (Real) or
  // 2024-01-01 00:00:00 (Virtual).
  int64_t boot_utc_ms = -1;
  // Registry text loaded at a cold boot (same format as the snapshot); empty: none.
  std::filesystem::path registry_seed;
  // false: a warm boot loads the registry snapshot from the root when it exists.
  bool cold_boot = true;
  // Screen of the device in pixels: 480x272 or 320x240.
  int screen_width = 480;
  int screen_height = 272;
  // Virtual time: guest threads run as fibers on one host thread, one at a time (false: each
  // on a host thread of its own, as in real time).
  bool guest_fibers = true;
};

// Thrown through a guest thread's stack to end it; caught at the thread's root.
// System code must let it pass (no catch (...) without rethrow).
struct ThreadUnwind {
  DWORD exit_code;
};

class Device;
struct ProcessState;

class Process {
 public:
  DWORD Id() const;
  const std::u16string& Name() const;
  Device& GetDevice() const;

  // Host side: runs fn on a new guest thread of this process and waits for it to end.
  // An exception escaping fn is rethrown here. Returns the thread's exit code. A process that
  // has ended (a restart ends every process) runs nothing: its exit code is returned.
  DWORD Run(std::function<void()> fn);
  // Starts a new guest thread of this process; returns its thread id. The thread counts as
  // running from this call until it first waits. Virtual time moves whenever every guest
  // thread waits, whatever host threads do: a host that starts guest threads one after the
  // other must make them meet through kernel objects, not rely on the order it starts them.
  DWORD StartThread(std::function<DWORD()> body);
  // Asks the process to end: its threads unwind at their next call into the layer.
  void Terminate(DWORD exit_code);
  // Host side: waits until every thread of the process has ended; returns the exit code.
  DWORD WaitForExit();
  bool HasExited() const;
  // Virtual time: when the clock reaches a time at which this process's threads wake, they run
  // before every other thread due then, the one whose wait moved the clock included. A host's
  // observer (one that takes screenshots at given times) so sees the device as it stood when
  // the time came, before anything the device does at that time. Set before its threads start.
  void WakeFirst();
  // Guest side (CreateProcess): a new handle to the process for the calling process, and
  // the id of the process's first thread (0 for a process made by NewProcess).
  HANDLE OpenHandle() const;
  DWORD MainThreadId() const;

  explicit Process(std::shared_ptr<ProcessState> state);
  const std::shared_ptr<ProcessState>& State() const { return state_; }

 private:
  std::shared_ptr<ProcessState> state_;
};

struct DeviceState;

class Device {
 public:
  explicit Device(DeviceOptions options);
  ~Device();  // ends every guest process and waits for its threads
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  const std::filesystem::path& Root() const;
  // Folder that holds the device's file system ("\" of the device).
  std::filesystem::path FileSystemRoot() const;
  ClockMode Clock() const;
  // Milliseconds since boot on the device clock.
  int64_t NowMs() const;

  // A process whose life follows main: when main returns, the process ends with its result.
  std::shared_ptr<Process> StartProcess(std::u16string name, std::function<DWORD()> main);
  // A process without a thread, kept until Terminate or the device's end (tests, tools).
  std::shared_ptr<Process> NewProcess(std::u16string name);
  // The newest process of this name that has not ended (a program started by CreateProcess
  // is named by its file name, "Positor.exe"); null when there is none.
  std::shared_ptr<Process> FindProcess(std::u16string_view name) const;

  // Routes CreateFile of stream-device names ("COM9:") to the device manager.
  void SetStreamOpener(StreamOpener opener);

  // Debug log: every OutputDebugString / NKDbgPrintfW line, UTF-8, appended to "debug.log" in
  // the root. In memory the device keeps the newest lines only (16384): DebugLog returns those.
  std::vector<std::string> DebugLog() const;
  // The lines logged after the first `from` lines since the device was made, for a reader that
  // drains the log as it grows; *next becomes the number of lines logged so far (the `from` of
  // the next call). Lines no longer kept in memory are left out ("debug.log" has them).
  std::vector<std::string> DebugLogSince(uint64_t from, uint64_t* next) const;
  void DebugPrint(std::u16string_view text);

  // Virtual time: while held (the holds are counted), the clock stands still as if one more
  // guest thread were running. A host that drives the device in steps holds it between them,
  // so that what the device does does not depend on how long the host takes. From any thread.
  void HoldClock();
  void ReleaseClock();

  // Processor time (s) that the ended threads of the guest processes of this name have used.
  double GuestCpuSeconds(const std::u16string& process_name) const;

  // Writes the registry snapshot ("registry.reg" in the root).
  bool SaveRegistry();

  DeviceState& State() { return *state_; }

 private:
  std::shared_ptr<DeviceState> state_;
};

// The device and process of the calling guest thread; null on other threads.
Device* CurrentDevice();
Process* CurrentProcess();

}  // namespace ce::sim
