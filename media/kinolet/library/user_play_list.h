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
  // is missing or carries another magic; false after reading a damaged file up to its damage.
  virtual bool LoadFromFolder(const char16_t* folder);
  // A file that could not be read whole stays as it is until the lists differ from what was
  // read of it (SaveValidToFolder always writes); the first save over it keeps it as
  // kBackupName.
  virtual bool SaveToFolder(const char16_t* folder);
  virtual bool SaveValidToFolder(const char16_t* folder);

 protected:
  CMediaList* NewLoadedChild() override;
  bool LoadItems(CPlayListFile* file, bool dropMissing) override;

 private:
  bool SaveIn(const char16_t* folder, bool onlyPresent);
  // The lists as a save would write them.
  std::vector<uint8_t> Image();

  // Set while the file of keptFolder_ is one that could not be read whole: the lists as
  // they were after reading it.
  std::u16string keptFolder_;
  std::vector<uint8_t> keptImage_;
  bool keepFile_ = false;
};

}  // namespace kinolet
