// CMusicDatabase: the music items of both storages, their database files, sort orders, the
// play list and the random play order.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "mfc/database_file.h"
#include "media/pictarn/lists/object_list.h"
#include "media/songstore/library/file_info.h"
#include "media/songstore/library/music_services.h"
#include "mfc/cstring.h"
#include "mfc/cstringarray.h"

namespace songstore {

enum _ORDER_TYPE : int32_t { ORDER_TITLE = 0, ORDER_ALBUM = 1, ORDER_AUTHOR = 2, ORDER_PLAYLIST = 3 };

inline constexpr int32_t kMaxItems = 500;
inline constexpr int kMaxFieldUnits = 256;
inline constexpr int64_t kCheckTolerance = 40000;
inline constexpr char16_t kFlashDatabase[] = u"\\MyFlashDisk\\_Music.db";
inline constexpr char16_t kCardDatabase[] = u"\\SDMMC\\_Music.db";
inline constexpr char16_t kCheckFileName[] = u"_MusicCheck.dc";

// The word of a shell language in database file names; index 0's word outside 0..29.
const char16_t* LanguageWord(uint32_t language);
// "\MyFlashDisk\_Music.db" -> "\MyFlashDisk\_MusicENGLISH.db".
mfc::CString LanguagePath(const mfc::CString& plainPath, uint32_t language);
// The shell language index: HKCU "ControlPanel\Language" "ShellLang", 0 when missing.
uint32_t ReadShellLanguage();

struct FolderRecord {
  int32_t position = 0;
};

class CMusicDatabase {
 public:
  CMusicDatabase();
  virtual ~CMusicDatabase();
  CMusicDatabase(const CMusicDatabase&) = delete;
  CMusicDatabase& operator=(const CMusicDatabase&) = delete;

  // Replaceable services (tests); null restores the default.
  void SetFreeSpaceSource(FreeSpaceSource* source) { m_pFreeSpace = source ? source : &m_defaultFreeSpace; }
  void SetRandomSource(RandomSource* source) { m_pRandom = source ? source : &m_defaultRandom; }

  // Database files
  bool PrepareDatabase();
  bool ParserDatabase() { return PrepareDatabase(); }
  static uint32_t ParserMusicThread(void* database);
  bool LoadDBFromFolderByLanguage(const mfc::CString& plainPath, int32_t storage);
  bool LoadDBFromFolder(const mfc::CString& path, int32_t storage) { return LoadFolder(path, storage, true); }
  bool ReadDatabase(const mfc::CString& path, int32_t storage);
  bool SaveDatabase(const mfc::CString& path, int32_t storage);
  bool ReSearchFolder(const mfc::CString& path, int32_t storage);
  bool WriteCheckData(const mfc::CString& checkPath);
  bool ReadCheckData(const mfc::CString& checkPath);
  void GetDirItems(const mfc::CString& folder);
  bool AddMusicItem(const char16_t* path, int32_t storage);
  bool AddMusicItem(const CFileInfo* record);
  bool DeleteMusicItem(int32_t index, bool resort);
  void DeleteAllMusicInfo();

  // Orders and views
  void SetOrderType(_ORDER_TYPE order);
  _ORDER_TYPE GetOrderType() const { return m_OrderType; }
  void SortItemArray();
  void SortItemArrayWithCase();
  static int CompareByTitle(const void* a, const void* b);
  static int CompareByTitleNoCase(const void* a, const void* b);
  static int CompareByAlbum(const void* a, const void* b);
  static int CompareByAlbumNoCase(const void* a, const void* b);
  static int CompareByAuthor(const void* a, const void* b);
  static int CompareByAuthorNoCase(const void* a, const void* b);
  bool SortMusicFolder();
  bool SortMusicSubFolder(int32_t folder);
  int32_t GetLevelType() const { return m_iLevel; }
  int32_t GetItemCount(int32_t list) const;
  bool GetMusicItem(int32_t position, CFileInfo* destination, int32_t list) const;
  bool SortPlayList(_ORDER_TYPE order, int32_t unused);
  bool SortRandomList(int32_t current, bool keepFirst);
  int32_t GetItemFromRandomList(int32_t position) const;
  void DeleteFolderIndex();
  void DeleteSubFolderIndex();
  void DeletePlayIndex();
  void DeleteRandomIndex();

  // Read access for the library's own callers and tests.
  const CFileInfo* Item(int32_t index) const { return index >= 0 && index < m_ItemCount ? m_pItems[index] : nullptr; }
  const mfc::CStringArray& ExcludedFolders() const { return m_ExceptDirs; }
  // How many folder scans ran since construction.
  int32_t ScanCount() const { return m_iScanCount; }
  // How the last load of a storage (0, 1) went: the database path, and whether it was scanned.
  struct LoadReport {
    mfc::CString path;
    bool scanned = false;
  };
  const LoadReport& LastLoad(int32_t storage) const { return m_LoadReports[storage == 1 ? 1 : 0]; }
  // Songs found on the storages at the last preparation that the full library could not hold.
  int32_t LeftOutCount() const { return m_LeftOut; }

  int32_t m_ItemCount = 0;
  int32_t m_FolderCount = 0;
  int32_t m_SubFolderCount = 0;
  int32_t m_PlayListCount = 0;
  int32_t m_iRandomCount = 0;
  int32_t m_iLevel = 0;
  int32_t m_UniqueIdNums = 0;

 private:
  bool LoadFolder(const mfc::CString& path, int32_t storage, bool mayTrust);
  // With the library full: the songs of a storage's folder tree beyond those it holds are
  // counted as left out. `listed` is true when m_ScanList already holds the folder's files.
  void CountLeftOut(const mfc::CString& folder, int32_t storage, bool listed);
  void WriteItem(mfc::CDatabaseFile& file, const CFileInfo& item);
  void IncreaseItemCount(CFileInfo& item);
  void CollectExceptDir();
  bool QueryFreeBytes(const mfc::CString& checkPath, int32_t& value);
  bool WriteCheckFile(const mfc::CString& checkPath);
  _ORDER_TYPE KeyOrder() const;

  mfc::CStringArray m_ExceptDirs;
  media::CObjectList m_ScanList{4};
  std::array<CFileInfo*, kMaxItems> m_pItems{};
  std::array<CFileInfo*, kMaxItems> m_pPlayList{};
  std::array<FolderRecord*, kMaxItems> m_pFolders{};
  std::array<FolderRecord*, kMaxItems> m_pSubFolders{};
  std::array<int32_t, kMaxItems> m_RandomList{};
  mfc::CDatabaseFile m_DatabaseFile;
  mfc::CDatabaseFile m_CheckFile;
  _ORDER_TYPE m_OrderType = ORDER_TITLE;

  VolumeFreeSpace m_defaultFreeSpace;
  DefaultRandom m_defaultRandom;
  FreeSpaceSource* m_pFreeSpace = &m_defaultFreeSpace;
  RandomSource* m_pRandom = &m_defaultRandom;
  uint32_t m_uCodePage = 1252;
  int32_t m_iScanCount = 0;
  int32_t m_LeftOut = 0;
  std::array<LoadReport, 2> m_LoadReports{};
};

}  // namespace songstore
