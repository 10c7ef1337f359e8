// A shell-like load in virtual time: 20 guest threads in 4 guest processes, each with a window,
// a 300 ms and a 2 s timer; every 2 s timer sends a message to a window of the next process
// and waits for its answer. Reports device seconds per processor second and context switches
// (getrusage) per device second, with guest threads as fibers and as host threads.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "ce/windows.h"

namespace {

constexpr int kProcesses = 4;
constexpr int kThreadsPerProcess = 5;
constexpr int kThreads = kProcesses * kThreadsPerProcess;
constexpr ce::UINT kFastMs = 300;
constexpr ce::UINT kSlowMs = 2000;
constexpr ce::UINT_PTR kFastTimer = 1;
constexpr ce::UINT_PTR kSlowTimer = 2;
// Numbers from WM_APP upwards are left to applications, so this can't clash with a system message.
constexpr ce::UINT kPing = ce::WM_APP + 1;
constexpr ce::UINT kSendTimeoutMs = 1000;
constexpr char16_t kClass[] = u"LoadWindow";

// One worker's place among the 20 and its counters. Only the worker's own thread writes the
// counters while the device runs; the benchmark adds them up after all processes have exited.
struct Worker {
  int index = 0;
  ce::DWORD end_ms = 0;
  uint64_t ticks = 0;
  uint64_t sends = 0;
  uint64_t answers = 0;
};

std::u16string TitleOf(int index) {
  const std::string t = "load" + std::to_string(index);
  // Widening byte by byte is enough here, as the titles hold only ASCII letters and digits.
  return std::u16string(t.begin(), t.end());
}

ce::LRESULT WorkerProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == ce::WM_CREATE) {
    auto* cs = reinterpret_cast<const ce::CREATESTRUCT*>(lParam);
    // The Worker pointer given to CreateWindowEx is kept with the window, which lets one window
    // procedure serve all workers without a global table.
    ce::SetWindowLong(hwnd, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(cs->lpCreateParams));
    return 0;
  }
  auto* w = reinterpret_cast<Worker*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  // A message that arrives before WM_CREATE has stored the pointer finds null here and gets the
  // default handling.
  if (w == nullptr) return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case kPing:
      // The reply differs from the number sent, so the sender can tell a real answer from its
      // zero-initialised result.
      return static_cast<ce::LRESULT>(wParam + 1);
    case ce::WM_TIMER:
      ++w->ticks;
      // end_ms is compared with the device's tick count itself, not with the time since this
      // window opened. The tick that notices the end is still counted, but it sends nothing.
      if (ce::GetTickCount() >= w->end_ms) {
        ce::KillTimer(hwnd, kFastTimer);
        ce::KillTimer(hwnd, kSlowTimer);
        ce::PostQuitMessage(0);
        return 0;
      }
      if (wParam == kSlowTimer) {
        // Adding 5 modulo 20 picks the worker at the same place in the next process: worker 3
        // sends to 8, and worker 17 wraps round to 2.
        const std::u16string peer = TitleOf((w->index + kThreadsPerProcess) % kThreads);
        const ce::HWND to = ce::FindWindow(kClass, peer.c_str());
        ce::DWORD_PTR answer = 0;
        ++w->sends;
        // The send is already counted, so a peer whose window is not there yet or is gone shows up
        // as a gap between sends and answers. The workers send in rings, such as 0, 5, 10, 15 and
        // back to 0; under Win32 rules SMTO_NORMAL lets a waiting thread still handle messages
        // sent to it, so a ring doesn't block itself.
        if (to != nullptr &&
            ce::SendMessageTimeout(to, kPing, w->sends, 0, ce::SMTO_NORMAL, kSendTimeoutMs, &answer) != 0 &&
            answer == w->sends + 1) {
          ++w->answers;
        }
      }
      return 0;
    default:
      return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

ce::DWORD WorkerMain(ce::LPVOID param) {
  auto* w = static_cast<Worker*>(param);
  const std::u16string title = TitleOf(w->index);
  const ce::HWND hwnd =
      ce::CreateWindowEx(0, kClass, title.c_str(), ce::WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, w);
  if (hwnd == nullptr) return 1;
  // Over 3600 device seconds this gives each worker roughly 12,000 fast ticks and 1,800 slow ones,
  // each slow one but the last with a send.
  ce::SetTimer(hwnd, kFastTimer, kFastMs, nullptr);
  ce::SetTimer(hwnd, kSlowTimer, kSlowMs, nullptr);
  // GetMessage returns 0 for the WM_QUIT posted at the end time and a negative value on error;
  // both end the loop.
  ce::MSG m;
  while (ce::GetMessage(&m, nullptr, 0, 0) > 0) ce::DispatchMessage(&m);
  ce::DestroyWindow(hwnd);
  return 0;
}

