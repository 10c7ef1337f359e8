// CWinApp: the application object of a guest process (one per process, made by the
// program's catalogue entry), and the framework's worker thread object.
#pragma once

#include <map>
#include <mutex>

#include "ce/icons.h"
#include "ce/kernel.h"
#include "mfc/cwnd.h"

namespace mfc {

// The program's icon resource, its main window's big and small icon.
inline constexpr ce::UINT IDR_MAINFRAME = 128;

class CWinThread {
 public:
  CWinThread() = default;
  virtual ~CWinThread();
  CWinThread(const CWinThread&) = delete;
  CWinThread& operator=(const CWinThread&) = delete;

  ce::HANDLE m_hThread;
  ce::DWORD m_nThreadID = 0;
  BOOL m_bAutoDelete = ce::TRUE;
  CWnd* m_pMainWnd = nullptr;

  BOOL SetThreadPriority(int priority) { return ce::SetThreadPriority(m_hThread, priority); }
  // Before dispatch, for every message of the thread's loop and of the modal loops it runs:
  // the window chain from the message's window up to the main window; true swallows it.
  virtual BOOL PreTranslateMessage(ce::MSG* msg);
  // Takes one message and translates and dispatches it unless PreTranslateMessage took it;
  // false on WM_QUIT.
  virtual BOOL PumpMessage();

 protected:
  ce::MSG m_msgCur{};
};

using AFX_THREADPROC = ce::UINT (*)(void* param);
// A worker running proc(param); with m_bAutoDelete the object deletes itself when it ends,
// so the caller may use the result only until then.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* param, int priority = ce::THREAD_PRIORITY_NORMAL,
                           ce::UINT stackSize = 0, ce::DWORD createFlags = 0);

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(const char16_t* appName = nullptr);
  ~CWinApp() override;

  virtual BOOL InitInstance() { return ce::TRUE; }
  // The message loop of the main thread, until WM_QUIT.
  virtual int Run();
  virtual int ExitInstance() { return exitCode_; }
  // The program's icon resource `id`, loaded on the first call and shared by every window of
  // the program until the application object ends (callers do not destroy it); null when the
  // program has no such icon.
  ce::HICON LoadIcon(ce::UINT id);

  ce::HINSTANCE m_hInstance;
  CString m_pszAppName;
  const char16_t* m_lpCmdLine = u"";
  int m_nCmdShow = ce::SW_SHOWNORMAL;

 private:
  friend int AfxWinMain(CWinApp&, ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int);
  int exitCode_ = 0;
  std::mutex iconsMu_;
  std::map<ce::UINT, ce::HICON> icons_;
};

// The application object of the calling process, null when it has none.
CWinApp* AfxGetApp();
// The program's shared icon `id` through its application object (CWinApp::LoadIcon); null
// without one.
ce::HICON AfxLoadIcon(ce::UINT id);
// The program entry of a framework program: InitInstance, then Run or ExitInstance.
int AfxWinMain(CWinApp& app, ce::HINSTANCE instance, ce::HINSTANCE previous, ce::LPWSTR commandLine, int show);

}  // namespace mfc
