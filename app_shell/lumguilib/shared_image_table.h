// The image table that every process loading the library shares: the decoded bitmaps (as
// device-wide handles) and the named items cut from them. One block of 38,936 bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

inline constexpr int kMaxImageBitmaps = 256;
inline constexpr int kMaxImageItems = 256;
inline constexpr int kImageNameUnits = 64;  // 63 characters and the terminator

enum ImageLoadState : int32_t { kImageNotLoaded = 0, kImageLoading = 1, kImageReady = 2 };

struct ImageItemRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

struct SharedImageTable {
  std::atomic<int32_t> loadState;  // ImageLoadState
  std::atomic<int32_t> refCount;   // processes that have the library loaded
  int32_t bitmapCount;
  int32_t reserved1;
  uint32_t bitmaps[kMaxImageBitmaps];  // bitmap handles, in load order
  int32_t itemCount;
  int32_t reserved2;
  char16_t itemNames[kMaxImageItems][kImageNameUnits];
  int32_t itemBitmap[kMaxImageItems];      // index into bitmaps
  ImageItemRect itemRect[kMaxImageItems];  // in the pixels of the item's bitmap
};

static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(sizeof(std::atomic<int32_t>) == 4);
static_assert(std::is_standard_layout_v<SharedImageTable>);
static_assert(offsetof(SharedImageTable, bitmapCount) == 8);
static_assert(offsetof(SharedImageTable, bitmaps) == 16);
static_assert(offsetof(SharedImageTable, itemCount) == 1040);
static_assert(offsetof(SharedImageTable, itemNames) == 1048);
static_assert(offsetof(SharedImageTable, itemBitmap) == 33816);
static_assert(offsetof(SharedImageTable, itemRect) == 34840);
static_assert(sizeof(SharedImageTable) == 38936);
