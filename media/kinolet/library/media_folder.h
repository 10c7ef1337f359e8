// CMediaFolder: a media list bound to a folder path, with its child lists sorted by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/kinolet/library/media_list.h"

namespace kinolet {

class CMediaFolder : public CMediaList {
 public:
  explicit CMediaFolder(const std::u16string& name = u"", CMediaList* parent = nullptr);

  bool InsertChild(CMediaList* child, int32_t position) override;
  bool RemoveChildAt(int32_t position) override;
  bool RemoveChild(CMediaList* child) override;
  // Child index sorted by list name without case; no notification.
  virtual void SortChildren();

  void SetPath(const std::u16string& path) { path_ = path; }
  const std::u16string& GetPath() const { return path_; }
  void SetScrollPosition(int32_t position) { scroll_ = position; }
  int32_t GetScrollPosition() const { return scroll_; }
  CMediaFolder* GetSortedFolder(int32_t n) const;
  // Combined positions: folders first (null), then items.
  CMediaItem* GetItemAt(int32_t n) const;
  int32_t GetEntryCount() const { return GetChildCount() + GetItemCount(); }
  // One level of the scanner's walk (not recursive).
  bool ScanFolders(int32_t selector, bool listEveryFolder);
  bool ScanFiles(const std::u16string& folderPath, int32_t selector);
  void Clear();

 protected:
  void RebuildChildIndex();

 private:
  std::u16string path_;
  int32_t scroll_ = 0;
  std::vector<CMediaList*> childIndex_;
};

}  // namespace kinolet
