/*
 * Keeps items whose file is missing in the base list but counts only valid ones for callers, so
 * positions used here can differ from the base list's. LoadFromFolder reads the tree through Load;
 * when that fails and the folder still holds a file, it remembers the folder and an in-memory
 * image of the lists. Both folder saves go through SaveIn, which uses that image to decide whether
 * the damaged file can stay and backs it up before writing over it.
 */
#include "media/kinolet/library/user_play_list.h"

#include "media/kinolet/library/play_list_file.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/file_util.h"

namespace kinolet {

CUserPlayList::CUserPlayList(const std::u16string& name, CMediaList* parent) : CMediaFolder(name, parent) {}

int32_t CUserPlayList::GetItemCount() const {
  int32_t n = 0;
  const int32_t all = CMediaList::GetItemCount();
  for (int32_t i = 0; i < all; ++i) {
    const CMediaItem* item = CMediaList::GetItem(i);
    if (item != nullptr && item->IsValid()) ++n;
  }
  return n;
}

CMediaItem* CUserPlayList::GetItem(int32_t position) const {
  if (position < 0) return nullptr;
  const int32_t all = CMediaList::GetItemCount();
  for (int32_t i = 0; i < all; ++i) {
    CMediaItem* item = CMediaList::GetItem(i);
    // The position counts down only on valid items, because && stops before the decrement on
    // others. With items valid, hidden, valid, position 1 gives the third; a position at or past
    // the valid count gives null.
    if (item != nullptr && item->IsValid() && position-- == 0) return item;
  }
  return nullptr;
}

// Inverse of GetItem: hidden items don't advance the position, and asking for a hidden one gives
// -1 although the base list holds it.
int32_t CUserPlayList::IndexOf(const CMediaItem* item) const {
  if (item == nullptr) return -1;
  int32_t position = 0;
  const int32_t all = CMediaList::GetItemCount();
  for (int32_t i = 0; i < all; ++i) {
    const CMediaItem* candidate = CMediaList::GetItem(i);
    if (candidate == nullptr || !candidate->IsValid()) continue;
    if (candidate == item) return position;
    ++position;
  }
  return -1;
}

CMediaList* CUserPlayList::NewLoadedChild() { return new CUserPlayList(u"", this); }

bool CUserPlayList::LoadItems(CPlayListFile* file, bool /*dropMissing*/) {
  int32_t n = 0;
  if (!file->ReadInt32(n)) return false;
  // A count of zero or below reads no records and still succeeds.
  for (int32_t i = 0; i < n; ++i) {
    // A damaged file is read up to its damage: no item record is left there.
    if (file->Remaining() < CPlayListFile::MinItemBytes(file->GetVersion())) return false;
    auto* item = new CMediaItem(this);
    // Until AddTail the item belongs to this function, so a failed read deletes it; items added
    // earlier stay in the list.
    if (!item->Read(file)) {
      delete item;
      return false;
    }
    if (!CFileUtil::FileExists(item->GetPath().c_str())) item->SetValid(false);
    items_.AddTail(item);
  }
  return true;
}

bool CUserPlayList::Load(CPlayListFile* file, bool dropMissing) {
  if (file == nullptr) return false;
  const bool wasEnabled = IsNotifyEnabled();
  DisableNotify();
  // The parts are read in file order, and && stops at the first failure because a later part could
  // not find its start.
  const bool ok = LoadHeader(file) && LoadItems(file, dropMissing) && LoadChildren(file, dropMissing);
  if (wasEnabled) EnableNotify();
  RebuildChildIndex();
  return ok;
}

bool CUserPlayList::Save(CPlayListFile* file, bool onlyPresent) { return CMediaList::Save(file, onlyPresent); }

bool CUserPlayList::LoadFromFolder(const char16_t* folder) {
  const std::u16string dir = folder != nullptr ? std::u16string(folder) : CAppPath::GetAppDir();
  CPlayListFile file;
  // A damaged file is read up to its damage.
  const bool ok = file.Open(dir.c_str(), true) && Load(&file, false) && file.IsWhole();
  file.Close();
  // A missing file leaves nothing to protect, so only a failed read of an existing one sets the
  // flag.
  keepFile_ = !ok && CPlayListFile::Exists(dir.c_str());
  if (keepFile_) {
    keptFolder_ = dir;
    keptImage_ = Image();
  }
  return ok;
}

std::vector<uint8_t> CUserPlayList::Image() {
  CPlayListFile memory;
  memory.OpenMemory();
  Save(&memory, false);
  return memory.TakeWritten();
}

bool CUserPlayList::SaveIn(const char16_t* folder, bool onlyPresent) {
  const std::u16string dir = folder != nullptr ? std::u16string(folder) : CAppPath::GetAppDir();
  if (keepFile_ && dir == keptFolder_) {
    // Nothing changed: the file keeps what could not be read. Save (only present) always writes:
    // it drops the clips whose file is missing.
    if (!onlyPresent && Image() == keptImage_) return true;
    // Without a copy the save is abandoned, leaving the damaged file in place.
    if (!CPlayListFile::BackUp(dir.c_str())) return false;
  }
  CPlayListFile file;
  if (!file.Open(dir.c_str(), false)) return false;
  const bool ok = Save(&file, onlyPresent);
  // Must come before Close, which would otherwise put the incomplete file in place of the old one.
  if (!ok) file.Discard();
  const bool saved = file.Close() && ok;
  if (saved && dir == keptFolder_) keepFile_ = false;
  return saved;
}

bool CUserPlayList::SaveToFolder(const char16_t* folder) { return SaveIn(folder, false); }

bool CUserPlayList::SaveValidToFolder(const char16_t* folder) { return SaveIn(folder, true); }

}  // namespace kinolet
