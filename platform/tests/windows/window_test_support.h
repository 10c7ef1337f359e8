// Test windows whose procedure is a lambda, message pumps and a recorder of what windows got.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "ce/windows.h"

namespace ce::test {

// The procedure of every test window: it calls the handler passed as the creation parameter;
// what the handler leaves (nullopt) goes to DefWindowProc.
using Handler = std::function<std::optional<LRESULT>(HWND, UINT, WPARAM, LPARAM)>;

inline LRESULT HandlerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* handler = reinterpret_cast<Handler*>(GetWindowLong(hwnd, GWL_USERDATA));
  if (msg == WM_CREATE) {
    handler = static_cast<Handler*>(reinterpret_cast<const CREATESTRUCT*>(lParam)->lpCreateParams);
    SetWindowLong(hwnd, GWL_USERDATA, reinterpret_cast<LONG_PTR>(handler));
  }
  if (handler != nullptr && *handler) {
    if (auto r = (*handler)(hwnd, msg, wParam, lParam)) return *r;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

inline constexpr const WCHAR* kTestClass = u"TestWindow";

// Registers the test class in the calling process (once per process).
inline void RegisterTestClass() {
  WNDCLASS wc{};
  wc.lpfnWndProc = HandlerProc;
  wc.lpszClassName = kTestClass;
  RegisterClass(&wc);
}

inline HWND MakeWindow(Handler* handler, LPCWSTR title, RECT r, DWORD style = WS_POPUP | WS_VISIBLE,
                       HWND parent = nullptr, DWORD exStyle = 0, int id = 0) {
  RegisterTestClass();
  return CreateWindowEx(exStyle, kTestClass, title, style, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                        HMENU{static_cast<uint32_t>(id)}, nullptr, handler);
}

// Handles every message that is ready now, paint included.
inline void Pump() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

// Runs the thread's message loop until WM_QUIT; returns its exit code.
inline int RunLoop() {
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return static_cast<int>(m.wParam);
}

struct Received {
  HWND hwnd;
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// What windows got, from any guest thread.
class Recorder {
 public:
  void Add(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    std::lock_guard lock(mu_);
    all_.push_back(Received{hwnd, msg, wParam, lParam});
  }
  std::vector<Received> Of(UINT msg) const {
    std::lock_guard lock(mu_);
    std::vector<Received> out;
    for (const auto& r : all_) {
      if (r.msg == msg) out.push_back(r);
    }
    return out;
  }
  std::vector<Received> All() const {
    std::lock_guard lock(mu_);
    return all_;
  }
  void Clear() {
    std::lock_guard lock(mu_);
    all_.clear();
  }

 private:
  mutable std::mutex mu_;
  std::vector<Received> all_;
};

}  // namespace ce::test
