/*
 * Builds a simulated device on a host folder, runs guest processes on it and takes it down again.
 * Device works through a shared DeviceState, which lets the state of a device without power
 * outlive its Device. The registry comes from a snapshot or a seed at start, and SaveRegistry
 * writes the snapshot. Process and thread lists are taken under threads_mu but used after its
 * release, since ending threads need that lock themselves.
 */
#include "ce/sim/device.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/sim/device_state.h"
#include "platform/src/files/file_system.h"
#include "platform/src/registry/registry.h"
#include "platform/src/devices/stream_names.h"
#include "platform/src/hardware/hardware_model.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

constexpr const char* kRegistrySnapshot = "registry.reg";
constexpr const char* kDebugLog = "debug.log";

// ok reports whether the file opened, so an empty file gives an empty text with ok true, unlike a
// missing one.
std::string ReadWholeFile(const std::filesystem::path& path, bool* ok) {
  std::string text;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  *ok = f != nullptr;
  if (f == nullptr) return text;
  char buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  std::fclose(f);
  return text;
}

}  // namespace

// The clock reads options, not the moved-from opts; this relies on options being declared before
// clock in DeviceState.
DeviceState::DeviceState(DeviceOptions opts) : options(std::move(opts)), clock(options.clock, options.boot_utc_ms) {
  if (options.root.empty()) throw std::invalid_argument("Device: no root folder");
  std::filesystem::create_directories(options.root);
  // canonical fails on a path that does not exist, so the folder is created first.
  options.root = std::filesystem::canonical(options.root);
  // Opened before the registry loads, because loading may log messages. If the open fails, lines
  // are still kept in memory.
  log_file = std::fopen((options.root / kDebugLog).c_str(), "ab");
  files = std::make_unique<FileSystem>(options.root / "fs");
  registry = std::make_unique<Registry>(ids);

  bool ok = false;
  const auto snapshot = options.root / kRegistrySnapshot;
  std::string text;
  std::string source;
  // An existing snapshot wins over the seed. A cold boot passes it by, and with neither source the
  // registry starts without loaded text.
  if (!options.cold_boot && std::filesystem::exists(snapshot)) {
    text = ReadWholeFile(snapshot, &ok);
    source = snapshot.string();
  } else if (!options.registry_seed.empty()) {
    text = ReadWholeFile(options.registry_seed, &ok);
    source = options.registry_seed.string();
    if (!ok) AppendLog(*this, "registry seed not found: " + source);
  }
  if (ok) {
    for (const auto& message : registry->LoadText(text)) AppendLog(*this, source + ": " + message);
  }
}

DeviceState::~DeviceState() {
  if (log_file != nullptr) std::fclose(log_file);
}

Device::Device(DeviceOptions options) : state_(std::make_shared<DeviceState>(std::move(options))) {
  state_->facade = this;
  InstallStreamOpener(*state_);
  InstallBacklightDriver(*state_);
}

// The registry object stays; its keys are replaced under its own lock, so a thread that still
// reads it sees the old keys or the new ones.
void ReloadRegistryFromSeed(DeviceState& d) {
  // With no seed, or an unreadable one, text stays empty and still replaces the old keys.
  std::string text;
  if (!d.options.registry_seed.empty()) {
    bool ok = false;
    text = ReadWholeFile(d.options.registry_seed, &ok);
    if (!ok) text.clear();
  }
  for (const auto& message : d.registry->ReplaceWithText(text))
    AppendLog(d, d.options.registry_seed.string() + ": " + message);
}

namespace {

// Devices whose power went: kept for the rest of the host process, since taking them apart
// would run their programs' destructors. Reachable from here, so the leak check of the
// sanitizer builds does not count them.
std::mutex frozen_mu;
std::vector<std::shared_ptr<DeviceState>>* frozen_devices = nullptr;

void KeepFrozenDevice(const std::shared_ptr<DeviceState>& d) {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(d->threads_mu);
    // Taking the threads out under the lock lets the joins below run without holding it.
    threads.swap(d->host_threads);
  }
  for (auto& t : threads) {
    // The fibers' runner leaves once the fiber it runs has stopped; guest threads that are host
    // threads of their own stay stopped for good.
    if (d->scheduler.Fibers()) {
      t.join();
    } else {
      // Destroying a joinable std::thread would terminate the host process, and a thread stopped
      // for good can't be joined.
      t.detach();
    }
  }
  d->scheduler.KeepFrozenFibers();
  std::lock_guard lock(frozen_mu);
  // Allocated with new and not deleted, so static destruction at exit does not destroy the kept
  // devices.
  if (frozen_devices == nullptr) frozen_devices = new std::vector<std::shared_ptr<DeviceState>>;
  frozen_devices->push_back(d);
}

}  // namespace

