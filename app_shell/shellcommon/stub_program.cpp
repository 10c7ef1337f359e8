/*
 * Runs a small window program whose conduct is set by a StubBehaviour. StubWindowProgram wraps the
 * behaviour in a program entry; when started, RunStub launches the follow-up program if one is
 * named, opens the windows and pumps messages until one of the windows is destroyed. All windows
 * share StubProc, which finds the behaviour through a pointer kept in the window's user data. That
 * pointer is handed over at creation, so the behaviour must outlive the windows.
 */
#include "app_shell/shellcommon/stub_program.h"

#include <memory>

#include "app_shell/shellcommon/program_launcher.h"
#include "app_shell/shellcommon/shell_messages.h"
#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/windows.h"

namespace shell {
namespace {

constexpr const char16_t* kDefaultClass = u"ShellStub";

// The ranges follow shell_messages.h: 0x9DC2 is 40386, WM_AP_PAGE_CLOSED, and 1160 to 1173 runs
// from the language change to the sound level. A new message outside them would not be logged
// until a range is widened.
bool IsShellMessage(ce::UINT msg) {
  return (msg >= 0x8D00 && msg <= 0x8D02) || (msg >= 0x910A && msg <= 0x9141) || (msg >= 0x9D41 && msg <= 0x9DC2) ||
         (msg >= 1160 && msg <= 1173);
}

// What the platform's touch calibration leaves behind once a person has tapped the targets.
void StoreCalibration() {
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\TOUCH", 0, nullptr, 0, 0, nullptr, &key,
                         &disposition) != ce::ERROR_SUCCESS) {
    return;
  }
  const std::u16string data = u"512,512 200,200 824,200 824,824 200,824";
  // The size is in bytes and includes the terminator: 39 characters give (39 + 1) * 2 = 80.
  ce::RegSetValueEx(key, u"CalibrationData", 0, ce::REG_SZ, reinterpret_cast<const ce::BYTE*>(data.c_str()),
                    static_cast<ce::DWORD>((data.size() + 1) * 2));
  ce::RegCloseKey(key);
}

void Paint(ce::HWND hwnd, const StubBehaviour& b) {
  ce::PAINTSTRUCT ps{};
  const ce::HDC dc = ce::BeginPaint(hwnd, &ps);
  ce::RECT rc;
  ce::GetClientRect(hwnd, &rc);
  const ce::HBRUSH brush = ce::CreateSolidBrush(ce::RGB(24, 40, 64));
  ce::FillRect(dc, &rc, brush);
  ce::DeleteObject(brush);
  ce::SetBkMode(dc, ce::TRANSPARENT);
  ce::SetTextColor(dc, ce::RGB(220, 220, 220));
  // Calibration is tested first because that program also closes on a tap, and the text should
  // name the more specific action.
  const std::u16string text = b.title + (b.storesCalibration ? u" (stand-in: tap to calibrate)"
                                         : b.closesOnTap     ? u" (stand-in: tap to leave)"
                                                             : u" (stand-in)");
  ce::DrawText(dc, text.c_str(), -1, &rc, ce::DT_CENTER | ce::DT_VCENTER | ce::DT_SINGLELINE);
  // Pairs with BeginPaint; without the pair the window would stay invalid and WM_PAINT would keep
  // coming.
  ce::EndPaint(hwnd, &ps);
}

