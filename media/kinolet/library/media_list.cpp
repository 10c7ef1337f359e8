/*
 * Owns the items and child lists of one node in a media tree, and loads and saves the tree
 * recursively. Items live in a linked list that keeps their own order; Sort fills a separate index
 * of pointers, and GetItem answers from that index while a sort mode is set. Inserting and moving
 * work on the linked order and leave the index alone, so Sort must follow for a sorted view to be
 * current. Changes below travel up through OnNotify, so a listener on the root hears of them too.
 */
#include "media/kinolet/library/media_list.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "ce/sim/process_local.h"
#include "media/kinolet/library/media_types.h"
#include "media/kinolet/library/play_list_file.h"
#include "media/kinolet/services/file_util.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

// Counted per process from 20, so the counter hands out no id below that. SetId and loading can
// still give a list such an id.
const ce::sim::ProcessLocal<int32_t> kNextListId(20);

int32_t TakeListId() { return kNextListId.Get()++; }

// The sort key comes from the path, not from the item's name, so renaming an item with SetName
// does not move it under mode 1.
std::u16string SortTitle(const CMediaItem* item) {
  const std::u16string_view path = item->GetPath();
  const size_t slash = path.rfind(u'\\');
  std::u16string_view name = slash == std::u16string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.rfind(u'.');
  if (dot != std::u16string_view::npos && dot > 0) name = name.substr(0, dot);
  return std::u16string(name);
}

// Compares instead of subtracting, because the difference of two 64-bit sizes or times need not
// fit an int.
template <class T>
int Compare3(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Three-way comparison of two items under a sort mode 1..15.
int CompareItems(const CMediaItem* a, const CMediaItem* b, int32_t mode) {
  // Save stores the mode number with the list, so existing numbers must keep their meaning.
  switch (mode) {
    case 1:
      return CompareNoCase(SortTitle(a), SortTitle(b));
    case 2:
      return Compare3(a->GetFileSize(), b->GetFileSize());
    case 3:
      return Compare3(a->GetFileTime(), b->GetFileTime());
    case 4:
      return Compare3(a->GetMediaType(), b->GetMediaType());
    case 5:
      return Compare3(a->GetFormat(), b->GetFormat());
    case 6:
      return Compare3(a->extraInt[0], b->extraInt[0]);
    case 7:
      return Compare3(a->extraInt[1], b->extraInt[1]);
    case 8:
      return Compare3(a->extraInt[2], b->extraInt[2]);
    case 9: {
      // The difference is cut to a whole number: values less than 1 apart compare equal.
      const double d = a->extraReal - b->extraReal;
      if (!(d >= 1.0 || d <= -1.0)) return 0;
      return d > 0 ? 1 : -1;
    }
    // The key is a product: 320 and 240 give 76800, too large for 16 bits, hence the 32-bit
    // arithmetic.
    case 10:
      return Compare3(static_cast<int32_t>(a->extraShort[0]) * a->extraShort[1],
                      static_cast<int32_t>(b->extraShort[0]) * b->extraShort[1]);
    case 11:
      return Compare3(a->extraShort[3], b->extraShort[3]);
    case 12:
      return CompareNoCase(a->GetTagText1(), b->GetTagText1());
    case 13:
      return CompareNoCase(a->GetTagText3(), b->GetTagText3());
    case 14:
      return CompareNoCase(a->GetTagText2(), b->GetTagText2());
    case 15:
      return CompareNoCase(a->GetTagText4(), b->GetTagText4());
    default:
      return 0;
  }
}

}  // namespace

int32_t CMediaList::PeekNextId() { return kNextListId.Get(); }

CMediaList::CMediaList(const std::u16string& name, CMediaList* parent)
    : name_(name), parent_(parent), id_(TakeListId()) {
  if (parent_ != nullptr) AddListener(parent_->Listener());
}

