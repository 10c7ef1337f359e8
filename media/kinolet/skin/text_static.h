// CSkinTextStatic: a text in skin colours and font over a solid colour, a background picture or
// the screen's own background; a single-line text too wide for the control is cut with "..." or,
// with auto-scroll, moves one character a second (timer 200); a multi-line text with a CR shows
// the part before it in the upper half and the rest in the lower half.
#pragma once

#include <string>

#include "media/kinolet/skin/control_hook.h"
#include "media/kinolet/skin/skin_image.h"
#include "mfc/controls.h"

namespace kinolet {

class CSkinTextStatic : public mfc::CStatic, private CControlHook {
 public:
  static constexpr ce::UINT_PTR kScrollTimer = 200;
  static constexpr ce::UINT kScrollMs = 1000;

  CSkinTextStatic() = default;
  ~CSkinTextStatic() override;

  bool Create(const char16_t* text, ce::DWORD style, const ce::RECT& rect, mfc::CWnd* parent, ce::UINT id);
  bool Subclass(ce::UINT id, mfc::CWnd* parent);

  void SetText(const std::u16string& text);
  // An id above 0 is stored; while it is, the static shows that language text.
  void SetTextID(int32_t id);
  void SetTextColor(ce::COLORREF colour, bool repaint);
  void SetBkColor(ce::COLORREF colour, bool repaint);
  void SetFont(const char16_t* face, int32_t size, int32_t weight, bool italic);
  // One frame; with `region`, the static takes the picture's shape without the key colour.
  bool SetBackgroundImage(const char16_t* path, bool region, ce::COLORREF keyColour);
  // See-through: paints the screen's background (not owned) behind the text.
  void SetTransparent(bool on, ce::HBITMAP screenBackground);
  void SetAlignment(int32_t alignment) { alignment_ = alignment; }  // 0 left, 1 centred, other right
  void SetAutoScroll(bool on) { autoScroll_ = on; }
  void SetMultiLine(bool on) { multiLine_ = on; }

  const std::u16string& Text() const { return text_; }
  int32_t ScrollOffset() const { return offset_; }
  bool Scrolling() const { return scrolling_; }

 private:
  ce::LRESULT HookProc(ce::UINT msg, ce::WPARAM wParam, ce::LPARAM lParam) override;
  void Paint();
  std::u16string Shown() const;
  int32_t TextWidth(const std::u16string& text) const;
  ce::UINT AlignFlags() const;
  void StopScroll();

  CSkinImage background_;
  bool hasBackground_ = false;
  ce::HBITMAP captured_{};
  ce::HBITMAP screenBackground_{};
  ce::COLORREF bkColour_ = 0xFFFFFF;
  ce::COLORREF textColour_ = 0x00FF00;
  bool transparent_ = false;
  int32_t alignment_ = 0;
  bool scrolling_ = false;
  int32_t offset_ = 0;
  int32_t textId_ = 0;
  ce::HFONT font_{};
  bool autoScroll_ = true;
  bool multiLine_ = false;
  std::u16string text_;
};

}  // namespace kinolet
