// Guest processes and threads: start, cooperative end, clean-up.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <thread>
#include <stdexcept>

#include "platform/sim/device_state.h"
#include "platform/src/kernel/objects.h"
#include "platform/src/registry/registry.h"
#include "platform/src/text/utf.h"

namespace ce::sim {
namespace {

thread_local ThreadState* tls_thread = nullptr;

constexpr DWORD kUnhandledExceptionCode = 0xC0000005u;

// Runs on the last thread of an ending process: closes its handles and keys, drops its
// views and per-process state.
void CleanupProcess(DeviceState& d, ProcessState& p) {
  for (auto& object : d.handles.CloseAllOf(p.id)) object->OnLastHandleClosed();
  d.registry->CloseAllOf(p.id);
  {
    std::lock_guard lock(p.views_mu);
    p.views.clear();
  }
  std::unordered_map<const void*, std::shared_ptr<void>> slots;
  {
    std::lock_guard lock(p.slots_mu);
    slots.swap(p.slots);
  }
}

void RunThreadEndHooks(DeviceState& d, ThreadState& t) {
  std::vector<std::function<void(ThreadState&)>> hooks;
  {
    std::lock_guard lock(d.thread_end_mu);
    hooks = d.thread_end_hooks;
  }
  for (auto& hook : hooks) {
    try {
      hook(t);
    } catch (...) {
      AppendLog(d, "exception in the clean-up of a thread of " + text::ToUtf8(t.process->name));
    }
  }
}

void FinishThread(DeviceState& d, const std::shared_ptr<ThreadState>& t, DWORD code, bool crashed) {
  RunThreadEndHooks(d, *t);
  const auto& p = t->process;
  if (crashed || t->is_main) TerminateGuestProcess(d, p, code);
  bool last = false;
  {
    auto lock = d.scheduler.Lock();
    for (auto& m : t->owned_mutexes) m->Abandon(d.scheduler);
    t->owned_mutexes.clear();
    if (--p->live_threads == 0 && (p->terminating || !p->held)) {
      p->terminating = true;
      p->cleaning_up = true;
      if (p->exit_code == STILL_ACTIVE) p->exit_code = code;
      last = true;
    }
  }
  if (last) CleanupProcess(d, *p);
  auto lock = d.scheduler.Lock();
  t->ended = true;
  t->exit_code = code;
  t->queue->messages.clear();
  d.scheduler.Signal(*t);
  if (last) {
    p->exited = true;
    d.scheduler.Signal(*p);
    p->exit_cv.notify_all();
  }
  t->ended_cv.notify_all();
  d.scheduler.ThreadEnded();
}

void ThreadRoot(DeviceState& d, const std::shared_ptr<ThreadState>& t, const std::function<DWORD()>& body) {
  tls_thread = t.get();
  DWORD code = 0;
  bool crashed = false;
  try {
    code = body();
  } catch (const ThreadUnwind& u) {
    code = u.exit_code;
  } catch (const std::exception& e) {
    AppendLog(d, std::string("unhandled exception in thread of ") + text::ToUtf8(t->process->name) + ": " + e.what());
    code = kUnhandledExceptionCode;
    crashed = true;
  } catch (...) {
    AppendLog(d, "unhandled exception in thread of " + text::ToUtf8(t->process->name));
    code = kUnhandledExceptionCode;
    crashed = true;
  }
  if (d.scheduler.Frozen()) {
    // The power went while the body ran: nothing of the thread's end happens (its process's
    // clean-up would run the program's destructors).
    auto lock = d.scheduler.Lock();
    d.scheduler.Park(lock, *t);
  }
  t->unwinding = true;  // no more blocking on the way out
  const uint64_t cpu_ns = d.scheduler.ThreadCpuNs(*t);
  {
    std::lock_guard lock(d.cpu_mu);
    d.cpu_ns_by_process[t->process->name] += cpu_ns;
  }
  FinishThread(d, t, code, crashed);
  tls_thread = nullptr;
}

// Under threads_mu: moves the host threads that have ended out of the device's list, so a
// long run does not keep every finished thread's stack until the device ends.
void TakeEndedHostThreads(DeviceState& d, std::vector<std::thread>& ended) {
  if (d.ended_host_threads.empty()) return;
  auto& all = d.host_threads;
  for (auto it = all.begin(); it != all.end();) {
    const auto done = std::find(d.ended_host_threads.begin(), d.ended_host_threads.end(), it->get_id());
    if (done == d.ended_host_threads.end()) {
      ++it;
      continue;
    }
    d.ended_host_threads.erase(done);
    ended.push_back(std::move(*it));
    it = all.erase(it);
  }
}

}  // namespace

ThreadState* CurrentGuest() { return tls_thread; }

void SetCurrentGuest(ThreadState* t) { tls_thread = t; }

ThreadState& Guest() {
  if (tls_thread == nullptr) throw std::logic_error("ce: layer called outside a guest thread");
  return *tls_thread;
}

std::shared_ptr<ThreadState> StartGuestThread(DeviceState& d, const std::shared_ptr<ProcessState>& p,
                                              std::function<DWORD()> body, bool is_main) {
  auto t = std::make_shared<ThreadState>();
  t->id = d.ids.Next();
  t->process = p;
  t->device = &d;
  t->is_main = is_main;
  {
    auto lock = d.scheduler.Lock();
    if (p->exited || p->cleaning_up || d.scheduler.Frozen()) return nullptr;  // a device without power starts nothing
    ++p->live_threads;
    p->threads.push_back(t);
    if (p->terminating) RequestUnwind(*t, p->exit_code);
    d.scheduler.ThreadCreated();
  }
  if (!d.scheduler.Fibers()) {
    std::vector<std::thread> ended;
    {
      std::lock_guard lock(d.threads_mu);
      TakeEndedHostThreads(d, ended);
      d.threads_by_id[t->id] = t;
      d.host_threads.emplace_back([&d, t, body = std::move(body)] {
        ThreadRoot(d, t, body);
        std::lock_guard ending(d.threads_mu);
        d.ended_host_threads.push_back(std::this_thread::get_id());
      });
    }
    for (auto& thread : ended) thread.join();  // each has returned or is returning
    return t;
  }
  {
    std::lock_guard lock(d.threads_mu);
    d.threads_by_id[t->id] = t;
  }
  if (d.scheduler.StartFiber(*t, [&d, t, body = std::move(body)] { ThreadRoot(d, t, body); })) {
    std::lock_guard lock(d.threads_mu);
    d.host_threads.emplace_back([&d] { d.scheduler.RunFibers(); });
  }
  return t;
}

void TerminateGuestProcess(DeviceState& d, const std::shared_ptr<ProcessState>& p, DWORD exit_code) {
  bool no_threads = false;
  {
    auto lock = d.scheduler.Lock();
    if (p->exited || d.scheduler.Frozen()) return;  // without power nothing ends: it stops where it is
    p->terminating = true;
    if (p->exit_code == STILL_ACTIVE) p->exit_code = exit_code;
    for (const auto& weak : p->threads) {
      auto t = weak.lock();
      if (!t || t->ended) continue;
      RequestUnwind(*t, p->exit_code);
      d.scheduler.Interrupt(*t);
    }
    no_threads = p->live_threads == 0 && !p->cleaning_up;
  }
  // The clean-up runs on a thread of the process; start one when none is left (and none is
  // running it already: a second clean-up could end after the process counts as exited).
  if (no_threads)
    StartGuestThread(
        d, p, [] { return DWORD{0}; }, false);
}

void FreezeDevice(DeviceState& d) {
  std::vector<std::shared_ptr<Process>> processes;
  {
    std::lock_guard lock(d.threads_mu);
    processes = d.processes;
  }
  auto lock = d.scheduler.Lock();
  d.scheduler.Freeze();
  // Host threads waiting for a thread's or a process's end stop waiting: nothing ends any more.
  for (const auto& process : processes) {
    ProcessState& p = *process->State();
    p.exit_cv.notify_all();
    for (const auto& weak : p.threads) {
      if (auto t = weak.lock()) t->ended_cv.notify_all();
    }
  }
}

void WaitForGuestCodeToStop(DeviceState& d) {
  std::vector<std::shared_ptr<ThreadState>> threads;
  {
    std::lock_guard lock(d.threads_mu);
    for (const auto& [id, weak] : d.threads_by_id) {
      if (auto t = weak.lock()) threads.push_back(std::move(t));
    }
  }
  // Threads of their own reach their next call into the layer within moments; a fiber of a
  // frozen device switches only back to the runner.
  auto lock = d.scheduler.Lock();
  while (!d.scheduler.GuestCodeStopped(threads)) {
    lock.unlock();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    lock.lock();
  }
}

void AppendLog(DeviceState& d, std::string line) {
  std::lock_guard lock(d.log_mu);
  if (d.log_file != nullptr) {
    std::fprintf(d.log_file, "%s\n", line.c_str());
    std::fflush(d.log_file);
  }
  d.log.push_back(std::move(line));
}

// ---- Process ------------------------------------------------------------------

Process::Process(std::shared_ptr<ProcessState> state) : state_(std::move(state)) {}

DWORD Process::Id() const { return state_->id; }

const std::u16string& Process::Name() const { return state_->name; }

Device& Process::GetDevice() const { return *state_->device->facade; }

DWORD Process::Run(std::function<void()> fn) {
  if (CurrentGuest() != nullptr) throw std::logic_error("Process::Run is called from host threads");
  std::exception_ptr error;
  auto body = [&]() -> DWORD {
    try {
      fn();
    } catch (const ThreadUnwind&) {
      throw;
    } catch (...) {
      error = std::current_exception();
    }
    return 0;
  };
  DeviceState& d = *state_->device;
  auto t = StartGuestThread(d, state_, body, false);
  if (!t) {
    auto lock = d.scheduler.Lock();
    return state_->exit_code;  // ended, by a restart or its own end: fn does not run
  }
  DWORD code = 0;
  bool ended = false;
  {
    auto lock = d.scheduler.Lock();
    t->ended_cv.wait(lock, [&] { return t->ended || d.scheduler.Frozen(); });
    ended = t->ended;
    code = t->exit_code;  // STILL_ACTIVE when the power went first: fn stopped where it was
  }
  if (!ended) {
    WaitForGuestCodeToStop(d);  // fn and what it refers to are no longer in use
    return code;
  }
  if (error) std::rethrow_exception(error);
  return code;
}

DWORD Process::StartThread(std::function<DWORD()> body) {
  auto t = StartGuestThread(*state_->device, state_, std::move(body), false);
  return t ? t->id : 0;
}

void Process::Terminate(DWORD exit_code) { TerminateGuestProcess(*state_->device, state_, exit_code); }

DWORD Process::WaitForExit() {
  DeviceState& d = *state_->device;
  auto lock = d.scheduler.Lock();
  state_->exit_cv.wait(lock, [&] { return state_->exited || d.scheduler.Frozen(); });
  const DWORD code = state_->exit_code;
  if (!state_->exited) {
    lock.unlock();
    WaitForGuestCodeToStop(d);
  }
  return code;
}

void Process::WakeFirst() {
  auto lock = state_->device->scheduler.Lock();
  state_->wakes_first = true;
}

bool Process::HasExited() const {
  auto lock = state_->device->scheduler.Lock();
  return state_->exited || state_->device->scheduler.Frozen();
}

HANDLE Process::OpenHandle() const { return NewHandle(state_); }

DWORD Process::MainThreadId() const { return state_->main_thread_id; }

Device* CurrentDevice() { return tls_thread != nullptr ? tls_thread->device->facade : nullptr; }

Process* CurrentProcess() { return tls_thread != nullptr ? tls_thread->process->facade : nullptr; }

}  // namespace ce::sim
