#include "media/kinolet/variant/qm7_video_view.h"

#include "ce/audio.h"
#include "ce/windows.h"
#include "media/kinolet/engine/player_engine.h"

namespace kinolet {

int32_t CQM7WndVideoView::EngineState() const { return engine_ != nullptr ? engine_->GetState() : 0; }

void CQM7WndVideoView::SetDisplayMode(int32_t mode) {
  if (mode == mode_) return;
  StopAutoFull();
  if (engine_ == nullptr) return;
  mode_ = mode;
  if (mode == 0) {
    SetWindowPos(ce::HWND_BOTTOM, normal_.left, normal_.top, normal_.right - normal_.left, normal_.bottom - normal_.top,
                 0);
    engine_->UpdateVideoWindow();
  } else {
    CaptureNormalRect(false);
    ce::RECT rc = full_;
    if (mode == 2) ce::GetWindowRect(parent_, &rc);
    SetWindowPos(ce::HWND_TOP, rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top, 0);
    engine_->UpdateVideoWindow();
    engine_->RenderHook7(0, 0);
    Invalidate(ce::TRUE);
    if (mode == 1 && speed_ == 1 && full_.right > full_.left) {
      autoFullRunning_ = SetTimer(kAutoFullTimer, kAutoFullMs) != 0;
    }
  }
  NotifyParent();
}

void CQM7WndVideoView::OnTap() {
  if (EngineState() <= 2) {
    if (!tapSound_.empty()) {
      ce::PlaySound(reinterpret_cast<ce::LPCWSTR>(tapSound_.c_str()), ce::HMODULE{}, ce::SND_ASYNC | ce::SND_FILENAME);
    }
    return;
  }
  // Without a larger video area the way back from full screen is the normal place.
  const bool hasFull = full_.right > full_.left && full_.bottom > full_.top;
  SetDisplayMode(mode_ == 2 ? (hasFull ? 1 : 0) : 2);
}

void CQM7WndVideoView::OnDoubleTap() {
  if (EngineState() <= 2) return;
  SetDisplayMode(mode_ == 0 ? 2 : 0);
}

}  // namespace kinolet
