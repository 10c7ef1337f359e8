/*
 * Keeps pointers in one contiguous malloc block whose used slots are 0 to count_ - 1. Adding and
 * inserting call Grow when the block is full, and Grow and RemoveAll both go through SetCapacity
 * to swap blocks. Removing an entry closes the gap but keeps the block's size.
 */
#include "media/pictarn/lists/item_array.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace media {
namespace {

constexpr int32_t kMinCapacity = 4;

void** AllocateBlock(int32_t capacity) {
  void* block = std::malloc(static_cast<size_t>(capacity) * sizeof(void*));
  if (block == nullptr) throw kItemArrayAllocationFailure;
  return static_cast<void**>(block);
}

}  // namespace

// capacity_ is declared before items_, so the clamped value is ready when AllocateBlock reads it.
CItemArray::CItemArray(int32_t initialCapacity)
    : capacity_(initialCapacity < kMinCapacity ? kMinCapacity : initialCapacity), items_(AllocateBlock(capacity_)) {}

CItemArray::~CItemArray() { std::free(items_); }

int32_t CItemArray::Add(void* item) {
  if (count_ == capacity_) Grow();
  items_[count_] = item;
  return count_++;
}

void CItemArray::InsertAt(int32_t index, void* item) {
  if (index >= count_) {
    Add(item);
    return;
  }
  if (index < 0) index = 0;
  if (count_ == capacity_) Grow();
  std::memmove(items_ + index + 1, items_ + index, static_cast<size_t>(count_ - index) * sizeof(void*));
  items_[index] = item;
  ++count_;
}

void* CItemArray::RemoveAt(int32_t index) {
  if (index < 0 || index >= count_) return nullptr;
  void* item = items_[index];
  const int32_t behind = count_ - index - 1;
  if (behind > 0) std::memmove(items_ + index, items_ + index + 1, static_cast<size_t>(behind) * sizeof(void*));
  --count_;
  return item;
}

void* CItemArray::GetAt(int32_t index) const { return index < 0 || index >= count_ ? nullptr : items_[index]; }

int32_t CItemArray::Find(const void* item) const {
  for (int32_t i = 0; i < count_; ++i) {
    if (items_[i] == item) return i;
  }
  return -1;
}

void CItemArray::RemoveAll() {
  count_ = 0;
  if (capacity_ != kMinCapacity) SetCapacity(kMinCapacity);
}

// Steps are 4, 8, 12, 28, 44, 60, 76, 95: small arrays grow by fixed amounts, larger ones by a
// quarter. The limit keeps the block's byte size within int32_t.
void CItemArray::Grow() {
  const int32_t c = capacity_;
  int64_t next = c <= 8 ? c + 4 : c <= 64 ? c + 16 : c + c / 4;
  if (next > std::numeric_limits<int32_t>::max() / static_cast<int64_t>(sizeof(void*)))
    throw kItemArrayAllocationFailure;
  SetCapacity(static_cast<int32_t>(next));
}

void CItemArray::SetCapacity(int32_t newCapacity) {
  // Allocated before the old block is freed, so a throw leaves the array unchanged.
  void** block = AllocateBlock(newCapacity);
  const int32_t kept = count_ < newCapacity ? count_ : newCapacity;
  if (kept > 0) std::memcpy(block, items_, static_cast<size_t>(kept) * sizeof(void*));
  std::free(items_);
  items_ = block;
  capacity_ = newCapacity;
  count_ = kept;
}

}  // namespace media
