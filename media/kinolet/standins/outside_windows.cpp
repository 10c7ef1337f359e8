/*
 * Runs a simulated process whose one thread creates up to three top-level windows and answers the
 * messages sent to them. StartOutsideWindows keeps a Context on that thread's stack, and
 * MakeWindow stores its address in each window, so the window procedures share message numbers,
 * options and registered texts without a lock. What they receive goes into OutsideWindowsLog,
 * which does lock because other threads read it. A named event holds the caller back until the
 * windows have been made.
 */
#include "media/kinolet/standins/outside_windows.h"

#include "ce/kernel.h"
#include "ce/registry.h"
#include "ce/windows.h"
#include "media/kinolet/screens/shell_link.h"

namespace kinolet::standins {
namespace {

constexpr ce::UINT kMemGetBlock = 1131;    // WM_USER + 107: wParam index -> block handle
constexpr ce::UINT kMemGetAddress = 1127;  // WM_USER + 103: wParam handle -> address
constexpr ce::UINT kMemCleanUp = 1129;     // WM_USER + 105
constexpr ce::DWORD kBlockHandleBase = 0x4B500000u;

// Lives on the stack of the window thread for as long as its message loop runs. Window procedures
// reach it through GWL_USERDATA and run on that same thread.
struct Context {
  std::shared_ptr<OutsideWindowsLog> log;
  OutsideWindowsOptions options;
  PlayerMessageBlock block{};
  std::vector<std::u16string> registered;  // window texts of registered screens
};

// Opens the key anew for every query, so a value changed in the registry shows in the next answer.
// A missing key, a missing value or a type other than DWORD gives 0.
uint32_t ReadState(const char16_t* name) {
  ce::HKEY key{};
  if (ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, kMainShellSettingsKey, 0, ce::KEY_READ, &key) != 0) return 0;
  uint8_t b[4] = {};
  ce::DWORD type = 0;
  ce::DWORD size = 4;
  const bool ok = ce::RegQueryValueEx(key, name, nullptr, &type, b, &size) == 0 && type == ce::REG_DWORD;
  ce::RegCloseKey(key);
  // The bytes are joined lowest first: 01 00 00 00 gives 1. The cast on b[3] keeps the shift by 24
  // out of the sign bit of an int.
  return ok ? (b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24)) : 0;
}

// Packs what PostToRegistered needs into the single LPARAM that EnumWindows passes on. It borrows
// the titles, which is enough because the enumeration ends before ShellProc returns.
struct Answer {
  const std::vector<std::u16string>* titles;
  ce::UINT msg;
  ce::WPARAM state;
};

ce::BOOL PostToRegistered(ce::HWND hwnd, ce::LPARAM param) {
  const auto* answer = reinterpret_cast<const Answer*>(param);
  char16_t text[kTitleUnits] = {};
  ce::GetWindowText(hwnd, text, static_cast<int>(kTitleUnits));
  for (const std::u16string& t : *answer->titles) {
    if (t == text) {
      // Posted, not sent, so the shell's thread does not wait for the thread that owns the window.
      ce::PostMessage(hwnd, answer->msg, answer->state, 0);
      // A text registered twice still brings a window one message per query.
      break;
    }
  }
  // TRUE keeps the enumeration going, so several windows with the same registered text are all
  // answered.
  return ce::TRUE;
}

ce::LRESULT ShellProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  auto* c = reinterpret_cast<Context*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  // Messages that arrive during CreateWindowEx come before MakeWindow has stored the context, so
  // they take the default handling.
  if (c == nullptr) return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == ce::WM_COPYDATA) {
    const auto* cds = reinterpret_cast<const ce::COPYDATASTRUCT*>(lParam);
    ShellRegistration r;
    const bool known = cds != nullptr && (cds->dwData == c->block[kMsgRegisterToShell] ||
                                          cds->dwData == c->block[kMsgUnregisterFromShell]);
    // The null check inside known runs first, so cds is not dereferenced here when it is null.
    if (!known || !DecodeRegisterData(cds->lpData, cds->cbData, r.windowText, r.appNumber)) {
      c->log->AddBadPayload();
      return 0;
    }
    r.registering = cds->dwData == c->block[kMsgRegisterToShell];
    if (r.registering) {
      c->registered.push_back(r.windowText);
    } else {
      // Removes one entry per unregistration: a text registered twice stays listed until the
      // second one. An unlisted text leaves the list alone but is still logged.
      for (auto it = c->registered.begin(); it != c->registered.end(); ++it) {
        if (*it == r.windowText) {
          c->registered.erase(it);
          break;
        }
      }
    }
    c->log->AddRegistration(std::move(r));
    return 1;
  }
  const bool bt = msg == c->block[kMsgQueryBtStatus];
  const bool fm = msg == c->block[kMsgQueryFmStatus];
  if (bt || fm) {
    c->log->AddQuery(bt);
    // With BluetoothState at 1, a Bluetooth query posts kMsgGetBtStatus with wParam 1 to the
    // registered windows.
    Answer answer{&c->registered, c->block[bt ? kMsgGetBtStatus : kMsgGetFmStatus],
                  ReadState(bt ? u"BluetoothState" : u"FmState")};
    ce::EnumWindows(&PostToRegistered, reinterpret_cast<ce::LPARAM>(&answer));
    return 1;
  }
  return ce::DefWindowProc(hwnd, msg, wParam, lParam);
}

