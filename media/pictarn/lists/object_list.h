// CObjectList: a list of CScanItem pointers over a CItemArray that may own its elements.
#pragma once

#include <cstdint>

#include "media/pictarn/lists/item_array.h"
#include "media/pictarn/lists/scan_item.h"

namespace media {

class CObjectList {
 public:
  // Owns no elements until ownsElements is set.
  explicit CObjectList(int32_t capacity);
  virtual ~CObjectList();
  CObjectList(const CObjectList&) = delete;
  CObjectList& operator=(const CObjectList&) = delete;

  // Deletes the elements (last first) when they are owned, then empties the array.
  void RemoveAll();

  CItemArray& elements() { return *elements_; }
  const CItemArray& elements() const { return *elements_; }
  int32_t count() const { return elements_->count(); }
  CScanItem* item(int32_t index) const { return static_cast<CScanItem*>(elements_->GetAt(index)); }

  int32_t ownsElements = 0;

 private:
  CItemArray* elements_;
};

}  // namespace media
