// CItemArray: a growable array of untyped pointers. It never owns what the pointers point to.
#pragma once

#include <cstdint>

namespace media {

// The object thrown when a block cannot be allocated.
inline constexpr const char* kItemArrayAllocationFailure = "Memory allocation failure!";

class CItemArray {
 public:
  // Capacity is the argument, at least 4. Throws kItemArrayAllocationFailure.
  explicit CItemArray(int32_t initialCapacity);
  virtual ~CItemArray();
  CItemArray(const CItemArray&) = delete;
  CItemArray& operator=(const CItemArray&) = delete;

  // Returns the index the pointer was stored at.
  int32_t Add(void* item);
  // An index at or past count appends; a negative index inserts at 0.
  void InsertAt(int32_t index, void* item);
  // Null when the index is out of range.
  void* RemoveAt(int32_t index);
  void* GetAt(int32_t index) const;
  // First index holding exactly this pointer, or -1.
  int32_t Find(const void* item) const;
  // Count 0 and a block of 4 slots.
  void RemoveAll();

  int32_t capacity() const { return capacity_; }
  int32_t count() const { return count_; }

 private:
  void Grow();
  void SetCapacity(int32_t newCapacity);

  int32_t capacity_ = 0;
  int32_t count_ = 0;
  void** items_ = nullptr;
};

}  // namespace media
