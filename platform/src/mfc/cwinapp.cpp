#include "mfc/cwinapp.h"

#include <mutex>

#include "ce/sim/process_local.h"

namespace mfc {

namespace {

struct AppSlot {
  CWinApp* app = nullptr;
};

const ce::sim::ProcessLocal<AppSlot> kApp;

struct ThreadStart {
  AFX_THREADPROC proc;
  void* param;
  CWinThread* thread;
  ce::HANDLE ready;  // set once the creator has finished with the thread object
};

ce::DWORD ThreadMain(ce::LPVOID p) {
  const ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  ce::WaitForSingleObject(start.ready, ce::INFINITE);
  ce::CloseHandle(start.ready);
  const ce::UINT code = start.proc(start.param);
  if (start.thread->m_bAutoDelete) delete start.thread;
  return code;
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
  if (kApp->app == this) kApp->app = nullptr;
}

int CWinApp::Run() {
  ce::MSG msg{};
  while (ce::GetMessage(&msg, nullptr, 0, 0) > 0) {
    ce::TranslateMessage(&msg);
    ce::DispatchMessage(&msg);
  }
  exitCode_ = static_cast<int>(msg.wParam);
  return ExitInstance();
}

CWinApp* AfxGetApp() { return kApp->app; }

int AfxWinMain(CWinApp& app, ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR commandLine, int show) {
  app.m_hInstance = instance;
  app.m_lpCmdLine = commandLine != nullptr ? commandLine : u"";
  app.m_nCmdShow = show;
  app.m_nThreadID = ce::GetCurrentThreadId();
  if (!app.InitInstance()) return app.ExitInstance();
  return app.Run();
}

}  // namespace mfc
