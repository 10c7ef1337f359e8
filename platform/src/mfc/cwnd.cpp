/*
 * Connects window handles to CWnd objects and turns window messages into virtual calls. A locked
 * map leads from handle to object; AfxWndProc and CDialog::DialogProc look the object up, attach
 * it on the creation message, and call WindowProc. There a registered handler comes first, then
 * the On... method for the message, then Default. WM_NCDESTROY ends the link through
 * OnFinalMessage. Objects that merely hold a handle, without a map entry, never destroy the
 * window.
 */
#include "mfc/cwnd.h"

#include <atomic>
#include <mutex>

#include "ce/sim/process_local.h"
#include "mfc/module_state.h"

namespace mfc {

namespace {

constexpr const char16_t* kFrameworkClass = u"AfxWnd";

// State kept through kWindowMap. mu guards the map and the class flag; modalDepth is atomic and is
// used without the lock.
struct WindowMap {
  std::mutex mu;
  std::map<uint32_t, CWnd*> windows;
  bool classRegistered = false;
  std::atomic<int> modalDepth{0};
};

const ce::sim::ProcessLocal<WindowMap> kWindowMap;

// A null wnd removes the entry.
void Remember(ce::HWND hwnd, CWnd* wnd) {
  WindowMap& map = *kWindowMap;
  std::lock_guard<std::mutex> lock(map.mu);
  if (wnd != nullptr) {
    map.windows[hwnd.value] = wnd;
  } else {
    map.windows.erase(hwnd.value);
  }
}

void EnsureFrameworkClass() {
  WindowMap& map = *kWindowMap;
  {
    std::lock_guard<std::mutex> lock(map.mu);
    if (map.classRegistered) return;
    map.classRegistered = true;
  }
  // Registration runs after the lock is released, so mu is not held during a call into the window
  // system.
  ce::WNDCLASS wc{};
  wc.style = ce::CS_DBLCLKS;  // the framework's windows tell double taps apart
  wc.lpfnWndProc = AfxWndProc;
  wc.lpszClassName = kFrameworkClass;
  ce::RegisterClass(&wc);
}

}  // namespace

CWnd::~CWnd() {
  // Wrappers and temporaries fail this test because the map doesn't lead to them, so their windows
  // stay alive.
  if (m_hWnd && FromHandlePermanent(m_hWnd) == this) {
    // The entry goes first. Messages sent during DestroyWindow then find no object and can't reach
    // one that is half destroyed.
    Remember(m_hWnd, nullptr);
    if (ce::IsWindow(m_hWnd)) ce::DestroyWindow(m_hWnd);
  }
}

CWnd* CWnd::FromHandlePermanent(ce::HWND hwnd) {
  WindowMap& map = *kWindowMap;
  std::lock_guard<std::mutex> lock(map.mu);
  const auto it = map.windows.find(hwnd.value);
  // The lock covers the lookup alone; it doesn't keep the returned object alive.
  return it == map.windows.end() ? nullptr : it->second;
}

BOOL CWnd::Attach(ce::HWND hwnd) {
  // One object holds one window: a second Attach fails until Detach or the window's end clears
  // m_hWnd.
  if (!hwnd || m_hWnd) return ce::FALSE;
  m_hWnd = hwnd;
  Remember(hwnd, this);
  return ce::TRUE;
}

ce::HWND CWnd::Detach() {
  const ce::HWND hwnd = std::exchange(m_hWnd, ce::HWND{});
  if (hwnd) Remember(hwnd, nullptr);
  return hwnd;
}

// Passes this as the creation parameter. For the framework class AfxWndProc picks it up in
// WM_CREATE and attaches, so m_hWnd is already set when CreateWindowEx returns.
BOOL CWnd::CreateEx(ce::DWORD exStyle, const char16_t* className, const char16_t* windowName, ce::DWORD style,
                    const ce::RECT& rect, CWnd* parent, ce::UINT id) {
  EnsureFrameworkClass();
  const ce::HWND hwnd =
      ce::CreateWindowEx(exStyle, className != nullptr ? className : kFrameworkClass, windowName, style, rect.left,
                         rect.top, rect.right - rect.left, rect.bottom - rect.top, parent ? parent->m_hWnd : ce::HWND{},
                         ce::HMENU{id}, AfxGetInstanceHandle(), this);
  if (!hwnd) return ce::FALSE;
  if (!m_hWnd) Attach(hwnd);  // a window of another class is attached after the fact
  return ce::TRUE;
}

BOOL CWnd::DestroyWindow() { return m_hWnd ? ce::DestroyWindow(m_hWnd) : ce::FALSE; }

void CWnd::GetWindowText(CString& text) const {
  const int n = ce::GetWindowTextLength(m_hWnd);
  // The extra character makes room for the terminator, where ReleaseBuffer then cuts the text.
  char16_t* buffer = text.GetBuffer(n + 1);
  ce::GetWindowText(m_hWnd, buffer, n + 1);
  text.ReleaseBuffer();
}

// Returns the attached object if there is one, otherwise a wrapper owned by this window. Repeated
// calls for the same control give the same wrapper, which lives until OnFinalMessage clears
// wrappers_ or this object is destroyed.
CWnd* CWnd::GetDlgItem(int id) {
  const ce::HWND child = ce::GetDlgItem(m_hWnd, id);
  if (!child) return nullptr;
  if (CWnd* attached = FromHandlePermanent(child)) return attached;
  auto& wrapper = wrappers_[child.value];
  if (!wrapper) {
    wrapper = std::make_unique<CWnd>();
    wrapper->m_hWnd = child;  // not in the map: the control keeps its own procedure
  }
  return wrapper.get();
}

BOOL CWnd::SubclassDlgItem(ce::UINT id, CWnd* parent) {
  if (parent == nullptr) return ce::FALSE;
  // This adds a map entry but does not replace the control's window procedure. A missing control
  // gives a null handle, which Attach refuses.
  return Attach(ce::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

// Passes on the message in current_, so it is meaningful only while WindowProc is handling one.
ce::LRESULT CWnd::Default() { return DefWindowProc(current_.msg, current_.wParam, current_.lParam); }

ce::LRESULT CWnd::DefWindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  return ce::DefWindowProc(m_hWnd, msg, wParam, lParam);
}

ce::LRESULT CWnd::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // Handlers can cause further messages to the same window. Saving the outer message and restoring
  // it on each return keeps Default correct after a nested call. The restore writes to this
  // object, so it must outlive the call.
  const Current saved = std::exchange(current_, Current{msg, wParam, lParam});
  struct Restore {
    CWnd* self;
    Current saved;
    ~Restore() { self->current_ = saved; }
  } restore{this, saved};

  if (const auto it = handlers_.find(msg); it != handlers_.end()) return it->second(wParam, lParam);
  const CPoint point(ce::GET_X_LPARAM(lParam), ce::GET_Y_LPARAM(lParam));
  switch (msg) {
    case ce::WM_CREATE:
      return OnCreate(reinterpret_cast<ce::CREATESTRUCT*>(lParam));
    case ce::WM_PAINT:
      OnPaint();
      return 0;
    case ce::WM_ERASEBKGND: {
      CDC dc;
      // Attach marks the context as borrowed, so dc's destructor doesn't delete it.
      dc.Attach(ce::HDC{static_cast<uint32_t>(wParam)});
      return OnEraseBkgnd(&dc);
    }
    case ce::WM_TIMER:
      OnTimer(wParam);
      return 0;
    case ce::WM_LBUTTONDOWN:
      OnLButtonDown(static_cast<ce::UINT>(wParam), point);
      return 0;
    case ce::WM_LBUTTONUP:
      OnLButtonUp(static_cast<ce::UINT>(wParam), point);
      return 0;
    case ce::WM_LBUTTONDBLCLK:
      OnLButtonDblClk(static_cast<ce::UINT>(wParam), point);
      return 0;
    case ce::WM_MOUSEMOVE:
      OnMouseMove(static_cast<ce::UINT>(wParam), point);
      return 0;
    case ce::WM_COMMAND:
      return OnCommand(wParam, lParam);
    case ce::WM_SYSCOMMAND:
      OnSysCommand(static_cast<ce::UINT>(wParam), lParam);
      return 0;
    case ce::WM_DESTROY:
      OnDestroy();
      return 0;
    case ce::WM_DRAWITEM: {
      auto* item = reinterpret_cast<ce::DRAWITEMSTRUCT*>(lParam);
      if (item == nullptr) return Default();
      ce::LRESULT result = ce::TRUE;
      CWnd* control = FromHandlePermanent(item->hwndItem);
      // The control's own object may draw itself; OnDrawItem is called only if it declines or
      // there is no object.
      if (control != nullptr && control->OnChildNotify(msg, wParam, lParam, &result)) return result;
      OnDrawItem(static_cast<int>(wParam), item);
      return ce::TRUE;
    }
    case ce::WM_HSCROLL:
    case ce::WM_VSCROLL: {
      const ce::HWND control{static_cast<uint32_t>(lParam)};
      CWnd* wnd = FromHandlePermanent(control);
      CWnd temporary;
      if (wnd == nullptr) {
        temporary.m_hWnd = control;
        wnd = &temporary;
      }
      const auto code = static_cast<ce::UINT>(ce::LOWORD(wParam));
      // The position is sign-extended: 0xFFFF becomes -1 and then 0xFFFFFFFF, which a handler can
      // cast back to int.
      const auto pos = static_cast<ce::UINT>(static_cast<int16_t>(ce::HIWORD(wParam)));
      if (msg == ce::WM_HSCROLL) {
        OnHScroll(code, pos, wnd);
      } else {
        OnVScroll(code, pos, wnd);
      }
      temporary.m_hWnd = ce::HWND{};
      return 0;
    }
    default:
      break;
  }
  if (msg >= ce::WM_CTLCOLORMSGBOX && msg <= ce::WM_CTLCOLORSTATIC) {
    CDC dc;
    dc.Attach(ce::HDC{static_cast<uint32_t>(wParam)});
    const ce::HWND control{static_cast<uint32_t>(lParam)};
    CWnd* wnd = FromHandlePermanent(control);
    CWnd temporary;
    if (wnd == nullptr) {
      temporary.m_hWnd = control;
      wnd = &temporary;
    }
    // These message numbers are consecutive, so the difference is the control type: 0 for a
    // message box up to 6 for static text.
    const ce::HBRUSH brush = OnCtlColor(&dc, wnd, msg - ce::WM_CTLCOLORMSGBOX);
    temporary.m_hWnd = ce::HWND{};
    // The brush handle itself is the message result. The window system paints with it after this
    // call, so the handler must keep the brush alive.
    return static_cast<ce::LRESULT>(brush.value);
  }
  return Default();
}

// Order matters: the map entry is removed while m_hWnd still names it, and PostNcDestroy comes
// last because an override may delete the object.
void CWnd::OnFinalMessage() {
  Remember(m_hWnd, nullptr);
  m_hWnd = ce::HWND{};
  wrappers_.clear();
  PostNcDestroy();
}

ce::LRESULT AfxWndProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  // Messages that arrive before WM_CREATE find no object and go to the default procedure.
  if (wnd == nullptr && msg == ce::WM_CREATE) {
    const auto* cs = reinterpret_cast<const ce::CREATESTRUCT*>(lParam);
    wnd = cs != nullptr ? static_cast<CWnd*>(cs->lpCreateParams) : nullptr;
    if (wnd != nullptr) wnd->Attach(hwnd);
  }
  if (wnd == nullptr) return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  const ce::LRESULT result = wnd->WindowProc(msg, wParam, lParam);
  // The result is already saved, and wnd must not be touched after this call.
  if (msg == ce::WM_NCDESTROY) wnd->OnFinalMessage();
  return result;
}

