// CDragMover: lets the stylus move a child screen's top-level window. The press captures the
// stylus and notes where it is on the screen; the release moves the top-level ancestor by the
// stylus's movement since then.
#pragma once

#include "ce/types.h"
#include "ce/windows.h"

namespace kinolet {

class CDragMover {
 public:
  virtual ~CDragMover() = default;

  void Start(ce::HWND window);
  // Nothing when no drag was started; the capture is released either way.
  void Finish(ce::HWND window);
  bool IsDragging() const { return dragging_; }

  // The window itself for a top-level one, else its outermost ancestor.
  static ce::HWND TopLevelOf(ce::HWND window);

 private:
  bool dragging_ = false;
  ce::POINT last_{};
};

}  // namespace kinolet
