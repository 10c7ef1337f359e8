/*
 * Reduces a media list to a flat row of photos with one current index, from which the strip's page
 * and selected slot follow. SetPhotoList has to succeed first; until then the row is empty and
 * Next and Previous do nothing. Each move of the current index also renews the slot, through
 * ShowPageOf or, for a tap, directly. The photo pointers are borrowed, so Clear must run before
 * the media items are destroyed.
 */
#include "media/kinolet/screens/photo_selection.h"

#include <algorithm>

#include "media/kinolet/library/media_types.h"

namespace kinolet {

CPhotoSelection::CPhotoSelection(int32_t stripSlots) : slots_(std::max<int32_t>(stripSlots, 0)) {}

void CPhotoSelection::SetStripSlots(int32_t slots) {
  slots_ = std::max<int32_t>(slots, 0);
  if (HasList()) {
    ShowPageOf(current_);
  } else {
    stripFirst_ = 0;
    selected_ = -1;
  }
}

void CPhotoSelection::Clear() {
  list_ = nullptr;
  photos_.clear();
  current_ = 0;
  stripFirst_ = 0;
  selected_ = -1;
}

bool CPhotoSelection::SetPhotoList(const CMediaList* list, const CMediaItem* item, bool all) {
  Clear();
  if (list == nullptr) return false;
  int32_t before = 0;
  bool seen = false;
  for (int32_t i = 0; i < list->GetItemCount(); ++i) {
    CMediaItem* candidate = list->GetItem(i);
    if (candidate == nullptr || candidate->GetMediaType() != kMediaPhoto) continue;
    if (!all && !candidate->IsChecked()) continue;
    if (candidate == item) seen = true;
    // Counts the taken photos ahead of the item: if it is the third one taken, the count stops at
    // 2, which is its index in photos_.
    if (!seen) ++before;
    photos_.push_back(candidate);
  }
  if (photos_.empty()) return false;
  list_ = list;
  // An item that is not a taken photo starts at the first photo.
  current_ = seen ? before : 0;
  ShowPageOf(current_);
  angle_ = 0;
  return true;
}

CMediaItem* CPhotoSelection::PhotoAt(int32_t index) const {
  return (index >= 0 && index < Count()) ? photos_[static_cast<size_t>(index)] : nullptr;
}

int32_t CPhotoSelection::IndexOf(const CMediaItem* item) const {
  const auto it = std::find(photos_.begin(), photos_.end(), item);
  return it == photos_.end() ? -1 : static_cast<int32_t>(it - photos_.begin());
}

void CPhotoSelection::ShowPageOf(int32_t index) {
  // Without slots there is no page, and the division below would be by zero.
  if (slots_ <= 0) {
    selected_ = -1;
    return;
  }
  // Pages start at multiples of the slot count: with 5 slots, photo 7 gives first photo 5 and
  // selected slot 2.
  stripFirst_ = (index / slots_) * slots_;
  selected_ = index - stripFirst_;
}

void CPhotoSelection::Next() {
  if (!HasList()) return;
  current_ = current_ + 1 >= Count() ? 0 : current_ + 1;
  ShowPageOf(current_);
}

void CPhotoSelection::Previous() {
  if (!HasList()) return;
  current_ = current_ - 1 < 0 ? Count() - 1 : current_ - 1;
  // After a wrap to the last photo the strip shows that photo's page too.
  ShowPageOf(current_);
}

bool CPhotoSelection::TapSlot(int32_t slot) {
  if (busy_) return false;
  CMediaItem* photo = SlotPhoto(slot);
  if (photo == nullptr) return false;
  current_ = IndexOf(photo);
  // The tapped slot is already on the shown page, so stripFirst_ stays.
  selected_ = slot;
  return true;
}

bool CPhotoSelection::SlideChanged(const std::u16string& path) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (photos_[static_cast<size_t>(i)]->GetPath() == path) {
      current_ = i;
      ShowPageOf(i);
      return true;
    }
  }
  return false;
}

CMediaItem* CPhotoSelection::SlotPhoto(int32_t slot) const {
  if (slot < 0 || slot >= slots_) return nullptr;
  // The last page may be part full: with 7 photos and 5 slots, slot 2 of the second page asks for
  // photo 7 and gets null.
  return PhotoAt(stripFirst_ + slot);
}

int32_t CPhotoSelection::Rotate90() { return angle_ = (angle_ + 90) % 360; }
// Adding 270 turns back by 90 without going negative: 0 becomes 270, and 90 becomes 0.
int32_t CPhotoSelection::Rotate270() { return angle_ = (angle_ + 270) % 360; }

std::vector<std::u16string> CPhotoSelection::SlideShowPaths() const {
  std::vector<std::u16string> out;
  out.reserve(photos_.size());
  for (const CMediaItem* photo : photos_) out.push_back(photo->GetPath());
  return out;
}

}  // namespace kinolet
