// Kernel services of the device: objects, waits, threads, message queues, mappings,
// interlocked operations, tick count and the kernel debug print.
// Every call is made on a guest thread of a ce::sim::Device (see ce/sim/device.h).
#pragma once

#include "ce/types.h"

namespace ce {

// ---- Last error -------------------------------------------------------------
DWORD GetLastError();
void SetLastError(DWORD error);

// ---- Handles ----------------------------------------------------------------
BOOL CloseHandle(HANDLE h);

// ---- Events -----------------------------------------------------------------
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES sa, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE OpenEvent(DWORD desiredAccess, BOOL inheritHandle, LPCWSTR name);
BOOL SetEvent(HANDLE h);
BOOL ResetEvent(HANDLE h);
BOOL PulseEvent(HANDLE h);
inline constexpr DWORD EVENT_ALL_ACCESS = 0x001F0003u;

// ---- Mutexes (re-entrant; abandoned when the owning thread ends) ------------
HANDLE CreateMutex(LPSECURITY_ATTRIBUTES sa, BOOL initialOwner, LPCWSTR name);
BOOL ReleaseMutex(HANDLE h);

// ---- Waits --------------------------------------------------------------------
// Only wait-any is supported (waitAll must be FALSE), as on the device.
DWORD WaitForSingleObject(HANDLE h, DWORD milliseconds);
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);

// ---- Critical sections ------------------------------------------------------
struct CriticalSectionState;
struct CRITICAL_SECTION {
  CriticalSectionState* state;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;
void InitializeCriticalSection(LPCRITICAL_SECTION cs);
void DeleteCriticalSection(LPCRITICAL_SECTION cs);
void EnterCriticalSection(LPCRITICAL_SECTION cs);
void LeaveCriticalSection(LPCRITICAL_SECTION cs);
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs);

// ---- Time, sleep ------------------------------------------------------------
void Sleep(DWORD milliseconds);
DWORD GetTickCount();

// ---- Interlocked ------------------------------------------------------------
LONG InterlockedIncrement(LONG volatile* target);
LONG InterlockedDecrement(LONG volatile* target);
LONG InterlockedExchange(LONG volatile* target, LONG value);
LONG InterlockedExchangeAdd(LONG volatile* target, LONG value);
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand);
LONG InterlockedTestExchange(LONG volatile* target, LONG oldValue, LONG newValue);

// ---- Threads ------------------------------------------------------------------
using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID parameter);
inline constexpr int THREAD_PRIORITY_TIME_CRITICAL = 0;
inline constexpr int THREAD_PRIORITY_HIGHEST = 1;
inline constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 2;
inline constexpr int THREAD_PRIORITY_NORMAL = 3;
inline constexpr int THREAD_PRIORITY_BELOW_NORMAL = 4;
inline constexpr int THREAD_PRIORITY_LOWEST = 5;
inline constexpr int THREAD_PRIORITY_ABOVE_IDLE = 6;
inline constexpr int THREAD_PRIORITY_IDLE = 7;
inline constexpr int THREAD_PRIORITY_ERROR_RETURN = 0x7FFFFFFF;

// creationFlags CREATE_SUSPENDED: the thread starts at its first ResumeThread.
inline constexpr DWORD CREATE_SUSPENDED = 0x00000004u;
HANDLE CreateThread(LPSECURITY_ATTRIBUTES sa, DWORD stackSize, LPTHREAD_START_ROUTINE start, LPVOID parameter,
                    DWORD creationFlags, LPDWORD threadId);
// The suspend count before the call (0: it was running); 0xFFFFFFFF on a bad handle.
DWORD ResumeThread(HANDLE thread);
// Ends another thread with the code: it unwinds at its next call into the layer (a wait
// included), so a thread that never calls the layer runs on until it does.
BOOL TerminateThread(HANDLE thread, DWORD exitCode);
[[noreturn]] void ExitThread(DWORD exitCode);
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
HANDLE GetCurrentThread();  // pseudo-handle of the calling thread
DWORD GetCurrentThreadId();
HANDLE GetCurrentProcess();  // pseudo-handle of the calling process
DWORD GetCurrentProcessId();
// Priorities are recorded only; the host schedules the threads.
BOOL SetThreadPriority(HANDLE thread, int priority);  // 0..7
int GetThreadPriority(HANDLE thread);
BOOL CeSetThreadPriority(HANDLE thread, int priority);  // 0..255, 0 highest
int CeGetThreadPriority(HANDLE thread);

// ---- Processes ----------------------------------------------------------------
[[noreturn]] void ExitProcess(UINT exitCode);
BOOL TerminateProcess(HANDLE process, UINT exitCode);
// A new handle to the running process with this id; null (ERROR_INVALID_PARAMETER) when none.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
inline constexpr DWORD PROCESS_ALL_ACCESS = 0x001F0FFFu;
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);

// ---- Thread message queues ------------------------------------------------------
struct POINT {
  LONG x;
  LONG y;
};
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;
inline constexpr UINT WM_NULL = 0x0000;
inline constexpr UINT WM_QUIT = 0x0012;
inline constexpr UINT WM_USER = 0x0400;
inline constexpr UINT WM_APP = 0x8000;
inline constexpr UINT PM_NOREMOVE = 0x0000;
inline constexpr UINT PM_REMOVE = 0x0001;

// Posts to the thread's queue; FALSE with ERROR_INVALID_THREAD_ID when no such thread runs.
BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
// Waits for a message within [filterMin, filterMax] (both 0: any), for hwnd when given; FALSE for
// WM_QUIT, -1 on error. While it waits, the thread serves the messages sent to its windows; paint
// and timer messages come from the window system (ce/windows.h). The thread counts as waiting
// for virtual time.
BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
void PostQuitMessage(int exitCode);

// ---- File mappings (page-file backed, named, shared between guest processes) ----
inline constexpr DWORD PAGE_READONLY = 0x02;
inline constexpr DWORD PAGE_READWRITE = 0x04;
inline constexpr DWORD FILE_MAP_WRITE = 0x0002;
inline constexpr DWORD FILE_MAP_READ = 0x0004;
inline constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001Fu;
// file must be INVALID_HANDLE_VALUE (page-file backed); maximumSizeLow must be non-zero.
HANDLE CreateFileMapping(HANDLE file, LPSECURITY_ATTRIBUTES sa, DWORD protect, DWORD maximumSizeHigh,
                         DWORD maximumSizeLow, LPCWSTR name);
LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, DWORD bytes);
BOOL UnmapViewOfFile(LPCVOID baseAddress);

// ---- Debug output (into the device log) ---------------------------------------
void OutputDebugString(LPCWSTR text);
// printf-shaped with a wide format: %d %i %u %x %X %c %s (wide) %S (narrow) %p %%, flags, width,
// precision and the l/h/ll size prefixes.
void NKDbgPrintfW(LPCWSTR format, ...);

}  // namespace ce

#ifndef RETAILMSG
#define RETAILMSG(cond, printf_exp) ((void)((cond) ? (::ce::NKDbgPrintfW printf_exp), 1 : 0))
#endif
#ifndef DEBUGMSG
#define DEBUGMSG(cond, printf_exp) ((void)0)
#endif
