/*
 * Repeats a list move by window timer while a button is held, with held_ deciding whether a tick
 * still counts.
 */
#include "app_shell/lumguilib/list_pager.h"

#include "ce/windows.h"

void CListPager::Move(CLumListBox& list, Step step) {
  switch (step) {
    case kNextItem:
      list.MoveNextItem();
      break;
    case kPrevItem:
      list.MovePrevItem();
      break;
    case kNextPage:
      list.MoveNextPage();
      break;
    case kPrevPage:
      list.MovePrevPage();
      break;
  }
}

void CListPager::Pressed(Step step) {
  ce::MSG m;
  // Drops ticks still queued from an earlier press, which could otherwise add an extra move.
  while (ce::PeekMessage(&m, window_.m_hWnd, ce::WM_TIMER, ce::WM_TIMER, ce::PM_REMOVE)) {}
  Move(list_, step);
  window_.SetTimer(step, kRepeatMs);
  held_ = step;
}

void CListPager::Released(Step step) {
  window_.KillTimer(step);
  held_ = 0;
}

bool CListPager::OnTimer(ce::UINT_PTR timer) {
  if (timer < kNextItem || timer > kPrevPage) return false;
  if (held_ == timer) {
    Move(list_, static_cast<Step>(timer));
  } else {
    // A tick queued before the release arrives with held_ at 0 and moves nothing.
    window_.KillTimer(timer);
  }
  return true;
}
