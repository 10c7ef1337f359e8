// Window look-up with empty names as absent, and the debug watcher's event codes.
#include "app_shell/lumapilib/lumapi.h"
#include "ce/windows.h"

namespace {

constexpr ce::UINT WM_AP_DEBUG_CODE = 0x9141;

ce::LPCWSTR NullIfEmpty(ce::LPCWSTR text) { return text != nullptr && text[0] != 0 ? text : nullptr; }

}  // namespace

ce::HWND LumFindWindow(ce::LPCWSTR className, ce::LPCWSTR title) {
  className = NullIfEmpty(className);
  title = NullIfEmpty(title);
  if (className == nullptr && title == nullptr) return nullptr;
  return ce::FindWindow(className, title);
}

void LumDbgMsgWatcherPrint(ce::DWORD code) {
  const ce::HWND watcher = ce::FindWindow(nullptr, u"Tracewatch");
  if (watcher) ce::PostMessage(watcher, WM_AP_DEBUG_CODE, code, 0);
}