ce::LRESULT StubProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  auto* b = reinterpret_cast<const StubBehaviour*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  if (msg == ce::WM_CREATE) {
    // lpCreateParams is the last argument of CreateWindowEx in RunStub. It is stored here because
    // later messages carry only the window handle.
    b = static_cast<const StubBehaviour*>(reinterpret_cast<const ce::CREATESTRUCT*>(lParam)->lpCreateParams);
    ce::SetWindowLong(hwnd, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(b));
    return 0;
  }
  // Covers messages that arrive before WM_CREATE has stored the pointer.
  if (b == nullptr) return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case ce::WM_PAINT:
      Paint(hwnd, *b);
      return 0;
    case ce::WM_CLOSE:
      ce::DestroyWindow(hwnd);
      return 0;
    case ce::WM_DESTROY:
      // Holds for the further windows too: destroying any one of them ends the message loop and so
      // the whole program.
      ce::PostQuitMessage(0);
      return 0;
    case ce::WM_LBUTTONUP:
      // Stored before the window goes, so the data is in place by the time the program ends.
      if (b->storesCalibration) StoreCalibration();
      if (b->closesOnTap) ce::DestroyWindow(hwnd);
      return 0;
    default:
      break;
  }
  // Handled before the logging below, as both heartbeat messages lie inside its ranges and would
  // fill the debug output. With answerHeartbeat 3, a ping with wParam 3 is acknowledged to Warden
  // and one with wParam 1 is dropped.
  if (msg == WM_AP_HEARTBEAT) {
    if (b->answerHeartbeat != 0 && wParam == b->answerHeartbeat) {
      PostToTitle(kTitleWarden, WM_AP_HEARTBEAT_ACK, wParam);
    }
    return 0;
  }
  if (msg == WM_AP_HEARTBEAT_ACK) return 0;
  if (IsShellMessage(msg)) {
    ce::NKDbgPrintfW(u"%s stand-in: message %u w=%d l=%d\n", b->title.c_str(), msg, static_cast<int>(wParam),
                     static_cast<int>(lParam));
  }
  // Comes after the logging, so the request to close shows in the debug output as well.
  if (msg == WM_AP_CLOSE_APP) {
    ce::DestroyWindow(hwnd);
    return 0;
  }
  return ce::DefWindowProc(hwnd, msg, wParam, lParam);
}

int RunStub(const StubBehaviour& b) {
  const char16_t* className = b.className.empty() ? kDefaultClass : b.className.c_str();
  // Looked up before this run creates its own window, which would otherwise be found. The result
  // is used only after the launch, so a second start still starts the other program.
  const bool running = b.singleInstance && ce::FindWindow(className, b.title.c_str());
  if (!b.starts.empty()) {
    // Nothing waits for the started program, so its handle is closed at once.
    if (ce::HANDLE p = LaunchProgram(b.starts.c_str(), false, ce::SW_SHOW)) ce::CloseHandle(p);
    if (b.endsAfterStart) return 0;
  }
  if (b.title.empty() || running) return 0;
  ce::WNDCLASS wc{};
  wc.lpfnWndProc = &StubProc;
  wc.lpszClassName = className;
  ce::RegisterClass(&wc);
  int x = 0, y = 0, w = 0, h = 0;
  if (b.visible) {
    w = ce::GetSystemMetrics(ce::SM_CXSCREEN);
    h = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  } else {
    // A hidden stub gets zero size just past the bottom right corner of the screen; FindWindow
    // still finds it there.
    x = ce::GetSystemMetrics(ce::SM_CXSCREEN);
    y = ce::GetSystemMetrics(ce::SM_CYSCREEN);
  }
  const ce::HWND hwnd =
      ce::CreateWindowEx(0, className, b.title.c_str(), ce::WS_POPUP | (b.visible ? ce::WS_VISIBLE : 0u), x, y, w, h,
                         nullptr, nullptr, nullptr, const_cast<StubBehaviour*>(&b));
  if (!hwnd) return 1;
  if (!b.visible) ce::SetWindowPos(hwnd, ce::HWND_BOTTOM, x, y, 0, 0, ce::SWP_NOACTIVATE);
  for (const auto& [cls, title] : b.moreWindows) {
    ce::WNDCLASS more{};
    more.lpfnWndProc = &StubProc;
    more.lpszClassName = cls.c_str();
    ce::RegisterClass(&more);
    ce::CreateWindowEx(0, cls.c_str(), title.c_str(), ce::WS_POPUP, x, y, 0, 0, nullptr, nullptr, nullptr,
                       const_cast<StubBehaviour*>(&b));
  }
  // GetMessage gives 0 for the quit message and -1 for an error, and both end the loop.
  ce::MSG m;
  while (ce::GetMessage(&m, nullptr, 0, 0) > 0) ce::DispatchMessage(&m);
  return 0;
}

}  // namespace

ce::sim::ProgramSpec StubWindowProgram(std::string fileName, StubBehaviour behaviour) {
  // The program function holds a share of the behaviour, so repeated starts read the same
  // unchanging object and the windows' raw pointers stay valid while RunStub runs.
  auto shared = std::make_shared<const StubBehaviour>(std::move(behaviour));
  return ce::sim::ProgramSpec{std::move(fileName),
                              [shared](ce::HINSTANCE, ce::HINSTANCE, ce::LPWSTR, int) { return RunStub(*shared); }};
}

}  // namespace shell
