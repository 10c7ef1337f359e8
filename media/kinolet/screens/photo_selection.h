// CPhotoSelection: the photo viewer's photos, current photo, thumbnail strip and rotation, and
// the busy state between the plug-in's decode start and decode done.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/kinolet/library/media_list.h"

namespace kinolet {

class CPhotoSelection {
 public:
  explicit CPhotoSelection(int32_t stripSlots);

  // Takes the list's photos (all, or only checked ones); false (and no list) when none.
  bool SetPhotoList(const CMediaList* list, const CMediaItem* item, bool all);
  void Clear();
  bool HasList() const { return list_ != nullptr; }

  int32_t Count() const { return static_cast<int32_t>(photos_.size()); }
  int32_t CurrentIndex() const { return current_; }
  CMediaItem* Current() const { return PhotoAt(current_); }
  CMediaItem* PhotoAt(int32_t index) const;
  int32_t IndexOf(const CMediaItem* item) const;

  void Next();
  void Previous();
  // A strip tap: false while busy or on an empty slot.
  bool TapSlot(int32_t slot);
  // The plug-in's slide change: false when no photo has exactly that path.
  bool SlideChanged(const std::u16string& path);

  // Strip: the photo of each slot (null when empty) and the selected slot (-1 none).
  int32_t StripSlots() const { return slots_; }
  // A new strip size keeps the photos and shows the current photo's page.
  void SetStripSlots(int32_t slots);
  CMediaItem* SlotPhoto(int32_t slot) const;
  int32_t SelectedSlot() const { return selected_; }

  // Rotation: the new absolute angle to send.
  int32_t Rotate90();
  int32_t Rotate270();
  int32_t Angle() const { return angle_; }

  // Every photo's path, whole, for the slide show.
  std::vector<std::u16string> SlideShowPaths() const;

  void SetBusy(bool busy) { busy_ = busy; }
  bool IsBusy() const { return busy_; }

 private:
  void ShowPageOf(int32_t index);

  int32_t slots_;
  const CMediaList* list_ = nullptr;
  std::vector<CMediaItem*> photos_;
  int32_t current_ = 0;
  int32_t stripFirst_ = 0;  // photo index in slot 0
  int32_t selected_ = -1;
  int32_t angle_ = 0;
  bool busy_ = false;
};

}  // namespace kinolet