// Items and children are deleted while listener_ still exists, because their destructors detach
// from it. The parent's listener is detached last so that it still receives the two messages sent
// here.
CMediaList::~CMediaList() {
  while (!items_.IsEmpty()) delete static_cast<CMediaItem*>(items_.RemoveHead());
  // Cleared before the message, or a listener calling GetItem could get a deleted item.
  sortIndex_.clear();
  Notify(kNotifyAllItemsRemoved, this, 0);
  while (!children_.IsEmpty()) delete static_cast<CMediaList*>(children_.RemoveHead());
  Notify(kNotifyAllChildrenRemoved, this, 0);
  if (parent_ != nullptr) RemoveListener(parent_->Listener());
}

int32_t CMediaList::OnNotify(int32_t code, CNotifier* sender, intptr_t value) {
  // The qualified call runs the base class's own handling and not an override.
  if (code == kNotifyDestroyed) return listener_.CListener::OnNotify(code, sender, value);
  const bool passOn = code == kNotifyItemChanged || (code >= kNotifyListName && code <= kNotifySorted) ||
                      (code >= kNotifyChildInserted && code <= kNotifyAllChildrenRemoved) ||
                      code == kNotifyPassOn1400 || code == kNotifyPassOn1401;
  if (!passOn) return 0;
  // Sender and value go up unchanged, so a listener several levels higher still learns which item
  // or list changed.
  Notify(code, sender, value);
  return 1;
}

// Mode 0 returns before the message and leaves the index in place; GetItem ignores it then. The
// direction is not part of the sorted index: GetItem reads it from the back for descending order.
bool CMediaList::Sort(int32_t mode, bool ascending) {
  sortMode_ = mode;
  ascending_ = ascending ? 1 : 0;
  if (mode == 0) return true;
  // An insertion leaves the index shorter than the list, and this refills it. With equal sizes the
  // present entries are just sorted again.
  if (static_cast<int32_t>(sortIndex_.size()) != items_.GetCount()) {
    sortIndex_.clear();
    for (CSimpleList::POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
      sortIndex_.push_back(static_cast<CMediaItem*>(CSimpleList::GetNext(pos)));
    }
  }
  if (mode >= 1 && mode <= 15) {
    // std::sort is not stable, so items that compare equal may change places.
    std::sort(sortIndex_.begin(), sortIndex_.end(),
              [mode](const CMediaItem* a, const CMediaItem* b) { return CompareItems(a, b, mode) < 0; });
  }
  Notify(kNotifySorted, this, 0);
  return true;
}

void CMediaList::SetName(const std::u16string& name) {
  if (name == name_) return;
  name_ = name;
  Notify(kNotifyListName, this, 1);
}

void CMediaList::SetId(int32_t id) {
  if (id == id_) return;
  id_ = id;
  Notify(kNotifyListName, this, 1);
}

// On success the list owns the item and will delete it; on false it stays with the caller. The
// position counts in linked order, whatever the sort mode.
bool CMediaList::InsertItem(CMediaItem* item, int32_t position) {
  if (item == nullptr) return false;
  items_.InsertBefore(items_.FindIndex(position), item);
  Notify(kNotifyItemInserted, this, reinterpret_cast<intptr_t>(item));
  return true;
}

bool CMediaList::AddFile(const char16_t* path) {
  if (path == nullptr || !CFileUtil::FileExists(path)) return false;
  auto* item = new CMediaItem(this);
  // The item already reports to this list, so listeners can get change messages for it before
  // kNotifyItemInserted.
  item->SetPath(path);
  item->SetMediaType(GetMediaTypeFromExtension(path));
  item->SetFormat(GetFormatFromExtension(path));
  const int64_t time = CFileUtil::GetFileTime(path);
  const int64_t size = CFileUtil::GetFileSize(path);
  item->SetFileTime(static_cast<uint64_t>(time));
  item->SetFileSize(static_cast<uint64_t>(size));
  if (!InsertItem(item, -1)) {
    delete item;
    return false;
  }
  return true;
}

// The position is one of the current view, as GetItem maps it; a position out of range yields null
// and so false.
bool CMediaList::RemoveItemAt(int32_t position) { return RemoveItem(GetItem(position)); }

