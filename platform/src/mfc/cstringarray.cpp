/*
 * Implements the CStringArray operations that change its size, growing the vector to reach an
 * index past the end and ignoring negative indexes.
 */
#include "mfc/cstringarray.h"

namespace mfc {

void CStringArray::SetAtGrow(int index, const CString& item) {
  if (index < 0) return;
  if (static_cast<size_t>(index) >= items_.size()) items_.resize(static_cast<size_t>(index) + 1);
  items_[static_cast<size_t>(index)] = item;
}

void CStringArray::InsertAt(int index, const CString& item, int count) {
  if (index < 0 || count <= 0) return;
  // The gap is filled with default strings: inserting one item at 5 into an array of 2 leaves 6
  // elements.
  if (static_cast<size_t>(index) > items_.size()) items_.resize(static_cast<size_t>(index));
  items_.insert(items_.begin() + index, static_cast<size_t>(count), item);
}

void CStringArray::RemoveAt(int index, int count) {
  if (!InRange(index) || count <= 0) return;
  // The end is capped, so a large count removes the rest.
  const size_t last = std::min(items_.size(), static_cast<size_t>(index) + static_cast<size_t>(count));
  items_.erase(items_.begin() + index, items_.begin() + static_cast<std::ptrdiff_t>(last));
}

}  // namespace mfc