// ---- CDialog -------------------------------------------------------------------------------

ce::LRESULT CDialog::DialogProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandlePermanent(hwnd);
  if (wnd == nullptr && msg == ce::WM_INITDIALOG) {
    // DoModal and Create pass a CDialog pointer through lParam, so it has to be cast back to that
    // type before it converts to CWnd.
    wnd = reinterpret_cast<CDialog*>(lParam);
    if (wnd != nullptr) wnd->Attach(hwnd);
  }
  if (wnd == nullptr) return 0;
  const ce::LRESULT result = wnd->WindowProc(msg, wParam, lParam);
  if (msg == ce::WM_NCDESTROY) wnd->OnFinalMessage();
  return result;
}

ce::LRESULT CDialog::WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  // This bypasses CWnd::WindowProc, so a handler registered for WM_INITDIALOG isn't consulted and
  // current_ isn't updated for Default.
  if (msg == ce::WM_INITDIALOG) return OnInitDialog();
  return CWnd::WindowProc(msg, wParam, lParam);
}

BOOL CDialog::OnCommand(ce::WPARAM wParam, ce::LPARAM) {
  switch (ce::LOWORD(wParam)) {
    case ce::IDOK:
      OnOK();
      return ce::TRUE;
    case ce::IDCANCEL:
      OnCancel();
      return ce::TRUE;
    default:
      return ce::FALSE;
  }
}

