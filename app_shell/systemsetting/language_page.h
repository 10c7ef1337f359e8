// Language: the device's languages on a vertical wheel; the row that the wheel glides into
// the selection band becomes the shell language at once (registry, broadcast, backup).
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "app_shell/systemsetting/applet_page.h"
#include "ce/kernel.h"

namespace applets {

inline constexpr ce::UINT_PTR kTimerGlide = 1;

class CLanguagePage : public AppletPage {
 public:
  CLanguagePage();
  ~CLanguagePage() override;

 protected:
  void InitApplet() override;
  void DrawContent(ce::HDC page) override;
  void BeforePaint() override;
  void OnPagePress(ce::POINT p) override;
  void OnPageMove(ce::POINT p) override;
  void OnPageRelease(ce::POINT p) override;
  void OnPageEnding() override;
  void OnTimer(ce::UINT_PTR id) override;

 private:
  static ce::DWORD DrawingThread(ce::LPVOID self);
  void BuildStrip();
  void DrawWheel(ce::HDC dc);
  // The wheel and the caption composed and copied to the window (lock held).
  void RefreshWheel();
  void Apply(uint32_t code);
  void StopThread();

  std::vector<uint8_t> codes_;
  int count_ = 0;
  int selected_ = 0;
  uint32_t code_ = 0, lastApplied_ = 0;
  int rowHeight_ = 38;
  ce::RECT wheel_{};
  ce::HBITMAP effect_{}, rowBackground_{};
  ce::HDC stripDC_{};
  ce::HBITMAP strip_{};
  ce::HGDIOBJ stripPrevious_{};

  // Shared with the drawing thread under lock_.
  ce::CRITICAL_SECTION lock_{};
  int offset_ = 0;
  int direction_ = 0;

  int lastY_ = 0, total_ = 0;
  bool moved_ = false, pressedIn_ = false, releasedIn_ = false, drag_ = true;
  ce::HANDLE upEvent_{}, moveEvent_{}, thread_{};
  std::atomic<bool> stop_{false};
};

}  // namespace applets
