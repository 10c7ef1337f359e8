/*
 * Runs the play queue, a list with its own items, where current_ points at one of them. Fill
 * rebuilds the queue from another list, Advance picks the following item by shuffle and repeat
 * mode, and Next and Prev move one place and tell the listeners. Repeat mode, shuffle and position
 * pass from one run to the next through TheRegMng parameters. current_ must be cleared before its
 * item is removed.
 */
#include "media/kinolet/library/now_playing_list.h"

#include "ce/kernel.h"
#include "media/kinolet/services/language_text.h"
#include "media/kinolet/services/reg_mng.h"

namespace kinolet {

namespace {
// Tries of the shuffled pick before it falls back to the next item in order.
constexpr int32_t kMaxShuffleTries = 4096;
}  // namespace

CNowPlayingList::CNowPlayingList() : CMediaList(u"Now Playing") {
  SetName(TheLanguageText().GetText(123));
  SetId(4);
  CRegMng& reg = TheRegMng();
  repeatMode_ = reg.GetIntValue(4, kRepeatQueue);
  if (repeatMode_ == 0) repeatMode_ = kRepeatQueue;
  shuffle_ = reg.GetIntValue(5, 0) > 0 ? 1 : 0;
  // A linear congruential generator giving 0 to 32767. seed_ starts at 1, so the sequence is the
  // same in each run; its first draw is 16838.
  random_ = [this] {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) & 0x7FFF;
  };
}

CNowPlayingList::~CNowPlayingList() {
  CRegMng& reg = TheRegMng();
  // Must run while the item is still in the list; Fill reads this position back when its
  // startPosition is negative.
  if (current_ != nullptr) reg.SetIntValue(93, IndexOf(current_));
  reg.SetIntValue(4, repeatMode_);
  reg.SetIntValue(5, shuffle_);
  reg.SetIntValue(90, 0);
  current_ = nullptr;
}

bool CNowPlayingList::InsertItem(CMediaItem* item, int32_t position) {
  if (item == nullptr) return false;
  item->SetPlayed(false);
  return CMediaList::InsertItem(item, position);
}

bool CNowPlayingList::AddFile(const char16_t* path) { return CMediaList::AddFile(path); }

bool CNowPlayingList::RemoveAllItems() {
  // Cleared first, so that nothing called during the removal can reach a deleted item through
  // GetCurrent.
  current_ = nullptr;
  return CMediaList::RemoveAllItems();
}

bool CNowPlayingList::RemoveItem(CMediaItem* item) {
  if (item != nullptr && item == current_ && items_.Find(item) != nullptr) current_ = nullptr;
  return CMediaList::RemoveItem(item);
}

bool CNowPlayingList::Fill(const CMediaList* source, int32_t startPosition, bool takeAll) {
  // Notifications are off during the rebuild, so listeners get one kNotifyQueueFilled at the end.
  // source must be another list, since this queue is emptied before source is read.
  DisableNotify();
  current_ = nullptr;
  RemoveAllItems();
  RemoveAllChildren();
  if (source != nullptr) {
    const int32_t n = source->GetItemCount();
    for (int32_t i = 0; i < n; ++i) {
      const CMediaItem* item = source->GetItem(i);
      if (item == nullptr || item->GetMediaType() == kMediaPhoto) continue;
      if (!takeAll && !item->IsChecked()) continue;
      auto* copy = new CMediaItem(this);
      item->CopyTo(copy);
      InsertItem(copy, -1);
    }
  }
  // startPosition counts the copied items, not those of source: when a photo in front is skipped,
  // source item 1 is position 0.
  current_ = startPosition >= 0 ? GetItem(startPosition) : GetItem(TheRegMng().GetIntValue(93, 0));
  if (current_ == nullptr) current_ = GetItem(0);
  EnableNotify();
  Notify(kNotifyQueueFilled, this, reinterpret_cast<intptr_t>(current_));
  return true;
}