ce::LRESULT MemoryProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  auto* c = reinterpret_cast<Context*>(ce::GetWindowLong(hwnd, ce::GWL_USERDATA));
  if (c == nullptr) return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case kMemGetBlock:
      c->log->AddMemoryMessage(msg, wParam);
      // With memoryBlocks at 2, index 1 gives 0x4B500001 and index 2 gives 0.
      return wParam < static_cast<ce::WPARAM>(c->options.memoryBlocks) ? kBlockHandleBase + wParam : 0;
    // The address is computed from the handle: 0x4B500001 gives 0x10000 + 1 * 0x1000 = 0x11000,
    // and a value below the base gives 0.
    case kMemGetAddress:
      c->log->AddMemoryMessage(msg, wParam);
      // The blocks live in this process: the address means nothing to the caller.
      return wParam >= kBlockHandleBase ? 0x10000 + (wParam - kBlockHandleBase) * 0x1000 : 0;
    case kMemCleanUp:
      c->log->AddMemoryMessage(msg, wParam);
      return 0;
    default:
      return ce::DefWindowProc(hwnd, msg, wParam, lParam);
  }
}

ce::LRESULT TaskBarProc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) {
  return ce::DefWindowProc(hwnd, msg, wParam, lParam);
}

ce::HWND MakeWindow(const char16_t* className, const char16_t* title, ce::WNDPROC proc, ce::DWORD style,
                    const ce::RECT& rc, Context* c) {
  ce::WNDCLASS wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  ce::RegisterClass(&wc);
  const ce::HWND hwnd = ce::CreateWindowEx(0, className, title, style, rc.left, rc.top, rc.right - rc.left,
                                           rc.bottom - rc.top, ce::HWND{}, ce::HMENU{}, ce::HINSTANCE{}, nullptr);
  if (hwnd) ce::SetWindowLong(hwnd, ce::GWL_USERDATA, reinterpret_cast<ce::LONG_PTR>(c));
  return hwnd;
}

}  // namespace

void OutsideWindowsLog::AddRegistration(ShellRegistration r) {
  std::lock_guard lock(mu_);
  registrations_.push_back(std::move(r));
}
void OutsideWindowsLog::AddQuery(bool bluetooth) {
  std::lock_guard lock(mu_);
  // The conditional yields the counter itself, not a copy, so the increment lands in the chosen
  // member.
  ++(bluetooth ? btQueries_ : fmQueries_);
}
void OutsideWindowsLog::AddBadPayload() {
  std::lock_guard lock(mu_);
  ++badPayloads_;
}
void OutsideWindowsLog::AddMemoryMessage(ce::UINT msg, ce::WPARAM wParam) {
  std::lock_guard lock(mu_);
  memory_.emplace_back(msg, wParam);
}
// Returns a copy made under the lock, so the caller can walk it while the window thread goes on
// adding entries.
std::vector<ShellRegistration> OutsideWindowsLog::Registrations() const {
  std::lock_guard lock(mu_);
  return registrations_;
}
int32_t OutsideWindowsLog::BluetoothQueries() const {
  std::lock_guard lock(mu_);
  return btQueries_;
}
int32_t OutsideWindowsLog::FmQueries() const {
  std::lock_guard lock(mu_);
  return fmQueries_;
}
int32_t OutsideWindowsLog::BadPayloads() const {
  std::lock_guard lock(mu_);
  return badPayloads_;
}
std::vector<std::pair<ce::UINT, ce::WPARAM>> OutsideWindowsLog::MemoryMessages() const {
  std::lock_guard lock(mu_);
  return memory_;
}

std::shared_ptr<ce::sim::Process> StartOutsideWindows(ce::sim::Device& device, std::shared_ptr<OutsideWindowsLog> log,
                                                      OutsideWindowsOptions options) {
  auto process = device.NewProcess(u"OutsideWindows");
  // Captures by value: the thread outlives this call, and its own shared_ptr keeps the log alive.
  process->StartThread([log, options]() -> ce::DWORD {
    Context c;
    c.log = log;
    c.options = options;
    // ShellProc compares incoming messages with these numbers, so they are filled in before the
    // first window exists.
    RegisterShellMessages(c.block);
    if (options.mainShell) {
      MakeWindow(kMainShellTitle, kMainShellTitle, &ShellProc, ce::WS_POPUP, ce::RECT{0, 0, 1, 1}, &c);
    }
    if (options.taskBar) {
      MakeWindow(u"HHTaskBar", u"", &TaskBarProc, ce::WS_POPUP | ce::WS_VISIBLE, ce::RECT{0, 246, 480, 272}, &c);
    }
    if (options.memoryManager) {
      MakeWindow(u"ksMemoryManagerClass", u"", &MemoryProc, ce::WS_POPUP, ce::RECT{0, 0, 1, 1}, &c);
    }
    // A manual-reset event that stays set, so the signal is kept if the waiter comes later.
    // Whichever side comes first creates it, and the other opens it by name. This handle stays
    // open through the message loop, because an event whose last handle closes is gone and a late
    // waiter would then create a fresh, unset one.
    const ce::HANDLE ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"OutsideWindowsReady");
    ce::SetEvent(ready);
    ce::MSG msg;
    while (ce::GetMessage(&msg, ce::HWND{}, 0, 0) > 0) ce::DispatchMessage(&msg);
    ce::CloseHandle(ready);
    return 0;
  });
  process->Run([] {
    const ce::HANDLE ready = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, u"OutsideWindowsReady");
    ce::WaitForSingleObject(ready, ce::INFINITE);
    ce::CloseHandle(ready);
  });
  return process;
}

}  // namespace kinolet::standins
