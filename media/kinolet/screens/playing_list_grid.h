// CPlayingListGrid: what the play-list screen shows of the Now Playing queue - the page offset,
// the highlighted window and the buttons - and the edits the screen makes on the queue.
#pragma once

#include <cstdint>

#include "media/kinolet/library/now_playing_list.h"

namespace kinolet {

struct PlayingListButtons {
  bool slider = false;
  bool up = false;
  bool down = false;
  bool moveUp = false;
  bool moveDown = false;
  bool remove = false;
  int32_t sliderMax = 0;
  int32_t sliderPosition = 0;
  bool operator==(const PlayingListButtons&) const = default;
};

class CPlayingListGrid {
 public:
  CPlayingListGrid(CNowPlayingList& queue, int32_t windowCount);

  // The grid's first fill: the current item on the first page, or in the last window.
  void Open();
  // Shows the page at the offset with window f highlighted (window 0 when f is outside).
  void Fill(int32_t focus);
  PlayingListButtons Buttons() const;

  int32_t Offset() const { return offset_; }
  int32_t Highlight() const { return highlight_; }
  int32_t WindowCount() const { return windows_; }
  // Item of a window, null when the window is empty.
  CMediaItem* ItemAt(int32_t window) const;

  void Tap(int32_t window);
  // Makes the window's item current; true when the current item changed (the player then plays).
  bool Pick(int32_t window);
  bool DeleteHighlighted();
  bool MoveHighlightedUp();
  bool MoveHighlightedDown();
  void PreviousPage();
  void NextPage();
  void SetSlider(int32_t position);

 private:
  int32_t LastPageStart() const;

  CNowPlayingList& queue_;
  int32_t windows_;
  int32_t offset_ = 0;
  int32_t highlight_ = -1;
};

}  // namespace kinolet