bool CMediaList::RemoveItem(CMediaItem* item) {
  if (item == nullptr) return false;
  CSimpleList::POSITION pos = items_.Find(item);
  if (pos == nullptr) return false;
  items_.RemoveAt(pos);
  // Sent after unlinking but before the delete: the list count is already the new one and
  // listeners can still read the item, but must not keep the pointer.
  Notify(kNotifyItemRemoved, this, reinterpret_cast<intptr_t>(item));
  delete item;
  const auto it = std::find(sortIndex_.begin(), sortIndex_.end(), item);
  if (it != sortIndex_.end()) sortIndex_.erase(it);
  if (sortMode_ > 0 && static_cast<int32_t>(sortIndex_.size()) > items_.GetCount()) {
    sortIndex_.resize(static_cast<size_t>(items_.GetCount()));
  }
  return true;
}

bool CMediaList::RemoveAllItems() {
  while (!items_.IsEmpty()) delete static_cast<CMediaItem*>(items_.RemoveHead());
  sortIndex_.clear();
  // Items added later appear in linked order until Sort is called again.
  sortMode_ = 0;
  Notify(kNotifyAllItemsRemoved, this, 0);
  return true;
}

CMediaItem* CMediaList::GetItem(int32_t position) const {
  if (position < 0) return nullptr;
  const int32_t indexed = static_cast<int32_t>(sortIndex_.size());
  // With 5 indexed items in descending order, position 0 reads entry 4 and position 4 reads entry
  // 0. Positions past the index fall through to the linked list, which also serves a list whose
  // mode is set but whose index is empty, as after loading.
  if (sortMode_ > 0 && !sortIndex_.empty() && position < indexed) {
    return ascending_ ? sortIndex_[static_cast<size_t>(position)]
                      : sortIndex_[static_cast<size_t>(indexed - 1 - position)];
  }
  return static_cast<CMediaItem*>(items_.GetAt(position));
}

// The inverse of GetItem: the result is a view position and differs from items_.IndexOf while a
// sort is active.
int32_t CMediaList::IndexOf(const CMediaItem* item) const {
  if (item == nullptr) return -1;
  const int32_t n = GetItemCount();
  for (int32_t i = 0; i < n; ++i) {
    if (GetItem(i) == item) return i;
  }
  return -1;
}

bool CMediaList::MoveItemUp(CMediaItem* item) {
  const int32_t i = items_.IndexOf(item);
  if (item == nullptr || i < 0) return false;
  if (i == 0) return true;
  DisableNotify();
  items_.RemoveAt(items_.FindIndex(i));
  // Moving C up in A B C leaves A B after the removal, and index 1 is B, so the result is A C B.
  items_.InsertBefore(items_.FindIndex(i - 1), item);
  EnableNotify();
  Notify(kNotifyItemMovedUp, this, reinterpret_cast<intptr_t>(item));
  return true;
}

bool CMediaList::MoveItemDown(CMediaItem* item) {
  const int32_t i = items_.IndexOf(item);
  if (item == nullptr || i < 0) return false;
  if (i == items_.GetCount() - 1) return true;
  DisableNotify();
  items_.RemoveAt(items_.FindIndex(i));
  // Moving B down in A B C D leaves A C D, and index 2 is D, giving A C B D. Index i would put the
  // item back where it was.
  items_.InsertBefore(items_.FindIndex(i + 1), item);
  EnableNotify();
  Notify(kNotifyItemMovedDown, this, reinterpret_cast<intptr_t>(item));
  return true;
}

bool CMediaList::InsertChild(CMediaList* child, int32_t position) {
  if (child == nullptr) return false;
  children_.InsertBefore(children_.FindIndex(position), child);
  Notify(kNotifyChildInserted, this, reinterpret_cast<intptr_t>(child));
  return true;
}

bool CMediaList::RemoveChildAt(int32_t position) { return RemoveChild(GetChild(position)); }

// The list owns its children, so a removed child is destroyed with its whole subtree. Its
// destructor still reports to this list, so messages from the child can follow
// kNotifyChildRemoved.
bool CMediaList::RemoveChild(CMediaList* child) {
  if (child == nullptr) return false;
  CSimpleList::POSITION pos = children_.Find(child);
  if (pos == nullptr) return false;
  children_.RemoveAt(pos);
  Notify(kNotifyChildRemoved, this, reinterpret_cast<intptr_t>(child));
  delete child;
  return true;
}

