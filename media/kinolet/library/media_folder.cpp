/*
 * Adds a name-sorted index of child folders to the base list and numbers folders and items in one
 * run. The overrides let the base class change the children and then rebuild the index in list
 * order, which undoes an earlier sort, so SortChildren has to run again afterwards. Scans go to
 * the shared scanner with this folder as target and fail when there is none.
 */
#include "media/kinolet/library/media_folder.h"

#include <algorithm>

#include "media/kinolet/library/media_scanner.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

CMediaFolder::CMediaFolder(const std::u16string& name, CMediaList* parent) : CMediaList(name, parent) {}

void CMediaFolder::RebuildChildIndex() {
  childIndex_.clear();
  for (int32_t i = 0; i < GetChildCount(); ++i) childIndex_.push_back(GetChild(i));
}

bool CMediaFolder::InsertChild(CMediaList* child, int32_t position) {
  const bool ok = CMediaList::InsertChild(child, position);
  RebuildChildIndex();
  return ok;
}

bool CMediaFolder::RemoveChildAt(int32_t position) {
  const bool ok = CMediaList::RemoveChildAt(position);
  RebuildChildIndex();
  return ok;
}

bool CMediaFolder::RemoveChild(CMediaList* child) {
  const bool ok = CMediaList::RemoveChild(child);
  RebuildChildIndex();
  return ok;
}

void CMediaFolder::SortChildren() {
  // Loading appends children without InsertChild, so the index can lag behind; a size difference
  // shows it.
  if (static_cast<int32_t>(childIndex_.size()) != GetChildCount()) RebuildChildIndex();
  std::sort(childIndex_.begin(), childIndex_.end(),
            [](const CMediaList* a, const CMediaList* b) { return CompareNoCase(a->GetName(), b->GetName()) < 0; });
}

CMediaFolder* CMediaFolder::GetSortedFolder(int32_t n) const {
  if (n < 0 || n >= GetChildCount() || n >= static_cast<int32_t>(childIndex_.size())) return nullptr;
  return dynamic_cast<CMediaFolder*>(childIndex_[static_cast<size_t>(n)]);
}

CMediaItem* CMediaFolder::GetItemAt(int32_t n) const {
  const int32_t folders = GetChildCount();
  // With 3 folders and 2 items, positions 3 and 4 give items 0 and 1; others give null.
  if (n < folders || n >= folders + GetItemCount()) return nullptr;
  return GetItem(n - folders);
}

bool CMediaFolder::ScanFolders(int32_t selector, bool listEveryFolder) {
  CMediaScanner* scanner = TheMediaScanner();
  return scanner != nullptr && scanner->ScanFolders(this, selector, listEveryFolder, false);
}

bool CMediaFolder::ScanFiles(const std::u16string& folderPath, int32_t selector) {
  CMediaScanner* scanner = TheMediaScanner();
  return scanner != nullptr && scanner->CollectFiles(this, folderPath, selector);
}

void CMediaFolder::Clear() {
  RemoveAllItems();
  RemoveAllChildren();
  // The base call has deleted the children these pointers refer to.
  childIndex_.clear();
}

}  // namespace kinolet
