/*
 * Puts a table of small substitute programs into a device's catalogue, where launching one runs a
 * shared body. That body starts the follow-up program if the entry names one, opens the entry's
 * windows and pumps messages until one of them is destroyed. An entry without windows returns at
 * once. The windows share one window procedure, which tells them apart by their title alone.
 */
#include "tools/devsim/outside_programs.h"

#include <memory>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/process.h"
#include "ce/sim/catalogue.h"
#include "ce/windows.h"

namespace devsim {
namespace {

// Destroying any one window posts the quit message, which ends the loop in RunStub and so the
// whole program, even if its other windows are still open.
ce::LRESULT StubWindowProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  if (msg == ce::WM_DESTROY) {
    ce::PostQuitMessage(0);
    return 0;
  }
  if (msg == ce::WM_PAINT) {
    ce::PAINTSTRUCT ps;
    ce::HDC dc = ce::BeginPaint(hwnd, &ps);
    ce::RECT rc;
    ce::GetClientRect(hwnd, &rc);
    ce::HBRUSH brush = ce::CreateSolidBrush(ce::RGB(24, 32, 48));
    ce::FillRect(dc, &rc, brush);
    ce::DeleteObject(brush);
    // Zeroed, so the text below is still terminated if the call writes nothing; the array holds 63
    // characters of title and the terminator.
    char16_t title[64] = {};
    ce::GetWindowText(hwnd, title, 64);
    std::u16string text = std::u16string(title) + u" (outside program stand-in)";
    ce::SetTextColor(dc, ce::RGB(255, 255, 255));
    ce::SetBkMode(dc, ce::TRANSPARENT);
    ce::DrawText(dc, text.c_str(), -1, &rc, ce::DT_CENTER | ce::DT_VCENTER | ce::DT_SINGLELINE);
    ce::EndPaint(hwnd, &ps);
    return 0;
  }
  return ce::DefWindowProc(hwnd, msg, wParam, lParam);
}

// The result is the program's exit code: 0 after a normal end, 1 when a window cannot be created.
// A follow-up program that fails to start does not stop this one.
int RunStub(const OutsideProgram& p, ce::HINSTANCE instance) {
  if (!p.next.empty()) {
    ce::PROCESS_INFORMATION pi;
    if (ce::CreateProcess(p.next.c_str(), nullptr, nullptr, nullptr, ce::FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
      // Closing the handles does not end the started program; it just gives up this program's hold
      // on it.
      ce::CloseHandle(pi.hProcess);
      ce::CloseHandle(pi.hThread);
    }
  }
  if (p.windows.empty()) return 0;  // the installer: nothing to install, done at once
  for (const StubWindow& window : p.windows) {
    ce::WNDCLASS wc{};
    wc.lpfnWndProc = StubWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = window.className.c_str();
    ce::RegisterClass(&wc);
    // A hidden entry still gets real 1x1 windows, because other programs look them up by class and
    // title.
    const ce::DWORD style = ce::WS_POPUP | (p.visible ? ce::WS_VISIBLE : 0);
    const int w = p.visible ? ce::GetSystemMetrics(ce::SM_CXSCREEN) : 1;
    const int h = p.visible ? ce::GetSystemMetrics(ce::SM_CYSCREEN) : 1;
    if (!ce::CreateWindowEx(0, window.className.c_str(), window.title.c_str(), style, 0, 0, w, h, nullptr, nullptr, instance, nullptr)) {
      return 1;
    }
  }
  ce::MSG msg;
  // GetMessage returns 0 on the quit message, which ends the loop.
  while (ce::GetMessage(&msg, nullptr, 0, 0)) {
    ce::TranslateMessage(&msg);
    ce::DispatchMessage(&msg);
  }
  return 0;
}

// Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// returned.
std::string FileNameOf(const std::string& devicePath) { return devicePath.substr(devicePath.find_last_of('\\') + 1); }

}  // namespace

const std::vector<OutsideProgram>& DefaultOutsidePrograms() {
  // Built on the first call and kept until the process ends, so the returned reference stays
  // valid.
  static const std::vector<OutsideProgram> programs{
      {"\\ShellDisk\\Shell\\WynShell.exe", {{u"WynShell", u"WynShell"}, {u"MainShell", u"MainShell"}}, false,
       u"\\ShellDisk\\Shell\\Igniter.exe"},
      {"\\ShellDisk\\Shell\\Alertpop.exe", {{u"Alertpop", u"Bluetooth Show Alert Message"}}, false, {}},
      {"\\ShellDisk\\Shell\\Filewalk.exe", {{u"Filewalk", u"Filewalk"}}, true, {}},
      {"\\ShellDisk\\Shell\\Chargeview.exe", {{u"Chargeview", u"Chargeview"}}, true, {}},
      {"\\ShellDisk\\DTV\\Dtvtuner.exe", {{u"DTV", u"DTV"}, {u"Vexaro_DTV", u"Vexaro_DTV"}}, true, {}},
      {"\\MyFlashDisk\\NavStub\\NavStub.exe", {{u"NavStubClass", u"NavStub"}}, true, {}},
      {"\\Windows\\Wceload.exe", {}, false, {}},
  };
  return programs;
}

bool InstallOutsidePrograms(ce::sim::Device& device) {
  bool ok = true;
  for (const OutsideProgram& p : DefaultOutsidePrograms()) {
    // Widens char by char, which is right for ASCII paths only; keep the table's device paths
    // ASCII.
    const std::u16string path(p.devicePath.begin(), p.devicePath.end());
    // The entry is captured by copy, so the launch function does not depend on the table.
    ce::sim::ProgramSpec spec{FileNameOf(p.devicePath), [p](ce::HINSTANCE instance, ce::HINSTANCE, ce::LPWSTR, int) {
                                return RunStub(p, instance);
                              }};
    // The install call stands left of &&, so one failure does not keep the later programs from
    // being installed.
    ok = ce::sim::InstallProgram(device, path, std::move(spec)) && ok;
  }
  return ok;
}

}  // namespace devsim
