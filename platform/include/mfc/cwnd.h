// CWnd and CDialog: windows owned by C++ objects. Messages reach virtual handlers through
// WindowProc (no message maps); private message numbers go through onMessage.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "ce/dialogs.h"
#include "ce/icons.h"
#include "mfc/cdc.h"
#include "mfc/cstring.h"
#include "mfc/geometry.h"

namespace mfc {

class CWnd {
 public:
  CWnd() = default;
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  ce::HWND m_hWnd;
  ce::HWND GetSafeHwnd() const { return m_hWnd; }
  operator ce::HWND() const { return m_hWnd; }  // NOLINT

  // The object attached to a window of this process, or null.
  static CWnd* FromHandlePermanent(ce::HWND hwnd);
  BOOL Attach(ce::HWND hwnd);
  ce::HWND Detach();

  // Creates a window of the framework's class (or of className) owned by this object.
  virtual BOOL CreateEx(ce::DWORD exStyle, const char16_t* className, const char16_t* windowName, ce::DWORD style,
                        const ce::RECT& rect, CWnd* parent, ce::UINT id);
  virtual BOOL DestroyWindow();

  BOOL ShowWindow(int cmd) { return ce::ShowWindow(m_hWnd, cmd); }
  void UpdateWindow() { ce::UpdateWindow(m_hWnd); }
  void Invalidate(BOOL erase = TRUE) { ce::InvalidateRect(m_hWnd, nullptr, erase); }
  void InvalidateRect(const ce::RECT* rect, BOOL erase = TRUE) { ce::InvalidateRect(m_hWnd, rect, erase); }
  void GetClientRect(ce::LPRECT rect) const { ce::GetClientRect(m_hWnd, rect); }
  void GetWindowRect(ce::LPRECT rect) const { ce::GetWindowRect(m_hWnd, rect); }
  BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) {
    return ce::MoveWindow(m_hWnd, x, y, w, h, repaint);
  }
  BOOL SetWindowPos(ce::HWND after, int x, int y, int cx, int cy, ce::UINT flags) {
    return ce::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
  }
  void SetWindowText(const char16_t* text) { ce::SetWindowText(m_hWnd, text); }
  void GetWindowText(CString& text) const;
  BOOL EnableWindow(BOOL enable = TRUE) { return ce::EnableWindow(m_hWnd, enable); }
  // The window's big or small icon (WM_SETICON); returns the one it replaces.
  ce::HICON SetIcon(ce::HICON icon, BOOL bigIcon) {
    return ce::HICON{static_cast<uint32_t>(
        SendMessage(ce::WM_SETICON, bigIcon ? ce::ICON_BIG : ce::ICON_SMALL, static_cast<ce::LPARAM>(icon.value)))};
  }
  // The program's own icon (IDR_MAINFRAME, shared through its application object) as both.
  void SetAppIcon();
  ce::HICON GetIcon(BOOL bigIcon) const {
    return ce::HICON{
        static_cast<uint32_t>(ce::SendMessage(m_hWnd, ce::WM_GETICON, bigIcon ? ce::ICON_BIG : ce::ICON_SMALL, 0))};
  }
  BOOL IsWindowVisible() const { return ce::IsWindowVisible(m_hWnd); }
  int GetDlgCtrlID() const { return ce::GetDlgCtrlID(m_hWnd); }
  ce::HWND GetDlgItemHandle(int id) const { return ce::GetDlgItem(m_hWnd, id); }
  // A child control as an object: the attached one, else a wrapper this window keeps.
  CWnd* GetDlgItem(int id);
  // Attaches this object to the parent's control `id`. The control keeps its own procedure;
  // the object gets what the parent reflects to it (owner drawing).
  BOOL SubclassDlgItem(ce::UINT id, CWnd* parent);
  void SetDlgItemText(int id, const char16_t* text) { ce::SetDlgItemText(m_hWnd, id, text); }
  ce::UINT_PTR SetTimer(ce::UINT_PTR id, ce::UINT elapse, ce::TIMERPROC proc = nullptr) {
    return ce::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(ce::UINT_PTR id) { return ce::KillTimer(m_hWnd, id); }
  ce::LRESULT SendMessage(ce::UINT msg, ce::WPARAM w = 0, ce::LPARAM l = 0) {
    return ce::SendMessage(m_hWnd, msg, w, l);
  }
  BOOL PostMessage(ce::UINT msg, ce::WPARAM w = 0, ce::LPARAM l = 0) { return ce::PostMessage(m_hWnd, msg, w, l); }
  int MessageBox(const char16_t* text, const char16_t* caption = nullptr, ce::UINT type = ce::MB_OK) {
    return ce::MessageBox(m_hWnd, text, caption, type);
  }

  // A handler for a message number of the system's own (the WM_AP range, registered ones).
  void onMessage(ce::UINT msg, std::function<ce::LRESULT(ce::WPARAM, ce::LPARAM)> handler) {
    handlers_[msg] = std::move(handler);
  }

  // Dispatches one message; the framework's window procedure calls it.
  virtual ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);
  // Offered each message of the thread's loops addressed to this window or a descendant,
  // before it is translated and dispatched; true keeps it from both.
  virtual BOOL PreTranslateMessage(ce::MSG*) { return ce::FALSE; }
  // Offers msg to the objects of its window and each parent in turn, up to stop (or the top).
  static BOOL WalkPreTranslateTree(ce::HWND stop, ce::MSG* msg);

