// Lets a skinned control's object see its window's messages first while the standard control
// (button, static) keeps its own behaviour.
#pragma once

#include "ce/windows.h"

namespace kinolet {

class CControlHook {
 public:
  CControlHook() = default;
  virtual ~CControlHook();
  CControlHook(const CControlHook&) = delete;
  CControlHook& operator=(const CControlHook&) = delete;

 protected:
  bool Hook(ce::HWND hwnd);
  void Unhook();
  virtual ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) = 0;
  // The control's own handling.
  ce::LRESULT CallControl(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);
  ce::HWND Hooked() const { return hooked_; }

 private:
  static ce::LRESULT Proc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);
  ce::HWND hooked_{};
  ce::WNDPROC original_ = nullptr;
};

}  // namespace kinolet