Device::~Device() {
  {
    std::lock_guard lock(state_->restart_mu);
    // Set before the process list is copied. StartProcess adds its process first and reads this
    // flag afterwards, so a late process is either in the copy or sees the flag and ends itself.
    state_->shutting_down = true;
  }
  Scheduler& scheduler = state_->scheduler;
  if (!scheduler.Frozen()) {
    std::vector<std::shared_ptr<Process>> processes;
    {
      std::lock_guard lock(state_->threads_mu);
      processes = state_->processes;
    }
    // Every process is asked to end before the first wait, so they wind down together. Terminate
    // takes the scheduler lock itself and must come before the Lock below. For a process without
    // threads it starts one to do the clean-up.
    for (auto& p : processes) p->Terminate(0);
    // The programs end (their destructors save); the power may still go in one of those saves.
    auto lock = scheduler.Lock();
    for (auto& p : processes) {
      ProcessState& state = *p->State();
      state.exit_cv.wait(lock, [&] { return state.exited || scheduler.Frozen(); });
    }
  }
  if (scheduler.Frozen()) {
    // Guest code must have stopped before the state is put away, as it may still use things the
    // host lent it.
    WaitForGuestCodeToStop(*state_);
    KeepFrozenDevice(state_);
    state_->facade = nullptr;
    return;
  }
  // Repeats until the list is empty, since a thread being joined may have started another. Joining
  // under threads_mu would deadlock: an ending host thread takes that lock to record its end.
  for (;;) {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(state_->threads_mu);
      threads.swap(state_->host_threads);
    }
    if (threads.empty()) break;
    for (auto& t : threads) t.join();
  }
}

const std::filesystem::path& Device::Root() const { return state_->options.root; }

std::filesystem::path Device::FileSystemRoot() const { return state_->options.root / "fs"; }

ClockMode Device::Clock() const { return state_->clock.Mode(); }

int64_t Device::NowMs() const { return state_->clock.NowMs(); }

namespace {

// The state points back to its Process with a raw pointer, which avoids an ownership cycle; the
// device's list keeps the Process alive.
std::shared_ptr<Process> MakeProcess(DeviceState& d, std::u16string name, bool held) {
  auto state = std::make_shared<ProcessState>();
  state->id = d.ids.Next();
  state->name = std::move(name);
  state->device = &d;
  state->held = held;
  auto process = std::make_shared<Process>(state);
  state->facade = process.get();
  std::lock_guard lock(d.threads_mu);
  d.processes.push_back(process);
  return process;
}

}  // namespace

std::shared_ptr<Process> Device::StartProcess(std::u16string name, std::function<DWORD()> main) {
  auto process = MakeProcess(*state_, std::move(name), false);
  // As the main thread, its return ends the whole process with its exit code. A null result leaves
  // the main thread id at 0.
  auto main_thread = StartGuestThread(*state_, process->State(), std::move(main), true);
  process->State()->main_thread_id = main_thread ? main_thread->id : 0;
  // A process started while the device ends or restarts (by a guest thread that has not unwound
  // yet) ends at once: the list of processes they end may have been taken before it existed.
  // A device without power runs nothing new.
  bool ending = state_->power_gate->IsCut();
  {
    std::lock_guard lock(state_->restart_mu);
    ending = ending || state_->shutting_down || state_->restarting;
  }
  if (ending) process->Terminate(0);
  return process;
}

// A held process stays alive with no threads until it is terminated.
std::shared_ptr<Process> Device::NewProcess(std::u16string name) { return MakeProcess(*state_, std::move(name), true); }

std::shared_ptr<Process> Device::FindProcess(std::u16string_view name) const {
  std::vector<std::shared_ptr<Process>> processes;
  {
    std::lock_guard lock(state_->threads_mu);
    processes = state_->processes;
  }
  // Searches from the newest, so a restarted program is found before an older one of the same
  // name. Without power every process counts as exited and the result is null.
  for (auto it = processes.rbegin(); it != processes.rend(); ++it) {
    if ((*it)->Name() == name && !(*it)->HasExited()) return *it;
  }
  return nullptr;
}

void Device::SetStreamOpener(StreamOpener opener) {
  std::lock_guard lock(state_->stream_mu);
  state_->stream_opener = std::move(opener);
}

std::vector<std::string> Device::DebugLog() const {
  std::lock_guard lock(state_->log_mu);
  return {state_->log.lines.begin(), state_->log.lines.end()};
}

std::vector<std::string> Device::DebugLogSince(uint64_t from, uint64_t* next) const {
  std::lock_guard lock(state_->log_mu);
  const DebugLines& log = state_->log;
  *next = log.Total();
  // With 100 lines dropped and 50 kept, Total is 150: from 120 returns the last 30 lines, from 0
  // returns all 50 kept, and from 150 returns none. Passing next back as from continues without
  // repeats.
  const uint64_t first = std::max(from, log.dropped);
  if (first >= log.Total()) return {};
  return {log.lines.begin() + static_cast<std::ptrdiff_t>(first - log.dropped), log.lines.end()};
}