 protected:
  // What happens to the message being handled when a handler does not take it.
  ce::LRESULT Default();
  virtual ce::LRESULT DefWindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);

  virtual int OnCreate(ce::CREATESTRUCT*) { return static_cast<int>(Default()); }
  virtual void OnPaint() { Default(); }
  virtual BOOL OnEraseBkgnd(CDC*) { return static_cast<BOOL>(Default()); }
  virtual ce::HBRUSH OnCtlColor(CDC*, CWnd*, ce::UINT) { return ce::HBRUSH{static_cast<uint32_t>(Default())}; }
  virtual void OnTimer(ce::UINT_PTR) { Default(); }
  virtual void OnLButtonDown(ce::UINT, CPoint) { Default(); }
  virtual void OnLButtonUp(ce::UINT, CPoint) { Default(); }
  virtual void OnLButtonDblClk(ce::UINT, CPoint) { Default(); }
  virtual void OnMouseMove(ce::UINT, CPoint) { Default(); }
  virtual BOOL OnCommand(ce::WPARAM, ce::LPARAM) { return static_cast<BOOL>(Default()); }
  virtual void OnSysCommand(ce::UINT, ce::LPARAM) { Default(); }
  virtual void OnDestroy() { Default(); }
  // WM_DRAWITEM for a control that no object of its own takes (see OnChildNotify).
  virtual void OnDrawItem(int, ce::DRAWITEMSTRUCT*) { Default(); }
  // WM_HSCROLL / WM_VSCROLL from a slider: its code, position and object.
  virtual void OnHScroll(ce::UINT, ce::UINT, CWnd*) { Default(); }
  virtual void OnVScroll(ce::UINT, ce::UINT, CWnd*) { Default(); }
  // A notification the parent reflects to the control's object; true when it took it.
  virtual BOOL OnChildNotify(ce::UINT, ce::WPARAM, ce::LPARAM, ce::LRESULT*) { return ce::FALSE; }
  // Called after the last message; a window object that deletes itself does it here.
  virtual void PostNcDestroy() {}

  friend ce::LRESULT AfxWndProc(ce::HWND, ce::UINT, ce::WPARAM, ce::LPARAM);
  friend class CDialog;
  void OnFinalMessage();

 private:
  struct Current {
    ce::UINT msg = 0;
    ce::WPARAM wParam = 0;
    ce::LPARAM lParam = 0;
  };
  Current current_;
  std::map<ce::UINT, std::function<ce::LRESULT(ce::WPARAM, ce::LPARAM)>> handlers_;
  std::map<uint32_t, std::unique_ptr<CWnd>> wrappers_;
};

ce::LRESULT AfxWndProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);

class CDialog : public CWnd {
 public:
  explicit CDialog(ce::UINT templateId = 0, CWnd* parent = nullptr) : templateId_(templateId), parent_(parent) {}
  // Runs the dialog of the current resource module; the id that ended it, -1 on failure.
  virtual ce::INT_PTR DoModal();
  // Modeless: the dialog stays after Create returns.
  virtual BOOL Create(ce::UINT templateId, CWnd* parent = nullptr);
  void EndDialog(int result) { ce::EndDialog(m_hWnd, result); }

  virtual BOOL OnInitDialog() { return TRUE; }
  virtual void OnOK() { EndDialog(ce::IDOK); }
  virtual void OnCancel() { EndDialog(ce::IDCANCEL); }
  virtual void DoDataExchange(void*) {}

  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  // Keys for the dialog or its controls go to the dialog manager (Enter, Escape).
  BOOL PreTranslateMessage(ce::MSG* msg) override;
  // Framework dialogs running modally on the calling process's threads now.
  static int ModalDepth();

 protected:
  // The dialog manager does what a dialog's handlers leave.
  ce::LRESULT DefWindowProc(ce::UINT, ce::WPARAM, ce::LPARAM) override { return 0; }
  BOOL OnCommand(ce::WPARAM wParam, ce::LPARAM lParam) override;

 private:
  static ce::LRESULT DialogProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);
  ce::UINT templateId_;
  CWnd* parent_;
};

}  // namespace mfc
