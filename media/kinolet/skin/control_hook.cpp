/*
 * Subclasses a window by replacing its window procedure with Proc and storing the object's address
 * in the window's user data. Proc finds the object there and passes messages to HookProc, which
 * reaches the replaced procedure through CallControl. The user data slot belongs to the hook while
 * it is in place, so no other code may store anything there.
 */
#include "media/kinolet/skin/control_hook.h"

namespace kinolet {

CControlHook::~CControlHook() { Unhook(); }

bool CControlHook::Hook(ce::HWND hwnd) {
  // An object hooks one window at a time: a second call changes nothing and returns true, even for
  // a different window.
  if (!hwnd || original_ != nullptr) return original_ != nullptr;
  hooked_ = hwnd;
  // Stored before the procedure is swapped, so Proc can find the object from its first message.
  ce::SetWindowLong(hwnd, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(this));
  original_ = reinterpret_cast<ce::WNDPROC>(
      ce::SetWindowLong(hwnd, ce::GWL_WNDPROC, reinterpret_cast<ce::LONG_PTR>(&CControlHook::Proc)));
  return original_ != nullptr;
}

void CControlHook::Unhook() {
  // The window may already be gone; then only the fields are reset.
  if (original_ != nullptr && ce::IsWindow(hooked_)) {
    ce::SetWindowLong(hooked_, ce::GWL_WNDPROC, reinterpret_cast<ce::LONG_PTR>(original_));
    ce::SetWindowLong(hooked_, ce::GWL_USERDATA, 0);
  }
  original_ = nullptr;
  hooked_ = ce::HWND{};
}

ce::LRESULT CControlHook::CallControl(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  return ce::CallWindowProc(original_, hooked_, msg, wParam, lParam);
}

ce::LRESULT CControlHook::Proc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  auto* self = reinterpret_cast<CControlHook*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  if (self == nullptr || self->original_ == nullptr) return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == ce::WM_NCDESTROY) {
    // WM_NCDESTROY is the last message a window gets. The object lets go of the window first and
    // HookProc does not see this message, so the old procedure is kept in a local for the final
    // call.
    const ce::WNDPROC original = self->original_;
    self->original_ = nullptr;
    self->hooked_ = ce::HWND{};
    return ce::CallWindowProc(original, hwnd, msg, wParam, lParam);
  }
  return self->HookProc(msg, wParam, lParam);
}

}  // namespace kinolet
