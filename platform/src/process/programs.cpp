// Starting programs of the catalogue as guest processes.
#include <string>

#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "ce/sim/io_object.h"
#include "platform/sim/device_state.h"
#include "platform/src/common/device_extension.h"
#include "platform/src/loader/loader_state.h"
#include "platform/src/text/utf.h"

namespace ce {
namespace {

constexpr int kShowNormal = 1;
constexpr uintptr_t kShellErrorFileNotFound = 2;
constexpr uintptr_t kShellSuccess = 33;

// Runs the program's main as the body of its process's first thread.
DWORD RunProgram(const sim::ProgramMain& main, const std::u16string& path, std::u16string commandLine) {
  // The returned instance goes to the program's main as its own module handle, so this call has to
  // come before main.
  HMODULE instance = sim::RegisterProgram(path);
  DWORD result = 0;
  try {
    // The command line was taken by value, so main gets a writable buffer of its own that lives
    // until it returns.
    result = static_cast<DWORD>(main(instance, nullptr, commandLine.data(), kShowNormal));
  } catch (const sim::ThreadUnwind&) {
    // A ThreadUnwind ends the thread from inside main. The modules are detached here as on a
    // normal return, and the rethrow lets the unwinding go on to the thread's base.
    sim::DetachAllModules();
    throw;
  }
  sim::DetachAllModules();
  return result;
}

}  // namespace

BOOL CreateProcess(LPCWSTR applicationName, LPCWSTR commandLine, LPVOID, LPVOID, BOOL, DWORD, LPVOID, LPCWSTR, LPVOID,
                   PROCESS_INFORMATION* info) {
  if (applicationName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  sim::ThreadState& self = sim::Guest();
  auto& loader = sim::DeviceExtension<sim::LoaderState>(*self.device);
  // The candidates are tried in order, and the first one that is both in the catalogue and present
  // as a device file is started.
  for (const std::u16string& path : sim::CandidatePaths(applicationName, sim::CallerProgramFolder())) {
    sim::ProgramMain main;
    {
      std::lock_guard<std::mutex> lock(loader.mu);
      const sim::ProgramSpec* spec = loader.catalogue.FindProgram(text::ToUtf8(sim::FileNameOf(path)));
      if (spec == nullptr) continue;
      // The program's main is copied under the lock because spec points into the catalogue, which
      // may be used only while loader.mu is held.
      main = spec->main;
    }
    if (!sim::DeviceFileExists(path)) continue;
    std::u16string args = commandLine ? std::u16string(commandLine) : std::u16string();
    std::u16string name(sim::FileNameOf(path));
    // The lambda captures copies because the process may run long after this call and its locals
    // have gone.
    auto process = self.device->facade->StartProcess(name, [main, path, args] { return RunProgram(main, path, args); });
    if (!process) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return FALSE;
    }
    if (info) {
      info->hProcess = process->OpenHandle();
      // No thread handle is given out, only the thread's id, so the caller has just hProcess to
      // close.
      info->hThread = nullptr;
      info->dwProcessId = process->Id();
      info->dwThreadId = process->MainThreadId();
    }
    return TRUE;
  }
  SetLastError(ERROR_FILE_NOT_FOUND);
  return FALSE;
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info) {
  if (info == nullptr || info->lpFile == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null verb counts as "open".
  if (info->lpVerb != nullptr && !text::EqualNoCase(info->lpVerb, u"open")) {
    info->hInstApp = HINSTANCE{static_cast<uint32_t>(kShellErrorFileNotFound)};
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  PROCESS_INFORMATION pi;
  if (!CreateProcess(info->lpFile, info->lpParameters, nullptr, nullptr, FALSE, 0, nullptr, info->lpDirectory, nullptr,
                     &pi)) {
    // The last error is the one CreateProcess has just set.
    info->hInstApp = HINSTANCE{static_cast<uint32_t>(kShellErrorFileNotFound)};
    return FALSE;
  }
  info->hInstApp = HINSTANCE{static_cast<uint32_t>(kShellSuccess)};
  if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
    info->hProcess = pi.hProcess;
  } else {
    // Without the flag the caller is not told of a handle, so it must be closed here or it would
    // leak.
    CloseHandle(pi.hProcess);
    info->hProcess = nullptr;
  }
  return TRUE;
}

}  // namespace ce
