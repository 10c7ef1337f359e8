// CStringArray: a growable array of CString with the framework's index calls.
#pragma once

#include <vector>

#include "mfc/cstring.h"

namespace mfc {

class CStringArray {
 public:
  int GetSize() const { return static_cast<int>(items_.size()); }
  int GetCount() const { return GetSize(); }
  int GetUpperBound() const { return GetSize() - 1; }
  bool IsEmpty() const { return items_.empty(); }
  // Growing fills with empty texts; a negative size empties the array.
  void SetSize(int size) { items_.resize(static_cast<size_t>(std::max(size, 0))); }
  int Add(const CString& item) {
    items_.push_back(item);
    return GetUpperBound();
  }
  // An index outside the array reads as an empty text and ignores writes.
  const CString& GetAt(int index) const { return InRange(index) ? items_[static_cast<size_t>(index)] : empty_; }
  const CString& operator[](int index) const { return GetAt(index); }
  void SetAt(int index, const CString& item) {
    if (InRange(index)) items_[static_cast<size_t>(index)] = item;
  }
  // Writing past the end grows the array.
  void SetAtGrow(int index, const CString& item);
  void InsertAt(int index, const CString& item, int count = 1);
  void RemoveAt(int index, int count = 1);
  void RemoveAll() { items_.clear(); }

 private:
  bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < items_.size(); }
  std::vector<CString> items_;
  CString empty_;
};

}  // namespace mfc
