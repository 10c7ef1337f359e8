// CSkinImageButton: a push button drawn from a strip of state frames, with click sounds, a
// soft-disabled state and a tool-tip shown while it is held (timer 105, 500 ms) and hidden after
// 5 s (timer 106), on release or when the stylus leaves it.
#pragma once

#include <memory>
#include <string>

#include "media/kinolet/skin/control_hook.h"
#include "media/kinolet/skin/skin_image.h"
#include "media/kinolet/skin/tool_tip.h"
#include "mfc/controls.h"

namespace kinolet {

class CSkinImageButton : public mfc::CButton, private CControlHook {
 public:
  static constexpr ce::UINT_PTR kHoldTimer = 105;
  static constexpr ce::UINT_PTR kTipTimer = 106;
  static constexpr ce::UINT kHoldMs = 500;
  static constexpr ce::UINT kTipMs = 5000;
  static constexpr ce::COLORREF kFaceColour = 0xBABABA;

  CSkinImageButton() = default;
  ~CSkinImageButton() override;

  // An owner-drawn button of the parent (which reflects WM_DRAWITEM to it).
  bool Create(const char16_t* caption, ce::DWORD style, const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id);
  // Takes the dialog's control `id`.
  bool Subclass(ce::UINT id, mfc::CWnd* parent);

  // The strip cut into frameCount frames; the button takes one frame's size (no move) and, with
  // `region`, the shape of frame 0 without its key colour.
  bool LoadImage(const char16_t* path, bool region, ce::COLORREF keyColour, int32_t frameCount = 4);
  void SetChecked(bool checked);
  bool GetChecked() const { return checked_; }
  // With soft-disable the window stays enabled and only the look and the sounds change.
  void SetEnabled(bool enabled);
  bool IsEnabledFlag() const { return enabled_; }
  void SetSoftDisable(bool on) { softDisable_ = on; }
  void SetCaption(const std::u16string& caption);
  void SetFont(const char16_t* face, int32_t size, int32_t weight, bool italic, ce::COLORREF colour);
  void SetClickSound(const std::u16string& path) { clickSound_ = path; }
  void SetDisabledSound(const std::u16string& path) { disabledSound_ = path; }
  void SetToolTipText(const std::u16string& text) { toolTipText_ = text; }
  const std::u16string& ToolTipText() const { return toolTipText_; }
  void SetToolTipTextID(int32_t id) { toolTipTextId_ = id; }
  void HideToolTip();

  bool ToolTipShown() const { return toolTip_ != nullptr; }
  const CWndToolTip* ToolTip() const { return toolTip_.get(); }
  // The frame the last paint drew (-1: none yet, or the grey face).
  int32_t LastFrame() const { return lastFrame_; }

  void DrawItem(ce::DRAWITEMSTRUCT* item) override;

 private:
  ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void ShowToolTip();

  int32_t frameCount_ = 4;
  CSkinImage image_;
  ce::HDC memoryDc_{};
  bool pressed_ = false;
  bool checked_ = false;
  ce::HFONT font_{};
  ce::COLORREF captionColour_ = 0;
  std::u16string caption_;
  bool softDisable_ = false;
  bool enabled_ = true;
  std::u16string clickSound_;
  std::u16string disabledSound_;
  std::unique_ptr<CWndToolTip> toolTip_;
  ce::POINT pressPoint_{};
  std::u16string toolTipText_;
  int32_t toolTipTextId_ = -1;
  int32_t lastFrame_ = -1;
};

}  // namespace kinolet
