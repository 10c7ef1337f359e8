// CWndVideoView: the child window the player's video is drawn into. It switches between its
// place in the skin (mode 0), the skin's larger video area (1) and full screen (2), counts down
// to full screen while playing and turns taps into mode changes.
#pragma once

#include <cstdint>

#include "mfc/cwnd.h"

namespace kinolet {

class CPlayerEngine;

class CWndVideoView : public mfc::CWnd {
 public:
  static constexpr ce::UINT kMsgModeChanged = 1174;
  static constexpr ce::UINT_PTR kAutoFullTimer = 150;
  static constexpr ce::UINT kAutoFullMs = 3000;
  static constexpr ce::UINT_PTR kTapTimer = 151;
  static constexpr ce::UINT kTapMs = 250;
  static constexpr ce::UINT kMsgRedraw = 0x8000 + 174;  // private: the renderer draws again

  bool Create(mfc::CWnd* parent, const ce::RECT& rect, ce::DWORD style);

  virtual void SetBackColor(ce::COLORREF colour, bool redraw);
  virtual void SetEngine(CPlayerEngine* engine) { engine_ = engine; }
  virtual void SetDisplayMode(int32_t mode);
  virtual int32_t GetDisplayMode() const { return mode_; }
  virtual void SetPlaySpeed(int32_t speed) { speed_ = speed; }
  virtual void SetFullRect(int32_t x, int32_t y, int32_t width, int32_t height);
  virtual void RestartAutoFull();
  virtual void OnTap();
  virtual void OnDoubleTap();

  CPlayerEngine* Engine() const { return engine_; }
  ce::LRESULT WindowProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;

 protected:
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;
  void OnTimer(ce::UINT_PTR id) override;
  void OnLButtonDown(ce::UINT flags, mfc::CPoint point) override;
  // Mode 1 or 2: the normal rectangle is taken on the first switch away from mode 0.
  void CaptureNormalRect(bool convertFull);
  void StopAutoFull();
  void NotifyParent();

  CPlayerEngine* engine_ = nullptr;
  ce::HWND parent_{};
  ce::RECT normal_{};
  ce::RECT full_{};
  int32_t speed_ = 1;
  int32_t mode_ = 0;
  bool autoFullRunning_ = false;
  bool tapRunning_ = false;
  bool singleTapReturns_ = false;
  ce::COLORREF back_ = 0;
  bool redrawPosted_ = false;
  bool skipPaint_ = false;
};

}  // namespace kinolet
