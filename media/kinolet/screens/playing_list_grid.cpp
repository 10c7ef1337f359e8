/*
 * Pages through the Now Playing queue with a fixed number of windows, keeping a queue offset and a
 * highlighted window. ItemAt maps a window to queue index offset plus window, and the button
 * states and edits resolve their item through it. The queue is held by reference and must outlive
 * the grid; nothing is cached, so queue changes show on the next call.
 */
#include "media/kinolet/screens/playing_list_grid.h"

#include <algorithm>

namespace kinolet {

// At least one window is kept, because page arithmetic divides by the count.
CPlayingListGrid::CPlayingListGrid(CNowPlayingList& queue, int32_t windowCount)
    : queue_(queue), windows_(std::max<int32_t>(windowCount, 1)) {}

void CPlayingListGrid::Open() {
  const CMediaItem* current = queue_.GetCurrent();
  const int32_t i = current ? std::max<int32_t>(queue_.IndexOf(current), 0) : 0;
  if (i < windows_) {
    offset_ = 0;
    Fill(i);
  } else {
    // With 6 windows and the current item at index 8, offset becomes 3 and window 5 is
    // highlighted. The offset therefore need not be a multiple of the window count.
    offset_ = i - windows_ + 1;
    Fill(windows_ - 1);
  }
}

void CPlayingListGrid::Fill(int32_t focus) { highlight_ = (focus < 0 || focus >= windows_) ? 0 : focus; }

CMediaItem* CPlayingListGrid::ItemAt(int32_t window) const {
  if (window < 0 || window >= windows_) return nullptr;
  return queue_.GetItem(offset_ + window);
}

PlayingListButtons CPlayingListGrid::Buttons() const {
  const int32_t count = queue_.GetItemCount();
  PlayingListButtons b;
  b.slider = count > windows_;
  b.sliderMax = count;
  b.sliderPosition = offset_;
  b.up = offset_ > 0;
  b.down = offset_ + windows_ < count;
  const int32_t i = highlight_ >= 0 ? highlight_ : windows_;
  b.moveUp = offset_ > 0 || i > 0;
  b.moveDown = offset_ + i < count - 1;
  const CMediaItem* item = ItemAt(highlight_);
  b.remove = item != nullptr && item != queue_.GetCurrent();
  return b;
}

// A highlight of -1 makes ItemAt return null, so deletes and moves are refused until a filled
// window is chosen.
void CPlayingListGrid::Tap(int32_t window) { highlight_ = ItemAt(window) ? window : -1; }

bool CPlayingListGrid::Pick(int32_t window) {
  CMediaItem* item = ItemAt(window);
  if (!item || item == queue_.GetCurrent()) return false;
  queue_.SetCurrent(item);
  return true;
}

bool CPlayingListGrid::DeleteHighlighted() {
  CMediaItem* item = ItemAt(highlight_);
  if (!item || item == queue_.GetCurrent()) return false;
  // Must be read before the removal, which changes both index and count. For any other item the
  // follower slides into the same window, so the focus stays.
  const bool wasLast = queue_.IndexOf(item) == queue_.GetItemCount() - 1;
  queue_.RemoveItem(item);
  int32_t focus = highlight_;
  if (wasLast) {
    if (highlight_ > 0) {
      focus = highlight_ - 1;
    } else {
      offset_ = std::max<int32_t>(offset_ - windows_, 0);
      focus = windows_ - 1;
    }
  }
  Fill(focus);
  return true;
}

bool CPlayingListGrid::MoveHighlightedUp() {
  CMediaItem* item = ItemAt(highlight_);
  if (!item) return false;
  queue_.MoveItemUp(item);
  if (highlight_ > 0) {
    Fill(highlight_ - 1);
  } else {
    offset_ = std::max<int32_t>(offset_ - windows_, 0);
    Fill(windows_ - 1);
  }
  return true;
}

bool CPlayingListGrid::MoveHighlightedDown() {
  CMediaItem* item = ItemAt(highlight_);
  if (!item) return false;
  queue_.MoveItemDown(item);
  if (highlight_ < windows_ - 1) {
    Fill(highlight_ + 1);
  } else {
    offset_ += windows_;
    if (offset_ >= queue_.GetItemCount()) offset_ = LastPageStart();
    Fill(0);
  }
  return true;
}

// The start of the page holding the last item (never a page past the end).
int32_t CPlayingListGrid::LastPageStart() const {
  const int32_t count = queue_.GetItemCount();
  // Using count - 1 keeps a full last page: with 6 windows, 12 items give 6 and 13 give 12.
  return count <= 0 ? 0 : windows_ * ((count - 1) / windows_);
}

void CPlayingListGrid::PreviousPage() {
  offset_ = std::max<int32_t>(offset_ - windows_, 0);
  Fill(0);
}

void CPlayingListGrid::NextPage() {
  offset_ += windows_;
  if (offset_ >= queue_.GetItemCount()) offset_ = LastPageStart();
  Fill(0);
}

void CPlayingListGrid::SetSlider(int32_t position) {
  // Rounds down to a page start: 8 becomes 6 with 6 windows.
  offset_ = std::max<int32_t>(position - position % windows_, 0);
  if (offset_ >= queue_.GetItemCount()) offset_ = LastPageStart();
  Fill(0);
}

}  // namespace kinolet
