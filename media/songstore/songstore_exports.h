// The exports of "Songstore.dll": plain functions over the process's one music database, and
// the class itself: "g_MusicDatabase" gives the process's object and "CMusicDatabase::Name" each
// member as a plain entry that takes the object first (static members without it).
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "media/songstore/library/file_info.h"
#include "media/songstore/library/music_database.h"

using songstore::_ORDER_TYPE;
using songstore::CFileInfo;

ce::BOOL LumAddMusicItem(const char16_t* path, int32_t storage);
ce::BOOL LumDeleteMusicItem(int32_t index, ce::BOOL resort);
ce::BOOL LumGetMusicItem(int32_t index, CFileInfo* info, int32_t list);
ce::BOOL LumSetOrderType(_ORDER_TYPE order);
_ORDER_TYPE LumGetOrderType();
// The path is a zero-terminated UTF-16 text.
ce::BOOL LumSaveDatabase(const char16_t* path, int32_t storage);
ce::BOOL LumReadDatabase(const char16_t* path, int32_t storage);
int32_t LumGetItemCount(int32_t list);
ce::BOOL LumSortMusicSubFolder(int32_t folder);
int32_t LumGetLevelType();
ce::BOOL LumPrepareDatabase();
ce::BOOL LumSortPlayList(_ORDER_TYPE order, int32_t unused);
ce::BOOL LumSortRandomList(int32_t current, ce::BOOL keepFirst);
int32_t LumGetItemFromRandomList(int32_t position);
ce::BOOL LumDeletePlayIndex();
// Songs found at the last preparation that the full library could not hold.
int32_t LumGetLeftOutCount();

namespace songstore {

// The calling process's g_MusicDatabase, built when the library attaches (or on first use)
// and its lock. Hold a DatabaseLock while using it.
CMusicDatabase& MusicDatabase();
class DatabaseLock {
 public:
  DatabaseLock();
  ~DatabaseLock();
  DatabaseLock(const DatabaseLock&) = delete;
  DatabaseLock& operator=(const DatabaseLock&) = delete;
};

}  // namespace songstore