// Reports a thread to the scheduler without starting one. ReleaseClock reports its end, so the
// calls must be paired.
void Device::HoldClock() {
  auto lock = state_->scheduler.Lock();
  state_->scheduler.ThreadCreated();
}

void Device::ReleaseClock() {
  auto lock = state_->scheduler.Lock();
  state_->scheduler.ThreadEnded();
}

// Counts threads that have ended, summed over processes of the same name; a running thread adds
// nothing yet. A stored 2500000000 ns gives 2.5.
double Device::GuestCpuSeconds(const std::u16string& process_name) const {
  std::lock_guard lock(state_->cpu_mu);
  const auto it = state_->cpu_ns_by_process.find(process_name);
  return it == state_->cpu_ns_by_process.end() ? 0.0 : static_cast<double>(it->second) * 1e-9;
}

void Device::DebugPrint(std::u16string_view line) { AppendLog(*state_, text::ToUtf8(line)); }

// Writes a temporary file and renames it over the snapshot, so a failed or cut write leaves the
// previous snapshot whole.
bool Device::SaveRegistry() {
  const auto path = state_->options.root / kRegistrySnapshot;
  const auto temp = state_->options.root / "registry.reg.new";
  const std::string text = state_->registry->SaveText();
  // The snapshot's write and rename are operations of the run: the power may go in either.
  PowerCutGate& gate = *state_->power_gate;
  // A guest's flush that the power stops: its thread runs no further (a host's gets false).
  const auto stop = [this] {
    if (ThreadState* self = CurrentGuest(); self != nullptr && self->device == state_.get()) StopIfPowerOff(*self);
    return false;
  };
  const auto write = gate.Begin(*state_, FileOpKind::Write, u"registry.reg.new", text.size());
  if (!write.proceed) return stop();
  std::FILE* f = std::fopen(temp.c_str(), "wb");
  if (f == nullptr) return false;
  // A cut write still stores its first bytes: with a text of 1000 and keep 300, 300 bytes reach
  // the temporary file before the caller is stopped.
  const size_t size = write.cut ? static_cast<size_t>(write.keep) : text.size();
  const bool written = std::fwrite(text.data(), 1, size, f) == size;
  // Closing flushes buffered data, so a full disk may show up here first.
  const bool closed = std::fclose(f) == 0;
  if (write.cut) return stop();
  if (!written || !closed) return false;
  const auto rename = gate.Begin(*state_, FileOpKind::Rename, u"registry.reg.new", 0, u"registry.reg");
  // A rename has no half-done state: when cut it is not carried out, and the old snapshot stays
  // beside the complete temporary file.
  if (!rename.proceed || rename.cut) return stop();
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

// ---- ProcessLocal / SharedSection storage -------------------------------------

namespace {

void* Slot(std::mutex& mu, std::unordered_map<const void*, std::shared_ptr<void>>& slots, const void* key,
           const SlotFactory& make) {
  std::lock_guard lock(mu);
  auto& slot = slots[key];
  // make runs under the lock, so threads racing for one key share one object. It must not request
  // a slot from the same map, as the mutex is not recursive. If it throws, the empty slot is
  // filled by a later call.
  if (!slot) slot = make();
  return slot.get();
}

ThreadState& SlotOwner() {
  ThreadState* t = CurrentGuest();
  if (t == nullptr) throw std::logic_error("ce: ProcessLocal/SharedSection used outside a guest thread");
  return *t;
}

}  // namespace

// The object lives until the clean-up of the calling thread's process drops its slots.
void* ProcessSlot(const void* key, const SlotFactory& make) {
  ProcessState& p = *SlotOwner().process;
  return Slot(p.slots_mu, p.slots, key, make);
}

void* ProcessOrHostThreadSlot(const void* key, const SlotFactory& make) {
  if (ThreadState* t = CurrentGuest()) return Slot(t->process->slots_mu, t->process->slots, key, make);
  // Each host thread has its own map, destroyed when that thread ends; the mutex is there because
  // Slot requires one.
  thread_local std::mutex host_mu;
  thread_local std::unordered_map<const void*, std::shared_ptr<void>> host_slots;
  return Slot(host_mu, host_slots, key, make);
}

// Shared by the device's processes, so an object outlives the process that first asked for it.
void* DeviceSlot(const void* key, const SlotFactory& make) {
  DeviceState& d = *SlotOwner().device;
  return Slot(d.slots_mu, d.slots, key, make);
}

}  // namespace ce::sim
