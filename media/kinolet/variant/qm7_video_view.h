// CQM7WndVideoView: the device build's video window. Single taps switch the display modes
// while a file is open; a tap with nothing open only clicks.
#pragma once

#include <string>

#include "media/kinolet/screens/video_view.h"

namespace kinolet {

class CQM7WndVideoView : public CWndVideoView {
 public:
  void SetDisplayMode(int32_t mode) override;
  void OnTap() override;
  void OnDoubleTap() override;
  virtual void SetSecondSound(const std::u16string& path) { second_ = path; }
  virtual void SetTapSound(const std::u16string& path) { tapSound_ = path; }
  virtual void StopAutoFullTimer() { StopAutoFull(); }

 private:
  int32_t EngineState() const;
  std::u16string tapSound_;
  std::u16string second_;
};

}  // namespace kinolet