bool CMediaList::RemoveAllChildren() {
  while (!children_.IsEmpty()) delete static_cast<CMediaList*>(children_.RemoveHead());
  Notify(kNotifyAllChildrenRemoved, this, 0);
  return true;
}

CMediaList* CMediaList::GetChild(int32_t position) const { return static_cast<CMediaList*>(children_.GetAt(position)); }

int32_t CMediaList::IndexOfChild(const CMediaList* child) const { return children_.IndexOf(child); }

// Searches depth first, this list before its children, so the first match wins if a loaded id
// occurs twice. Null means that the id is not in this subtree.
CMediaList* CMediaList::FindById(int32_t id) {
  if (id == GetId()) return this;
  for (CSimpleList::POSITION pos = children_.GetHeadPosition(); pos != nullptr;) {
    auto* child = static_cast<CMediaList*>(CSimpleList::GetNext(pos));
    if (CMediaList* found = child->FindById(id)) return found;
  }
  return nullptr;
}

// Adds to what the target already holds and leaves the target's id alone. Child lists are copied
// as plain CMediaList objects, whatever class the source child has.
bool CMediaList::CopyTo(CMediaList* target) const {
  if (target == nullptr || target == this) return false;
  target->name_ = name_;
  target->sortMode_ = sortMode_;
  target->ascending_ = ascending_;
  target->grouped_ = grouped_;
  const int32_t n = GetItemCount();
  for (int32_t i = 0; i < n; ++i) {
    // Reads in view order, so a sorted source is walked in its sorted order.
    const CMediaItem* source = GetItem(i);
    if (source == nullptr) continue;
    auto* copy = new CMediaItem(target);
    source->CopyTo(copy);
    target->InsertItem(copy, -1);
  }
  for (CSimpleList::POSITION pos = children_.GetHeadPosition(); pos != nullptr;) {
    const auto* child = static_cast<const CMediaList*>(CSimpleList::GetNext(pos));
    auto* copy = new CMediaList(u"", target);
    child->CopyTo(copy);
    target->InsertChild(copy, -1);
  }
  return true;
}

// LoadChildren gets its child objects here and owns them until they are linked in.
CMediaList* CMediaList::NewLoadedChild() { return new CMediaList(u"", this); }

// Files below version 1 hold just the grouped byte. The field order must match Save, and the
// stored id replaces the one taken at construction.
bool CMediaList::LoadHeader(CPlayListFile* file) {
  if (file->GetVersion() >= 1) {
    if (!file->ReadString(name_) || !file->ReadInt32(id_) || !file->ReadInt32(sortMode_) ||
        !file->ReadByte(ascending_)) {
      return false;
    }
  }
  return file->ReadByte(grouped_);
}

bool CMediaList::LoadItems(CPlayListFile* file, bool dropMissing) {
  int32_t n = 0;
  if (!file->ReadInt32(n)) return false;
  for (int32_t i = 0; i < n; ++i) {
    // A damaged file is read up to its damage: no item record is left there.
    if (file->Remaining() < CPlayListFile::MinItemBytes(file->GetVersion())) return false;
    auto* item = new CMediaItem(this);
    if (!item->Read(file)) {
      delete item;
      return false;
    }
    // The record is read in full even when it is dropped, since the next one starts right behind
    // it. AddTail keeps file order, which Save wrote in view order, so a loaded list shows its
    // saved order before Sort has run.
    if (!dropMissing || CFileUtil::FileExists(item->GetPath().c_str()))
      items_.AddTail(item);
    else
      delete item;
  }
  return true;
}

