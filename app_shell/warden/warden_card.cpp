// Storage-card notices and the autorun check.
#include <cstdint>

#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/autorun_check.h"
#include "app_shell/warden/warden_dialog.h"
#include "ce/files.h"
#include "ce/kernel.h"

namespace warden {
namespace {

// The waiting start: a worker waits for the program, so Warden's window goes on answering.
ce::DWORD WaitForProgram(ce::LPVOID param) {
  // The handle value travels inside the pointer argument. The worker owns it and closes it when
  // the program ends.
  const ce::HANDLE process{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param))};
  ce::WaitForSingleObject(process, ce::INFINITE);
  ce::CloseHandle(process);
  return 0;
}

}  // namespace

// Notice 0 runs the autorun check when armed; otherwise it only arms it, so the next such notice
// runs it. Notice 1 stops the photo and video programs.
void CWardenDlg::OnStorageCard(ce::WPARAM w) {
  if (w == 0) {
    if (autorunArmed_) {
      RunAutorunCheck();
    } else {
      autorunArmed_ = true;
    }
  } else if (w == 1) {
    if (shell::WindowExists(shell::kTitlePhoto) && photoProcess_) {
      ce::TerminateProcess(photoProcess_, 0);
      // The process is gone, so its periodic check must stop too; the handle stays in its slot.
      KillTimer(kTimerPhoto);
    }
    if (shell::WindowExists(shell::kTitleVideo)) TerminateSlot(videoProcess_);
  }
}

void CWardenDlg::RunAutorunCheck() {
  const auto started = StartCardAutorun();
  if (!started) return;
  const ce::HANDLE process = started->process;
  if (started->mode == 1) {
    ce::CloseHandle(process);
    return;
  }
  const ce::HANDLE waiter = ce::CreateThread(
      nullptr, 0, &WaitForProgram, reinterpret_cast<ce::LPVOID>(static_cast<uintptr_t>(process.value)), 0, nullptr);
  // Closing the thread handle does not stop the worker. If no worker started, the process handle
  // still belongs here and is closed here.
  if (waiter) {
    ce::CloseHandle(waiter);
  } else {
    ce::CloseHandle(process);
  }
}

}  // namespace warden