bool CNowPlayingList::SetCurrent(CMediaItem* item) {
  if (item != nullptr && IndexOf(item) < 0) return false;
  current_ = item;
  Notify(kNotifyQueueCurrent, this, reinterpret_cast<intptr_t>(item));
  return true;
}

bool CNowPlayingList::AddFileAndSelect(const char16_t* path) {
  if (!AddFile(path)) return false;
  if (GetItemCount() == 1) {
    current_ = GetItem(0);
    Notify(kNotifyQueueCurrent, this, reinterpret_cast<intptr_t>(current_));
  }
  return true;
}

bool CNowPlayingList::AddFileAsCurrent(const char16_t* path) {
  if (!AddFile(path)) return false;
  // Taken in list order, where an appended item is last; the sorted view may hold it elsewhere.
  current_ = GetListItem(GetListItemCount() - 1);
  return true;
}

bool CNowPlayingList::AllPlayed() const {
  const int32_t n = GetItemCount();
  for (int32_t i = 0; i < n; ++i) {
    const CMediaItem* item = GetItem(i);
    if (item != nullptr && !item->IsPlayed()) return false;
  }
  return true;
}

void CNowPlayingList::ClearPlayed() {
  const int32_t n = GetItemCount();
  for (int32_t i = 0; i < n; ++i) {
    if (CMediaItem* item = GetItem(i)) item->SetPlayed(false);
  }
}

bool CNowPlayingList::Advance() {
  const int32_t n = GetItemCount();
  if (n <= 1) return true;
  int32_t i = IndexOf(current_);
  if (!shuffle_) {
    current_ = GetItem(i + 1 < n ? i + 1 : 0);
    return true;
  }
  for (int32_t tries = 0; tries < kMaxShuffleTries; ++tries) {
    int32_t draws = 0;
    // Draws until the pick differs from the current item; the cap ends the loop for a source that
    // returns the same value forever. With n = 5 a draw of 16838 gives 3.
    while (GetItem(i) == current_ && draws++ < kMaxShuffleTries)
      i = static_cast<int32_t>(random_() % static_cast<uint32_t>(n));
    if (GetItem(i) == current_) i = (i + 1) % n;  // a source that keeps repeating itself
    current_ = GetItem(i);
    // With kPlayOnce an item already played is passed over while an unplayed one remains. The
    // rejected pick is current_ by now, so the next try starts from it.
    if (repeatMode_ != kPlayOnce || AllPlayed() || !current_->IsPlayed()) return true;
  }
  return true;
}

// Wraps at both ends and ignores shuffle and repeat mode; with one item it stays where it is.
bool CNowPlayingList::Step(bool forward) {
  const int32_t n = GetItemCount();
  if (n < 1) return false;
  const int32_t i = IndexOf(current_);
  if (forward)
    current_ = GetItem(i == n - 1 ? 0 : i + 1);
  else
    current_ = i == 0 ? GetItem(n - 1) : GetItem(i - 1);
  return true;
}

bool CNowPlayingList::Next() {
  if (!Step(true)) return false;
  Notify(kNotifyQueueNext, this, reinterpret_cast<intptr_t>(current_));
  return true;
}

bool CNowPlayingList::Prev() {
  if (!Step(false)) return false;
  Notify(kNotifyQueuePrev, this, reinterpret_cast<intptr_t>(current_));
  return true;
}

void CNowPlayingList::StorePlayPosition(int32_t position) {
  CRegMng& reg = TheRegMng();
  reg.SetIntValue(90, static_cast<int32_t>(ce::GetTickCount()));
  reg.SetIntValue(91, IndexOf(current_));
  reg.SetIntValue(92, position);
}

std::u16string CNowPlayingList::GetDisplayTitle() const {
  if (current_ != nullptr) return current_->GetName();
  return TheLanguageText().GetText(128);
}

}  // namespace kinolet