// A process's main thread: registers the class, runs one worker itself and the others on
// threads of their own, then waits for them.
ce::DWORD ProcessMain(Worker* workers) {
  // Window classes belong to a process, so each process registers its own, and does so before any
  // of its threads creates a window.
  ce::WNDCLASS wc{};
  wc.lpfnWndProc = WorkerProc;
  wc.lpszClassName = kClass;
  ce::RegisterClass(&wc);
  std::vector<ce::HANDLE> threads;
  // Starts at 1 because worker 0 runs on this thread, which makes five threads per process rather
  // than six.
  for (int i = 1; i < kThreadsPerProcess; ++i) {
    threads.push_back(ce::CreateThread(nullptr, 0, WorkerMain, &workers[i], 0, nullptr));
  }
  WorkerMain(&workers[0]);
  // The main thread has to outlast the others, because returning from it ends the process.
  for (ce::HANDLE t : threads) {
    ce::WaitForSingleObject(t, ce::INFINITE);
    ce::CloseHandle(t);
  }
  return 0;
}

struct Usage {
  double cpu_s = 0;
  double switches = 0;
};

// RUSAGE_SELF covers all threads of the host process, so the figures take in the simulator's own
// threads as well as the guest load. Processor time is user plus system time, and switches are
// voluntary plus involuntary.
Usage Now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  Usage r;
  r.cpu_s = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
            static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
  r.switches = static_cast<double>(u.ru_nvcsw + u.ru_nivcsw);
  return r;
}

void BM_ShellLoad(benchmark::State& state) {
  const bool fibers = state.range(0) != 0;
  const double device_s = static_cast<double>(state.range(1));
  double cpu = 0, switches = 0;
  uint64_t ticks = 0, sends = 0, answers = 0;
  for (auto _ : state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "bench-shell-XXXXXX").string();
    // mkdtemp writes the unique name over the X characters, so it needs the string's writable
    // buffer.
    const std::filesystem::path root = mkdtemp(pattern.data());
    // Declared outside the device's scope because the guest threads hold plain pointers into this
    // array until their processes exit.
    std::array<Worker, kThreads> workers{};
    for (int i = 0; i < kThreads; ++i) {
      workers[i].index = i;
      workers[i].end_ms = static_cast<ce::DWORD>(device_s * 1000.0);
    }
    const Usage before = Now();
    {
      // The device lives only in this inner block, so its start and its teardown both fall between
      // the two usage readings.
      ce::sim::DeviceOptions o;
      o.root = root / "device";
      o.clock = ce::sim::ClockMode::Virtual;
      o.guest_fibers = fibers;
      ce::sim::Device device(o);
      std::vector<std::shared_ptr<ce::sim::Process>> processes;
      for (int p = 0; p < kProcesses; ++p) {
        // Each process gets its own run of five workers, process 2 the workers 10 to 14. The
        // lambda copies the pointer, as the loop variable is gone by the time the process runs.
        Worker* mine = &workers[p * kThreadsPerProcess];
        processes.push_back(device.StartProcess(u"load" + std::u16string(1, static_cast<char16_t>(u'0' + p)) + u".exe",
                                                [mine] { return ProcessMain(mine); }));
      }
      for (auto& p : processes) p->WaitForExit();
    }
    const Usage after = Now();
    cpu += after.cpu_s - before.cpu_s;
    switches += after.switches - before.switches;
    for (const Worker& w : workers) {
      ticks += w.ticks;
      sends += w.sends;
      answers += w.answers;
    }
    std::error_code ec;
    // With the error code argument a failed clean-up is ignored instead of throwing out of the
    // benchmark.
    std::filesystem::remove_all(root, ec);
  }
  const double runs = static_cast<double>(state.iterations());
  state.counters["cpu_s"] = cpu / runs;
  // Simulated time over processor time: 3600 device seconds for 10 s of processor time would give
  // 360. As a rate, it lets the two argument sets with their different lengths be compared.
  state.counters["device_s_per_cpu_s"] = device_s * runs / cpu;
  state.counters["switches_per_device_s"] = switches / (device_s * runs);
  state.counters["timer_msgs"] = static_cast<double>(ticks) / runs;
  state.counters["sends"] = static_cast<double>(sends) / runs;
  state.counters["answered"] = static_cast<double>(answers) / runs;
  state.SetLabel(fibers ? "guest threads as fibers" : "guest threads as host threads");
}

}  // namespace

// Arguments: fibers (1) or host threads (0), device seconds.
BENCHMARK(BM_ShellLoad)
    ->Args({1, 3600})
    ->Args({0, 600})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
