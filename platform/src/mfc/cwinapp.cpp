/*
 * Runs the application object: start-up, the message loop, worker threads and the icon cache. The
 * CWinApp constructor records the object in kApp, where AfxGetApp and the message filter find it.
 * AfxWinMain fills in the start parameters, installs the filter, then calls InitInstance and, if
 * that succeeds, Run. Messages are offered to PreTranslateMessage before dispatch, both by
 * PumpMessage and, through the filter, in dialog loops.
 */
#include "mfc/cwinapp.h"

#include <mutex>

#include "ce/sim/process_local.h"
#include "ce/windows.h"

namespace mfc {

namespace {

struct AppSlot {
  CWinApp* app = nullptr;
  ce::HHOOK filter;  // the main thread's message filter
};

const ce::sim::ProcessLocal<AppSlot> kApp;

// Heap block that carries the arguments into the new thread. ThreadMain copies and frees it; if
// the thread can't be created, AfxBeginThread does.
struct ThreadStart {
  AFX_THREADPROC proc;
  void* param;
  CWinThread* thread;
  ce::HANDLE ready;  // set once the creator has finished with the thread object
};

ce::DWORD ThreadMain(ce::LPVOID p) {
  const ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  // Waiting here keeps proc from running, and the thread object from being deleted, while
  // AfxBeginThread is still storing the handle and setting the priority.
  ce::WaitForSingleObject(start.ready, ce::INFINITE);
  ce::CloseHandle(start.ready);
  const ce::UINT code = start.proc(start.param);
  // The flag is read after proc returns. When it is set, the pointer AfxBeginThread returned is
  // dead from here on.
  if (start.thread->m_bAutoDelete) delete start.thread;
  return code;
}

ce::LRESULT MessageFilter(int code, ce::WPARAM wParam, ce::LPARAM lParam) {
  auto* msg = reinterpret_cast<ce::MSG*>(lParam);
  CWinApp* app = kApp->app;
  if (code == ce::MSGF_DIALOGBOX && msg != nullptr && app != nullptr && app->m_nThreadID == ce::GetCurrentThreadId() &&
      app->PreTranslateMessage(msg)) {
    // A nonzero result tells the modal loop that the message is dealt with and must not be
    // dispatched.
    return 1;
  }
  return ce::CallNextHookEx(kApp->filter, code, wParam, lParam);
}

}  // namespace

CWinThread::~CWinThread() {
  if (m_hThread) ce::CloseHandle(m_hThread);
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority, ce::UINT stackSize, ce::DWORD createFlags) {
  auto* thread = new CWinThread();
  const ce::HANDLE ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  auto* start = new ThreadStart{proc, param, thread, ready};
  thread->m_hThread = ce::CreateThread(nullptr, stackSize, ThreadMain, start, createFlags, &thread->m_nThreadID);
  if (!thread->m_hThread) {
    ce::CloseHandle(ready);
    delete start;
    delete thread;
    return nullptr;
  }
  ce::SetThreadPriority(thread->m_hThread, priority);
  ce::SetEvent(ready);  // the thread may end and delete its object from here on
  return thread;
}

CWinApp::CWinApp(const char16_t* appName) : m_pszAppName(appName) { kApp->app = this; }

CWinApp::~CWinApp() {
  for (const auto& [id, icon] : icons_) ce::DestroyIcon(icon);
  // A later application object may have taken the slot, so only this object's own entry is
  // cleared.
  if (kApp->app == this) kApp->app = nullptr;
}

ce::HICON CWinApp::LoadIcon(ce::UINT id) {
  std::lock_guard lock(iconsMu_);
  if (const auto it = icons_.find(id); it != icons_.end()) return it->second;
  const ce::HICON icon = ce::LoadIcon(m_hInstance, id);
  // Failures aren't cached, so the next call tries again. Cached icons belong to the application,
  // which destroys them in its destructor; callers must not.
  if (icon) icons_[id] = icon;
  return icon;
}

BOOL CWinThread::PreTranslateMessage(ce::MSG* msg) {
  // Without a main window the handle is null and the walk below goes on to the top of the parent
  // chain.
  const ce::HWND main = m_pMainWnd != nullptr ? m_pMainWnd->m_hWnd : ce::HWND{};
  if (CWnd::WalkPreTranslateTree(main, msg)) return ce::TRUE;
  // A message for another top-level window (a modeless one) reaches the main window last.
  if (main && msg->hwnd && msg->hwnd != main && !ce::IsChild(main, msg->hwnd)) {
    return m_pMainWnd->PreTranslateMessage(msg);
  }
  return ce::FALSE;
}

BOOL CWinThread::PumpMessage() {
  // GetMessage returns 0 for WM_QUIT and -1 on error; both end the loop.
  if (ce::GetMessage(&m_msgCur, nullptr, 0, 0) <= 0) return ce::FALSE;
  if (!PreTranslateMessage(&m_msgCur)) {
    ce::TranslateMessage(&m_msgCur);
    ce::DispatchMessage(&m_msgCur);
  }
  return ce::TRUE;
}

int CWinApp::Run() {
  while (PumpMessage()) {}
  // The last message fetched is normally WM_QUIT, whose wParam holds the exit code. It is stored
  // before ExitInstance runs.
  exitCode_ = static_cast<int>(m_msgCur.wParam);
  return ExitInstance();
}

CWinApp* AfxGetApp() { return kApp->app; }

void CWnd::SetAppIcon() {
  const ce::HICON icon = AfxLoadIcon(IDR_MAINFRAME);
  SetIcon(icon, ce::TRUE);
  SetIcon(icon, ce::FALSE);
}

ce::HICON AfxLoadIcon(ce::UINT id) {
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->LoadIcon(id) : ce::HICON{};
}

int AfxWinMain(CWinApp& app, ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR commandLine, int show) {
  app.m_hInstance = instance;
  app.m_lpCmdLine = commandLine != nullptr ? commandLine : u"";
  app.m_nCmdShow = show;
  app.m_nThreadID = ce::GetCurrentThreadId();
  // The modal loops of the thread (dialog and message boxes) offer their messages too.
  const ce::HHOOK filter = ce::SetWindowsHookEx(ce::WH_MSGFILTER, MessageFilter, ce::HINSTANCE{}, app.m_nThreadID);
  // Removes the hook on both return paths, after ExitInstance or Run has finished.
  struct Unhook {
    ce::HHOOK hook;
    ~Unhook() {
      if (hook) ce::UnhookWindowsHookEx(hook);
    }
  } unhook{filter};
  // Stored before InitInstance, which may already open dialogs, because MessageFilter passes this
  // handle to CallNextHookEx.
  kApp->filter = filter;
  if (!app.InitInstance()) return app.ExitInstance();
  return app.Run();
}

}  // namespace mfc
