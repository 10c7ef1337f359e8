// Editing of the user's play lists in the explorer: naming and making lists, adding copies of
// files, deleting highlighted and marked entries and moving files. A user list's entries are its
// child lists (in child order) followed by its files that are present.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/kinolet/library/media_list.h"
#include "media/kinolet/screens/explorer_pager.h"

namespace kinolet {

// One shown entry: a child list or a file.
struct UserListEntry {
  CMediaList* list = nullptr;
  CMediaItem* item = nullptr;
  bool empty() const { return list == nullptr && item == nullptr; }
};

struct UserListButtons {
  bool remove = false;
  bool moveUp = false;
  bool moveDown = false;
  bool operator==(const UserListButtons&) const = default;
};

int32_t UserListEntryCount(const CMediaList& list);
UserListEntry UserListEntryAt(const CMediaList& list, int32_t entry);

// "MyList%02d" with the smallest number from 1 that no child bears (case-sensitive).
std::u16string NextUserListName(const CMediaList& list);

class CUserListEditor {
 public:
  explicit CUserListEditor(const CExplorerPager& pager) : pager_(pager) {}

  // Makes the next "MyListNN" as the last child; the place shows it highlighted.
  CMediaList* NewList(CMediaList& current, GridPlace& place) const;
  // Appends a copy of each file to the list, in the given order.
  void AddCopies(CMediaList& current, const std::vector<const CMediaItem*>& files) const;
  // Removes highlighted entries and marked files of the page; false when nothing was removed.
  bool Delete(CMediaList& current, GridPlace& place) const;
  bool MoveUp(CMediaList& current, GridPlace& place) const;
  bool MoveDown(CMediaList& current, GridPlace& place) const;
  UserListButtons Buttons(const CMediaList& current, const GridPlace& place) const;

 private:
  UserListEntry EntryOfWindow(const CMediaList& list, const GridPlace& place, int32_t window) const;
  // The place a fill with focus f (a window counted without the up entry) makes.
  GridPlace Filled(int32_t offset, int32_t focus) const { return {offset, pager_.FocusWindow(focus)}; }

  const CExplorerPager& pager_;
};

}  // namespace kinolet
