// CMediaList: a node of the media tree holding items and child lists, with a sortable view
// of its items. Passes the changes of its items and children on to its own listeners.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/kinolet/library/media_item.h"
#include "media/kinolet/services/notifier.h"
#include "media/kinolet/services/simple_list.h"

namespace kinolet {

class CPlayListFile;

class CMediaList : public CNotifier {
 public:
  explicit CMediaList(const std::u16string& name = u"", CMediaList* parent = nullptr);
  ~CMediaList() override;

  virtual bool Sort(int32_t mode, bool ascending);
  virtual void SetName(const std::u16string& name);
  virtual const std::u16string& GetName() const { return name_; }
  virtual void SetId(int32_t id);
  virtual int32_t GetId() const { return id_; }
  virtual int32_t GetItemCount() const { return items_.GetCount(); }
  // Before the item at that list position; appends when out of range.
  virtual bool InsertItem(CMediaItem* item, int32_t position);
  virtual bool AddFile(const char16_t* path);
  virtual bool RemoveItemAt(int32_t position);
  // A foreign or null item fails and nothing is deleted.
  virtual bool RemoveItem(CMediaItem* item);
  virtual bool RemoveAllItems();
  virtual CMediaItem* GetItem(int32_t position) const;
  virtual int32_t IndexOf(const CMediaItem* item) const;
  virtual bool MoveItemUp(CMediaItem* item);
  virtual bool MoveItemDown(CMediaItem* item);
  virtual bool IsGrouped() const { return grouped_ != 0; }
  virtual void SetGrouped(bool on) { grouped_ = on ? 1 : 0; }
  virtual int32_t GetChildCount() const { return children_.GetCount(); }
  virtual bool InsertChild(CMediaList* child, int32_t position);
  virtual bool RemoveChildAt(int32_t position);
  virtual bool RemoveChild(CMediaList* child);
  virtual bool RemoveAllChildren();
  virtual CMediaList* GetChild(int32_t position) const;
  virtual int32_t IndexOfChild(const CMediaList* child) const;
  virtual CMediaList* GetParent() const { return parent_; }
  virtual CMediaList* FindById(int32_t id);
  virtual bool CopyTo(CMediaList* target) const;
  virtual void SetUserValue(int32_t value) { userValue_ = value; }
  virtual int32_t GetUserValue() const { return userValue_; }
  virtual bool Load(CPlayListFile* file, bool dropMissing);
  virtual bool Save(CPlayListFile* file, bool onlyPresent);

  int32_t GetSortMode() const { return sortMode_; }
  bool IsAscending() const { return ascending_ != 0; }
  CListener* Listener() { return &listener_; }
  // Items in list order (not the view), for tools and tests.
  CMediaItem* GetListItem(int32_t position) const { return static_cast<CMediaItem*>(items_.GetAt(position)); }
  int32_t GetListItemCount() const { return items_.GetCount(); }

  // The next id a new list takes (process-wide, from 20).
  static int32_t PeekNextId();

 protected:
  virtual int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value);
  // Makes a child for Load: a plain list here.
  virtual CMediaList* NewLoadedChild();
  // Appends items read from a file; the base drops missing files when asked.
  virtual bool LoadItems(CPlayListFile* file, bool dropMissing);
  bool LoadHeader(CPlayListFile* file);
  bool LoadChildren(CPlayListFile* file, bool dropMissing);

  CSimpleList children_;
  CSimpleList items_;

 private:
  class ListListener : public CListener {
   public:
    explicit ListListener(CMediaList& owner) : owner_(owner) {}
    int32_t OnNotify(int32_t code, CNotifier* sender, intptr_t value) override {
      return owner_.OnNotify(code, sender, value);
    }

   private:
    CMediaList& owner_;
  };
  friend class ListListener;
  friend class CMediaFolder;

  std::u16string name_;
  CMediaList* parent_;
  std::vector<CMediaItem*> sortIndex_;
  int32_t sortMode_ = 0;
  uint8_t ascending_ = 1;
  int32_t userValue_ = 0;
  int32_t id_;
  uint8_t grouped_ = 0;
  ListListener listener_{*this};
};

}  // namespace kinolet
