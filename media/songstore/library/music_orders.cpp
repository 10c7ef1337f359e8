// Sort orders, the folder and sub-folder indexes, the play list and the random play order.
#include <cstdlib>

#include "ce/kernel.h"
#include "media/songstore/library/music_database.h"

namespace songstore {
namespace {

// qsort hands over the addresses of array slots, and a slot holds a CFileInfo pointer, so two
// dereferences lead to the item.
const CFileInfo& ItemAt(const void* p) { return **static_cast<CFileInfo* const*>(p); }

// Orders by raw UTF-16 code unit, with no locale or case folding: "Ab" comes before "ab" because
// 0x41 is below 0x61. When one text is a prefix of the other, the shorter comes first.
int CompareUnits(const mfc::CString& a, const mfc::CString& b) {
  const int n = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
  for (int i = 0; i < n; ++i) {
    const auto x = static_cast<uint16_t>(a[i]);
    const auto y = static_cast<uint16_t>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.GetLength() == b.GetLength() ? 0 : a.GetLength() < b.GetLength() ? -1 : 1;
}

const mfc::CString& KeyOf(const CFileInfo& item, _ORDER_TYPE order) {
  if (order == ORDER_ALBUM) return item.m_strAlbum;
  if (order == ORDER_AUTHOR) return item.m_strAuthor;
  return item.m_strTitle;
}

bool IsFolderOrder(_ORDER_TYPE order) { return order == ORDER_ALBUM || order == ORDER_AUTHOR; }

}  // namespace

int CMusicDatabase::CompareByTitle(const void* a, const void* b) {
  return CompareUnits(ItemAt(a).m_strTitle, ItemAt(b).m_strTitle);
}
int CMusicDatabase::CompareByTitleNoCase(const void* a, const void* b) {
  return ItemAt(a).m_strTitle.CompareNoCase(ItemAt(b).m_strTitle);
}
int CMusicDatabase::CompareByAlbum(const void* a, const void* b) {
  return CompareUnits(ItemAt(a).m_strAlbum, ItemAt(b).m_strAlbum);
}
int CMusicDatabase::CompareByAlbumNoCase(const void* a, const void* b) {
  return ItemAt(a).m_strAlbum.CompareNoCase(ItemAt(b).m_strAlbum);
}
int CMusicDatabase::CompareByAuthor(const void* a, const void* b) {
  return CompareUnits(ItemAt(a).m_strAuthor, ItemAt(b).m_strAuthor);
}
int CMusicDatabase::CompareByAuthorNoCase(const void* a, const void* b) {
  return ItemAt(a).m_strAuthor.CompareNoCase(ItemAt(b).m_strAuthor);
}

_ORDER_TYPE CMusicDatabase::KeyOrder() const { return IsFolderOrder(m_OrderType) ? m_OrderType : ORDER_TITLE; }

// Sorts in two passes: first by the order's key without regard to case, then by title inside each
// group of equal keys. The second pass relies on the first having brought equal keys together.
void CMusicDatabase::SortItemArray() {
  if (m_ItemCount <= 0) return;
  auto compare = m_OrderType == ORDER_ALBUM    ? &CompareByAlbumNoCase
                 : m_OrderType == ORDER_AUTHOR ? &CompareByAuthorNoCase
                                               : &CompareByTitleNoCase;
  std::qsort(m_pItems.data(), static_cast<size_t>(m_ItemCount), sizeof(CFileInfo*), compare);
  SortItemArrayWithCase();
}

// Finds groups by comparing neighbours only, so the array must already be sorted by the same key
// without case. In title order a group holds titles that differ only in case, and this pass gives
// them a fixed order.
void CMusicDatabase::SortItemArrayWithCase() {
  const _ORDER_TYPE order = KeyOrder();
  int32_t runStart = 0;
  int32_t runs = 0;
  // Runs one step past the last item so that the final group is closed too; the count test comes
  // first and keeps that step from reading a slot beyond the items. With keys A, a, B, step 2
  // sorts slots 0 and 1, and step 3 closes the single B.
  for (int32_t i = 1; i <= m_ItemCount && runs < kMaxItems; ++i) {
    const bool ends =
        i == m_ItemCount || KeyOf(*m_pItems[i], order).CompareNoCase(KeyOf(*m_pItems[runStart], order)) != 0;
    if (!ends) continue;
    if (i - runStart >= 2) {
      std::qsort(m_pItems.data() + runStart, static_cast<size_t>(i - runStart), sizeof(CFileInfo*), &CompareByTitle);
    }
    ++runs;
    runStart = i;
  }
}

// Choosing the play list changes only the type and leaves the item array and both indexes alone.
// Choosing the current folder order again rebuilds the folder index without sorting, which also
// brings the view back to level 0.
void CMusicDatabase::SetOrderType(_ORDER_TYPE order) {
  if (order == ORDER_PLAYLIST) {
    m_OrderType = ORDER_PLAYLIST;
    return;
  }
  if (order != m_OrderType) {
    m_OrderType = order;
    SortItemArray();
    if (IsFolderOrder(order)) {
      SortMusicFolder();
    } else {
      DeleteFolderIndex();
      DeleteSubFolderIndex();
    }
    return;
  }
  if (IsFolderOrder(order)) SortMusicFolder();
}

// Stores the position where each group of equal keys begins, so the items must be in key order.
// Albums A, A, B, C, C give folders at positions 0, 2 and 3.
bool CMusicDatabase::SortMusicFolder() {
  DeleteFolderIndex();
  m_iLevel = 0;
  const _ORDER_TYPE order = KeyOrder();
  mfc::CString previous;
  for (int32_t i = 0; i < m_ItemCount; ++i) {
    const mfc::CString& key = KeyOf(*m_pItems[i], order);
    // The first item always opens a folder, so that an empty first key stays reachable.
    if (i == 0 || key.CompareNoCase(previous) != 0)
      m_pFolders[static_cast<size_t>(m_FolderCount++)] = new FolderRecord{i};
    previous = key;
  }
  return true;
}

// Lists the items of one folder, from its own start up to the next folder's start, or up to the
// item count for the last folder. With five items and folders at 0, 2 and 3, folder 2 covers items
// 3 and 4. A bad index returns before the present view is touched.
bool CMusicDatabase::SortMusicSubFolder(int32_t folder) {
  if (folder < 0 || folder >= m_FolderCount) return false;
  DeleteSubFolderIndex();
  // Must follow DeleteSubFolderIndex, which sets the level back to 0.
  m_iLevel = 1;
  const int32_t first = m_pFolders[folder]->position;
  const int32_t end = folder < m_FolderCount - 1 ? m_pFolders[folder + 1]->position : m_ItemCount;
  for (int32_t i = first; i < end && m_SubFolderCount < kMaxItems; ++i) {
    m_pSubFolders[m_SubFolderCount++] = new FolderRecord{i};
  }
  return true;
}

// Lists 1 and 2 name the play list and the random order; other values count the current view. The
// choice has to match GetMusicItem, since positions below this count are looked up there.
int32_t CMusicDatabase::GetItemCount(int32_t list) const {
  if (list == 1) return m_PlayListCount;
  if (list == 2) return m_iRandomCount;
  if (IsFolderOrder(m_OrderType)) return m_iLevel == 0 ? m_FolderCount : m_SubFolderCount;
  if (m_OrderType == ORDER_PLAYLIST) return m_PlayListCount;
  return m_ItemCount;
}

bool CMusicDatabase::GetMusicItem(int32_t position, CFileInfo* destination, int32_t list) const {
  if (destination == nullptr || position < 0) return false;
  const CFileInfo* source = nullptr;
  if (list == 2) {
    if (position >= m_iRandomCount) return false;
    const int32_t r = m_RandomList[static_cast<size_t>(position)];
    // DeletePlayIndex does not clear the random order, so an entry may point past a play list that
    // has since been rebuilt shorter.
    if (r < 0 || r >= m_iRandomCount || r >= m_PlayListCount) return false;
    source = m_pPlayList[static_cast<size_t>(r)];
  } else if (list == 1 || m_OrderType == ORDER_PLAYLIST) {
    if (position >= m_PlayListCount) return false;
    source = m_pPlayList[static_cast<size_t>(position)];
  } else if (IsFolderOrder(m_OrderType)) {
    const auto& index = m_iLevel == 0 ? m_pFolders : m_pSubFolders;
    const int32_t count = m_iLevel == 0 ? m_FolderCount : m_SubFolderCount;
    if (position >= count) return false;
    // A folder is represented by its first item; at level 1 each record stands for one song.
    source = Item(index[static_cast<size_t>(position)]->position);
  } else {
    source = Item(position);
  }
  if (source == nullptr) return false;
  destination->CopyStrings(*source);
  return true;
}

// Ignores both arguments and copies what the current view shows: the open folder's songs, or all
// items in title order. The old list is deleted before the view is checked, so a false from the
// last line leaves the play list empty.
bool CMusicDatabase::SortPlayList(_ORDER_TYPE, int32_t) {
  if (m_ItemCount <= 0 && m_SubFolderCount <= 0) return false;
  DeletePlayIndex();
  auto append = [this](const CFileInfo* item) {
    if (item == nullptr) return;
    // The play list owns its copies, so they don't depend on the lifetime of the library items;
    // DeletePlayIndex frees them.
    auto* copy = new CFileInfo;
    copy->CopyStrings(*item);
    m_pPlayList[static_cast<size_t>(m_PlayListCount++)] = copy;
  };
  if (IsFolderOrder(m_OrderType) && m_iLevel == 1) {
    for (int32_t i = 0; i < m_SubFolderCount; ++i) append(Item(m_pSubFolders[static_cast<size_t>(i)]->position));
    return true;
  }
  if (m_OrderType == ORDER_TITLE) {
    for (int32_t i = 0; i < m_ItemCount; ++i) append(m_pItems[static_cast<size_t>(i)]);
    return true;
  }
  return false;
}

// Draws each play list position once: the picked slot is refilled from the end of the pool and the
// pool shrinks by one. From 0, 1, 2, 3 a pick of slot 1 yields 1 and leaves 0, 3, 2.
bool CMusicDatabase::SortRandomList(int32_t current, bool keepFirst) {
  const int32_t n = m_PlayListCount;
  if (n <= 0) return false;
  DeleteRandomIndex();
  std::array<int32_t, kMaxItems> pool{};
  for (int32_t i = 0; i < n; ++i) pool[static_cast<size_t>(i)] = i;
  int32_t remaining = n;
  m_pRandom->Seed(ce::GetTickCount());
  for (int32_t j = 0; j < n; ++j) {
    int32_t pick = 0;
    if (keepFirst && j == 0 && current >= 0 && current < n) {
      pick = current;
      pool[static_cast<size_t>(current)] = pool[static_cast<size_t>(remaining - 1)];
    } else {
      int32_t k = m_pRandom->Next() % remaining;
      // The remainder keeps the sign of a negative number, which a replaced generator might
      // return: -3 % 5 is -3 and becomes 2.
      if (k < 0) k += remaining;
      // Keeps the current song from being drawn first again by moving to the next slot. The pool
      // is still full here, so n is its size: with n = 4, slot 3 wraps to 0. With a single song
      // the slot stays 0 and the song repeats.
      if (!keepFirst && j == 0 && pool[static_cast<size_t>(k)] == current) k = (k + 1) % n;
      pick = pool[static_cast<size_t>(k)];
      pool[static_cast<size_t>(k)] = pool[static_cast<size_t>(remaining - 1)];
    }
    m_RandomList[static_cast<size_t>(j)] = pick;
    --remaining;
    ++m_iRandomCount;
  }
  return true;
}

// An empty random order gives -1 for every position, because no entry is below a count of zero.
int32_t CMusicDatabase::GetItemFromRandomList(int32_t position) const {
  if (position < 0 || position >= kMaxItems) return -1;
  const int32_t v = m_RandomList[static_cast<size_t>(position)];
  return v >= 0 && v < m_iRandomCount ? v : -1;
}

void CMusicDatabase::DeleteFolderIndex() {
  for (int32_t i = 0; i < m_FolderCount; ++i) {
    delete m_pFolders[static_cast<size_t>(i)];
    m_pFolders[static_cast<size_t>(i)] = nullptr;
  }
  m_FolderCount = 0;
}

void CMusicDatabase::DeleteSubFolderIndex() {
  for (int32_t i = 0; i < m_SubFolderCount; ++i) {
    delete m_pSubFolders[static_cast<size_t>(i)];
    m_pSubFolders[static_cast<size_t>(i)] = nullptr;
  }
  m_SubFolderCount = 0;
  // Without a sub-folder index, the view has to fall back to the folder level.
  m_iLevel = 0;
}

void CMusicDatabase::DeletePlayIndex() {
  for (int32_t i = 0; i < m_PlayListCount; ++i) {
    delete m_pPlayList[static_cast<size_t>(i)];
    m_pPlayList[static_cast<size_t>(i)] = nullptr;
  }
  m_PlayListCount = 0;
}

void CMusicDatabase::DeleteRandomIndex() {
  m_RandomList.fill(0);
  m_iRandomCount = 0;
}

}  // namespace songstore