bool CMediaList::LoadChildren(CPlayListFile* file, bool dropMissing) {
  int32_t m = 0;
  if (!file->ReadInt32(m)) return false;
  for (int32_t i = 0; i < m; ++i) {
    CMediaList* child = NewLoadedChild();
    const size_t before = file->Remaining();
    // If the count says 3 but the data ends after 2 children, the third reads nothing and is
    // deleted. One that got through its header and failed in its items is kept, and false still
    // stops the levels above.
    if (!child->Load(file, dropMissing)) {
      // A child cut short keeps what was read of it.
      if (file->Remaining() < before && child->GetId() != 5)
        children_.AddTail(child);
      else
        delete child;
      return false;
    }
    // A child with id 5 is dropped only after loading, because its bytes must be consumed to reach
    // its next sibling.
    if (child->GetId() == 5)
      delete child;
    else
      children_.AddTail(child);
  }
  return true;
}

// Appends to the present contents, and what was read before a failure stays. This list sends no
// messages meanwhile, so the caller has to refresh its views.
bool CMediaList::Load(CPlayListFile* file, bool dropMissing) {
  if (file == nullptr) return false;
  const bool wasEnabled = IsNotifyEnabled();
  DisableNotify();
  const bool ok = LoadHeader(file) && LoadItems(file, dropMissing) && LoadChildren(file, dropMissing);
  // A caller that had already switched notifications off keeps them off.
  if (wasEnabled) EnableNotify();
  return ok;
}

// With onlyPresent set, this also changes the list: items marked invalid are not written and are
// then deleted. Children are saved with the same setting.
bool CMediaList::Save(CPlayListFile* file, bool onlyPresent) {
  if (file == nullptr) return false;
  if (file->GetVersion() >= 1) {
    if (!file->WriteString(name_) || !file->WriteInt32(id_) || !file->WriteInt32(sortMode_) ||
        !file->WriteByte(ascending_)) {
      return false;
    }
  }
  if (!file->WriteByte(grouped_)) return false;
  if (onlyPresent) {
    const int32_t n = GetItemCount();
    int32_t present = 0;
    for (int32_t i = 0; i < n; ++i) {
      const CMediaItem* item = GetItem(i);
      if (item != nullptr && item->IsValid()) ++present;
    }
    // The count written is the number of records that follow.
    if (!file->WriteInt32(present)) return false;
    for (int32_t i = 0; i < n; ++i) {
      const CMediaItem* item = GetItem(i);
      if (item != nullptr && item->IsValid()) item->Write(file);
    }
    // Collected first, because RemoveItem unlinks nodes and would break a walk in progress.
    std::vector<CMediaItem*> missing;
    for (CSimpleList::POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
      auto* item = static_cast<CMediaItem*>(CSimpleList::GetNext(pos));
      if (!item->IsValid()) missing.push_back(item);
    }
    for (CMediaItem* item : missing) RemoveItem(item);
  } else {
    const int32_t n = items_.GetCount();
    if (!file->WriteInt32(n)) return false;
    // Every item in the base view order, also those a derived view hides. The list is walked
    // once (an indexed walk of a linked list is quadratic on long lists).
    std::vector<const CMediaItem*> inOrder;
    inOrder.reserve(static_cast<size_t>(n));
    for (CSimpleList::POSITION pos = items_.GetHeadPosition(); pos != nullptr;) {
      inOrder.push_back(static_cast<const CMediaItem*>(CSimpleList::GetNext(pos)));
    }
    const bool sorted = sortMode_ > 0 && !sortIndex_.empty();
    const int32_t indexed = static_cast<int32_t>(sortIndex_.size());
    for (int32_t i = 0; i < n; ++i) {
      // The qualified call bypasses an override in a derived class, so the records match the count
      // n taken from the full list.
      const CMediaItem* item = sorted && i < indexed                     ? CMediaList::GetItem(i)
                               : static_cast<size_t>(i) < inOrder.size() ? inOrder[static_cast<size_t>(i)]
                                                                         : nullptr;
      if (item != nullptr) item->Write(file);
    }
  }
  // Follows the items because LoadChildren reads the count there. A child that fails ends the save
  // and leaves the file incomplete.
  if (!file->WriteInt32(children_.GetCount())) return false;
  for (CSimpleList::POSITION pos = children_.GetHeadPosition(); pos != nullptr;) {
    auto* child = static_cast<CMediaList*>(CSimpleList::GetNext(pos));
    if (!child->Save(file, onlyPresent)) return false;
  }
  return true;
}

}  // namespace kinolet
