// Storage-card notices and the autorun check.
#include <cstdint>

#include "app_shell/shellcommon/crc16.h"
#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "app_shell/warden/autorun_header.h"
#include "app_shell/warden/warden_dialog.h"
#include "ce/files.h"
#include "ce/kernel.h"

namespace warden {
namespace {

// Reads up to `size` bytes from the start of the file; the count read, or -1 when it cannot be opened.
int64_t ReadStart(const char16_t* path, uint8_t* buffer, size_t size) {
  ce::HANDLE f = ce::CreateFile(path, ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (!f || f == ce::INVALID_HANDLE_VALUE) return -1;
  size_t total = 0;
  while (total < size) {
    ce::DWORD got = 0;
    if (!ce::ReadFile(f, buffer + total, static_cast<ce::DWORD>(size - total), &got, nullptr) || got == 0) break;
    total += got;
  }
  ce::CloseHandle(f);
  return static_cast<int64_t>(total);
}

// The waiting start: a worker waits for the program, so Warden's window goes on answering.
ce::DWORD WaitForProgram(ce::LPVOID param) {
  const ce::HANDLE process{static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param))};
  ce::WaitForSingleObject(process, ce::INFINITE);
  ce::CloseHandle(process);
  return 0;
}

}  // namespace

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
      KillTimer(kTimerPhoto);
    }
    if (shell::WindowExists(shell::kTitleVideo)) TerminateSlot(videoProcess_);
  }
}

void CWardenDlg::RunAutorunCheck() {
  uint8_t header[kAutorunHeaderBytes] = {};
  const int64_t got = ReadStart(u"\\SDMMC\\AUTORUN.INF", header, sizeof header);
  if (got < static_cast<int64_t>(sizeof header)) return;
  const auto parsed = ParseAutorunHeader(header, sizeof header);
  if (!parsed) return;
  uint8_t start[kAutorunProgramCrcBytes] = {};
  if (ReadStart(parsed->programPath.c_str(), start, sizeof start) < static_cast<int64_t>(sizeof start)) return;
  if (Crc16(start, sizeof start) != parsed->programCrc) return;
  if (parsed->mode != 1 && parsed->mode != 2) return;
  const ce::HANDLE process =
      shell::LaunchProgram(parsed->programPath.c_str(), false, ce::SW_SHOW, shell::LaunchFallback::None);
  if (!process) return;
  if (parsed->mode == 1) {
    ce::CloseHandle(process);
    return;
  }
  const ce::HANDLE waiter = ce::CreateThread(
      nullptr, 0, &WaitForProgram, reinterpret_cast<ce::LPVOID>(static_cast<uintptr_t>(process.value)), 0, nullptr);
  if (waiter) {
    ce::CloseHandle(waiter);
  } else {
    ce::CloseHandle(process);
  }
}

}  // namespace warden
