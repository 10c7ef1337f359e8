// The plug-in's picture window: a child window that shows a view picture and plays the
// transition from the previous one, a frame every 50 ms on the device clock. A second timer
// paces the slide show of its owner.
#pragma once

#include <functional>

#include "ce/windows.h"
#include "photo_image.h"
#include "photo_layout.h"

namespace kspv {

class PictureWindow {
 public:
  // A child window of `parent` at the rectangle; null when it cannot be made.
  static PictureWindow* Create(ce::HWND parent, int32_t x, int32_t y, int32_t width, int32_t height);
  // The object of a picture window; null when the window is gone (its parent's destruction
  // takes it along) or is no picture window.
  static PictureWindow* From(ce::HWND hwnd);
  // Destroys the window (and with it this object).
  void Destroy();

  ce::HWND Handle() const { return m_hwnd; }
  SizeI Size() const { return m_size; }
  const PhotoImage& Shown() const { return m_to; }
  // Shows the picture at once, or after a transition from what is shown now.
  void Show(PhotoImage picture);
  void ShowWithTransition(PhotoImage picture, int32_t effect, std::function<void()> done);
  bool InTransition() const { return m_step < kStepsNone; }
  // Calls `tick` every `ms` until stopped.
  void StartTicks(uint32_t ms, std::function<void()> tick);
  void StopTicks();

 private:
  static constexpr int32_t kStepsNone = 1 << 30;
  PictureWindow(ce::HWND hwnd, SizeI size) : m_hwnd(hwnd), m_size(size) {}
  static ce::LRESULT Proc(ce::HWND hwnd, ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam);
  void Paint();
  void OnTimer(ce::UINT_PTR id);
  void EndTransition();

  ce::HWND m_hwnd;
  SizeI m_size;
  PhotoImage m_from, m_to;
  int32_t m_effect = 0;
  int32_t m_step = kStepsNone;
  std::function<void()> m_done;
  std::function<void()> m_tick;
};

}  // namespace kspv
