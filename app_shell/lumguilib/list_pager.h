// The move buttons of a list box: a press moves the list once and then again every 50 ms while
// the button is held; the release stops it. The steps are also the owner window's timer ids.
#pragma once

#include "app_shell/lumguilib/lum_list_box.h"
#include "mfc/cwnd.h"

class CListPager {
 public:
  enum Step : ce::UINT_PTR {
    kNextItem = 1,
    kPrevItem = 2,
    kNextPage = 3,
    kPrevPage = 4,
  };
  static constexpr ce::UINT kRepeatMs = 50;

  CListPager(mfc::CWnd& window, CLumListBox& list) : window_(window), list_(list) {}

  void Pressed(Step step);
  void Released(Step step);
  // True when `timer` is one of the steps: the held step moves again, a stale one is stopped.
  bool OnTimer(ce::UINT_PTR timer);
  // The step being repeated, 0 when none.
  ce::UINT_PTR Held() const { return held_; }

  static void Move(CLumListBox& list, Step step);

 private:
  mfc::CWnd& window_;
  CLumListBox& list_;
  ce::UINT_PTR held_ = 0;
};
