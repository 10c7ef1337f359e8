// CUserPlayList: a list the user fills, stored in "ksiPlayFolder.lst". Items whose file is
// missing stay in the list and the file but are hidden from the view.
#pragma once

#include "media/kinolet/library/media_folder.h"

namespace kinolet {

class CUserPlayList : public CMediaFolder {
 public:
  explicit CUserPlayList(const std::u16string& name = u"", CMediaList* parent = nullptr);

  int32_t GetItemCount() const override;
  CMediaItem* GetItem(int32_t position) const override;
  int32_t IndexOf(const CMediaItem* item) const override;
  bool Load(CPlayListFile* file, bool dropMissing) override;
  bool Save(CPlayListFile* file, bool onlyPresent) override;
  // A null folder is the application directory. False, with the list unchanged, when the file
  // is missing, carries another magic or is damaged.
  virtual bool LoadFromFolder(const char16_t* folder);
  virtual bool SaveToFolder(const char16_t* folder);
  virtual bool SaveValidToFolder(const char16_t* folder);

 protected:
  CMediaList* NewLoadedChild() override;
  bool LoadItems(CPlayListFile* file, bool dropMissing) override;
};

}  // namespace kinolet
