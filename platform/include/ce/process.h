// Programs: CreateProcess / ShellExecuteEx by device path from the catalogue, process
// handles, exit codes and cooperative termination.
#pragma once

#include "ce/kernel.h"
#include "ce/types.h"

namespace ce {

struct PROCESS_INFORMATION {
  HANDLE hProcess = nullptr;
  HANDLE hThread = nullptr;
  DWORD dwProcessId = 0;
  DWORD dwThreadId = 0;
};

// Starts the program at `applicationName` (a device path; relative names resolve as for
// LoadLibrary). The program must be in the catalogue and its file must exist; otherwise
// FALSE with ERROR_FILE_NOT_FOUND. The other pointer arguments are ignored as on the device.
BOOL CreateProcess(LPCWSTR applicationName, LPCWSTR commandLine, LPVOID processAttributes, LPVOID threadAttributes,
                   BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCWSTR currentDirectory,
                   LPVOID startupInfo, PROCESS_INFORMATION* info);

inline constexpr DWORD SEE_MASK_NOCLOSEPROCESS = 0x00000040;
inline constexpr DWORD SEE_MASK_FLAG_NO_UI = 0x00000400;

struct SHELLEXECUTEINFO {
  DWORD cbSize = sizeof(SHELLEXECUTEINFO);
  DWORD fMask = 0;
  HWND hwnd = nullptr;
  LPCWSTR lpVerb = nullptr;
  LPCWSTR lpFile = nullptr;
  LPCWSTR lpParameters = nullptr;
  LPCWSTR lpDirectory = nullptr;
  int nShow = 0;
  HINSTANCE hInstApp = nullptr;
  HANDLE hProcess = nullptr;  // set with SEE_MASK_NOCLOSEPROCESS
};
// Opens a program file (verb null or "open"); hInstApp is > 32 on success.
BOOL ShellExecuteEx(SHELLEXECUTEINFO* info);

// Process handles are waitable (signalled when the process has ended); GetExitCodeProcess,
// TerminateProcess and ExitProcess are in ce/kernel.h.

}  // namespace ce
