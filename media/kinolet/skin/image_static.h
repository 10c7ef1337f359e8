// CSkinImageStatic: a picture that acts as a button: frame 0 normally, the pressed frame while
// the stylus holds it inside, and message 2025 to the parent when it is released inside.
#pragma once

#include <string>

#include "media/kinolet/skin/control_hook.h"
#include "media/kinolet/skin/skin_image.h"
#include "mfc/controls.h"

namespace kinolet {

class CSkinImageStatic : public mfc::CStatic, private CControlHook {
 public:
  static constexpr ce::UINT kMsgTapped = 2025;

  ~CSkinImageStatic() override;
  bool Create(const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id);
  // With `region`, the static takes frame 0's shape without the key colour (as the button).
  bool LoadImage(const char16_t* path, bool region, ce::COLORREF keyColour, int32_t frameCount = 4);
  void SetCaption(const std::u16string& caption);
  // The caption's font (through CreateSkinFont) and colour.
  void SetFont(const char16_t* face, int32_t size, int32_t weight, bool italic, ce::COLORREF colour);
  void SetClickSound(const std::u16string& path) { clickSound_ = path; }
  void SetDisabledSound(const std::u16string& path) { disabledSound_ = path; }
  // Kept for the screens; no drawing reads it.
  void SetSecondFlag(bool on) { secondFlag_ = on; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  int32_t CurrentFrame() const { return frame_; }

 private:
  ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void Show(int32_t frame);
  void Paint();

  std::u16string caption_;
  ce::HFONT captionFont_{};
  ce::COLORREF captionColour_ = 0;
  CSkinImage image_;
  int32_t frame_ = 0;
  int32_t frameCount_ = 4;
  bool pressed_ = false;
  bool secondFlag_ = false;
  bool enabled_ = true;
  std::u16string clickSound_;
  std::u16string disabledSound_;
};

}  // namespace kinolet
