// CWndToolTip: the pop-up tip of a skinned button, pale yellow with a 3D frame.
#pragma once

#include <string>

#include "mfc/cwnd.h"

namespace kinolet {

class CWndToolTip : public mfc::CWnd {
 public:
  static constexpr ce::COLORREF kBackColour = 0xC8FFFF;

  ~CWndToolTip() override;
  // At the owner window's top-left plus (x, y), text width + 10 by height + 4, kept inside the
  // owner (moved left by the overflow, up by the overflow + 20). When the pop-up cannot be made
  // the text goes to a message box of the owner and the result is false.
  bool Show(ce::HWND owner, int32_t x, int32_t y, const std::u16string& text);
  const std::u16string& Text() const { return text_; }

 protected:
  void OnPaint() override;
  ce::BOOL OnEraseBkgnd(mfc::CDC* dc) override;

 private:
  ce::HFONT Font();
  ce::HFONT font_{};
  ce::HWND owner_{};
  std::u16string text_;
};

}  // namespace kinolet