// Offers the message to each window that has an object, from the target up through its parents,
// until one takes it or stop has had its turn. A message without a window returns FALSE.
BOOL CWnd::WalkPreTranslateTree(ce::HWND stop, ce::MSG* msg) {
  for (ce::HWND hwnd = msg->hwnd; hwnd; hwnd = ce::GetParent(hwnd)) {
    CWnd* wnd = FromHandlePermanent(hwnd);
    if (wnd != nullptr && wnd->PreTranslateMessage(msg)) return ce::TRUE;
    if (hwnd == stop) break;
  }
  return ce::FALSE;
}

BOOL CDialog::PreTranslateMessage(ce::MSG* msg) {
  if (msg->message != ce::WM_KEYDOWN && msg->message != ce::WM_CHAR) return ce::FALSE;
  if (!m_hWnd || (msg->hwnd != m_hWnd && !ce::IsChild(m_hWnd, msg->hwnd))) return ce::FALSE;
  // IsDialogMessage carries out keyboard navigation itself; TRUE means the message is finished and
  // must not be dispatched again.
  return ce::IsDialogMessage(m_hWnd, msg);
}

int CDialog::ModalDepth() { return kWindowMap->modalDepth; }

ce::INT_PTR CDialog::DoModal() {
  const ce::HWND owner = parent_ ? parent_->m_hWnd : ce::GetActiveWindow();
  // Raised for as long as DialogBoxParam blocks, so a dialog opened from another one makes the
  // depth 2.
  ++kWindowMap->modalDepth;
  const ce::INT_PTR result =
      ce::DialogBoxParam(AfxGetResourceHandle(), templateId_, owner, DialogProc, reinterpret_cast<ce::LPARAM>(this));
  --kWindowMap->modalDepth;
  return result;
}

// Returns while the dialog is still open, so the object must live on; destroying it destroys the
// window. The members are set first because OnInitDialog runs inside CreateDialogParam.
BOOL CDialog::Create(ce::UINT templateId, CWnd* parent) {
  templateId_ = templateId;
  parent_ = parent;
  const ce::HWND hwnd = ce::CreateDialogParam(AfxGetResourceHandle(), templateId, parent ? parent->m_hWnd : ce::HWND{},
                                              DialogProc, reinterpret_cast<ce::LPARAM>(this));
  return hwnd ? ce::TRUE : ce::FALSE;
}

}  // namespace mfc
