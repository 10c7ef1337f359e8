/*
 * Treats a list's child lists and files as one run of entries, children first, and edits it from
 * the windows of the page on show. The pager turns a window and the page's offset into an entry
 * number, and UserListEntryAt turns that into a child or a file. Each edit changes the list first
 * and then updates the GridPlace, so that the caller can fill the page again with the right entry
 * highlighted.
 */
#include "media/kinolet/screens/user_list_editing.h"

#include <algorithm>

#include "media/kinolet/library/user_play_list.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

int32_t UserListEntryCount(const CMediaList& list) { return list.GetChildCount() + list.GetItemCount(); }

UserListEntry UserListEntryAt(const CMediaList& list, int32_t entry) {
  UserListEntry out;
  if (entry < 0) return out;
  const int32_t children = list.GetChildCount();
  if (entry < children) {
    out.list = list.GetChild(entry);
  } else {
    // With 3 children, entry 4 is file 1. A negative entry was turned away above and gives an
    // empty result.
    out.item = list.GetItem(entry - children);
  }
  return out;
}

std::u16string NextUserListName(const CMediaList& list) {
  // The loop ends because the children are finite. Gaps are filled: with MyList01 and MyList03
  // present the result is MyList02.
  for (int32_t n = 1;; ++n) {
    const std::u16string name = CSimpleStr().Format(u"MyList%02d", n).str();
    bool taken = false;
    for (int32_t i = 0; i < list.GetChildCount() && !taken; ++i) taken = list.GetChild(i)->GetName() == name;
    if (!taken) return name;
  }
}

UserListEntry CUserListEditor::EntryOfWindow(const CMediaList& list, const GridPlace& place, int32_t window) const {
  return UserListEntryAt(list, pager_.EntryAt(place.offset, window));
}

CMediaList* CUserListEditor::NewList(CMediaList& current, GridPlace& place) const {
  auto* list = new CUserPlayList(NextUserListName(current), &current);
  current.InsertChild(list, -1);
  const int32_t children = current.GetChildCount();
  const int32_t page = pager_.PerPage();
  int32_t focus = children - 1;
  int32_t offset = 0;
  if (children > page) {
    // The new list is the last child, entry children - 1. With 13 children and 6 per page, focus
    // is 12 % 6 = 0 and offset 12; with 12 children, focus is 5 and offset 6.
    focus = (children - 1) % page;
    offset = children - focus - 1;
  }
  place = Filled(offset, focus);
  return list;
}

void CUserListEditor::AddCopies(CMediaList& current, const std::vector<const CMediaItem*>& files) const {
  for (const CMediaItem* file : files) {
    if (file == nullptr) continue;
    // The list gets an item of its own, so removing or moving it later does not touch the source
    // file's item.
    auto* copy = new CMediaItem(&current);
    file->CopyTo(copy);
    current.InsertItem(copy, -1);
  }
}

bool CUserListEditor::Delete(CMediaList& current, GridPlace& place) const {
  int32_t firstRemoved = -1;
  // Runs from the last window to the first, because a removal shifts the entries behind it. Those
  // were already visited, and the windows still to come keep their entries. It also leaves the
  // lowest removed window in firstRemoved.
  for (int32_t w = pager_.WindowCount() - 1; w >= pager_.FirstEntryWindow(); --w) {
    const UserListEntry entry = EntryOfWindow(current, place, w);
    const bool highlighted = w == place.window;
    if (entry.item && (highlighted || entry.item->IsChecked())) {
      current.RemoveItem(entry.item);
      firstRemoved = w;
    } else if (entry.list && highlighted) {
      current.RemoveChild(entry.list);
      firstRemoved = w;
    }
  }
  if (firstRemoved < 0) return false;
  // The highlight goes to the entry before the first removed one: with entries starting at window
  // 1 and a removal at window 3, focus is 1. Removing the first entry gives 0.
  const int32_t focus = std::max<int32_t>(firstRemoved - pager_.FirstEntryWindow() - 1, 0);
  // The page has run empty, for example offset 12 with 12 entries left, so the last place of the
  // page before is taken.
  if (place.offset > 0 && place.offset >= UserListEntryCount(current)) {
    place = Filled(pager_.PreviousPage(place.offset), pager_.PerPage() - 1);
  } else {
    place = Filled(place.offset, focus);
  }
  return true;
}

bool CUserListEditor::MoveUp(CMediaList& current, GridPlace& place) const {
  // Files alone can be moved; a highlighted child list or an empty window has no item and changes
  // nothing.
  CMediaItem* item = EntryOfWindow(current, place, place.window).item;
  if (!item) return false;
  current.MoveItemUp(item);
  if (place.window > pager_.FirstEntryWindow()) {
    --place.window;
  } else {
    place = Filled(pager_.PreviousPage(place.offset), pager_.PerPage() - 1);
  }
  return true;
}

bool CUserListEditor::MoveDown(CMediaList& current, GridPlace& place) const {
  CMediaItem* item = EntryOfWindow(current, place, place.window).item;
  if (!item) return false;
  current.MoveItemDown(item);
  // The highlight follows the file, and past the last window it goes on to the first entry of the
  // next page.
  if (place.window < pager_.WindowCount() - 1) {
    ++place.window;
  } else {
    place = Filled(pager_.NextPage(place.offset, UserListEntryCount(current)), 0);
  }
  return true;
}

UserListButtons CUserListEditor::Buttons(const CMediaList& current, const GridPlace& place) const {
  bool fileChosen = false;
  bool anyChosen = false;
  for (int32_t w = pager_.FirstEntryWindow(); w < pager_.WindowCount(); ++w) {
    const UserListEntry entry = EntryOfWindow(current, place, w);
    const bool highlighted = w == place.window;
    if (entry.item && (highlighted || entry.item->IsChecked())) fileChosen = true;
    if (entry.list && highlighted) anyChosen = true;
  }
  UserListButtons b;
  b.remove = fileChosen || anyChosen;
  // Moving needs a second file to change places with; child lists do not count.
  b.moveUp = b.moveDown = fileChosen && current.GetItemCount() >= 2;
  return b;
}

}  // namespace kinolet
