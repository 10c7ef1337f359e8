// The database object: construction, preparing, loading each storage, adding and removing items.
#include "media/songstore/library/music_database.h"

#include <algorithm>
#include <array>

#include "app_shell/lumapilib/profile/profile.h"
#include "ce/files.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "media/songstore/scan/item_filler.h"
#include "media/songstore/scan/music_scan.h"
#include "media/songstore/scan/scan_entry.h"
#include "media/songstore/tags/tag_text.h"

namespace songstore {
namespace {

// The position is the ShellLang number and the word becomes part of a database file name, so
// changing a word or the order makes existing files go unfound.
constexpr std::array<const char16_t*, kLanguageCount> kLanguageWords = {
    u"ENGLISH",  u"FRENCH",          u"GERMAN",           u"ITALIAN",
    u"SPANISH",  u"DUTCH",           u"PORTUGAL",         u"DENMARK",
    u"SWEDEN",   u"LANGUAGE_NORWAY", u"LANGUAGE_FINNISH", u"GREEK",
    u"TURKISH",  u"CZECH",           u"POLISH",           u"HUNGARIAN",
    u"RUSSIA",   u"ARABIC",          u"SLOVAK",           u"SLOVENIAN",
    u"CROATIAN", u"ROMANIAN",        u"BULGARIAN",        u"BRAZIL",
    u"JAPAN",    u"TCHINESE",        u"SCHINESE",         u"THAI",
    u"MALAY",    u"INDONESIAN",
};
constexpr ce::DWORD kExceptBufferUnits = 260;
constexpr char16_t kExceptIni[] = u"DOVadeviZarEzudov.ini";

// One trailing backslash is dropped before the attributes are asked for; a lone "\" is kept. A
// plain file of that name does not count.
bool FolderExists(const mfc::CString& folder) {
  mfc::CString path = folder;
  if (path.GetLength() > 1 && path[path.GetLength() - 1] == u'\\') path = path.Left(path.GetLength() - 1);
  const ce::DWORD attributes = ce::GetFileAttributes(path);
  return attributes != ce::INVALID_FILE_ATTRIBUTES && (attributes & ce::FILE_ATTRIBUTE_DIRECTORY);
}

// The seventh character must end the name: "\sdmmc\a.mp3" gives 1, but "\SDMMC2\a.mp3" gives 0.
int32_t StorageOfPath(const mfc::CString& path) {
  const mfc::CString head = path.Left(6);
  const bool card = head.CompareNoCase(u"\\SDMMC") == 0 && (path.GetLength() == 6 || path[6] == u'\\');
  return card ? 1 : 0;
}

}  // namespace

const char16_t* LanguageWord(uint32_t language) {
  return kLanguageWords[language < kLanguageWords.size() ? language : 0];
}

// The word goes in before the last three characters, taken to be ".db": with language 1,
// "\SDMMC\_Music.db" has 16 characters, is cut at 13 and becomes "\SDMMC\_MusicFRENCH.db".
mfc::CString LanguagePath(const mfc::CString& plainPath, uint32_t language) {
  const int cut = plainPath.GetLength() >= 3 ? plainPath.GetLength() - 3 : 0;
  return plainPath.Left(cut) + LanguageWord(language) + plainPath.Mid(cut);
}

uint32_t ReadShellLanguage() {
  ce::HKEY key{};
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Language", 0, 0, &key) != ce::ERROR_SUCCESS) return 0;
  ce::DWORD value = 0;
  ce::DWORD size = sizeof value;
  ce::DWORD type = 0;
  if (ce::RegQueryValueEx(key, u"ShellLang", nullptr, &type, reinterpret_cast<ce::LPBYTE>(&value), &size) !=
          ce::ERROR_SUCCESS ||
      type != ce::REG_DWORD) {
    // A value of another type may already have put bytes into the variable, so it is set back to
    // 0.
    value = 0;
  }
  ce::RegCloseKey(key);
  return value;
}

CMusicDatabase::CMusicDatabase() {
  m_ScanList.ownsElements = 1;  // the walk's entries are freed when the list is emptied
  CollectExceptDir();
}

CMusicDatabase::~CMusicDatabase() {
  DeleteAllMusicInfo();
  DeleteFolderIndex();
  DeleteSubFolderIndex();
  DeletePlayIndex();
  DeleteRandomIndex();
  m_ScanList.RemoveAll();
}

// Builds the INI path from the module's own folder, then splits the Folder value at commas. "A,B"
// becomes the entries "A\" and "B\", which ScanFolder later receives as m_ExceptDirs.
void CMusicDatabase::CollectExceptDir() {
  std::array<ce::WCHAR, ce::MAX_PATH> module{};
  const ce::DWORD n = ce::GetModuleFileName(ce::HMODULE{}, module.data(), static_cast<ce::DWORD>(module.size()));
  mfc::CString path(module.data(), static_cast<int>(n));
  path = path.Left(path.ReverseFind(u'\\') + 1) + kExceptIni;
  std::array<ce::WCHAR, kExceptBufferUnits + 1> buffer{};
  // The INI reader reports a missing file in a message box; no file simply means no folders.
  if (ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES) {
    ProfileGetString(u"NavFolder", u"Folder", nullptr, buffer.data(), kExceptBufferUnits, path);
  }
  mfc::CString piece;
  for (ce::DWORD i = 0; i < kExceptBufferUnits; ++i) {
    const char16_t c = buffer[i];
    if (c != u',' && c != 0) {
      piece += c;
      continue;
    }
    mfc::CString entry;
    entry.Format(u"%s\\", piece.GetString());
    m_ExceptDirs.Add(entry);
    piece.Empty();
    if (c == 0) break;
  }
}

// The loads append to m_pItems, so the old items go first. Flash is loaded before the card and
// both share the kMaxItems slots, so a full flash leaves the card no room. The result tells
// whether any item is held.
bool CMusicDatabase::PrepareDatabase() {
  m_OrderType = ORDER_TITLE;
  m_LeftOut = 0;
  DeleteAllMusicInfo();
  DeleteFolderIndex();
  DeleteSubFolderIndex();
  DeletePlayIndex();
  LoadDBFromFolderByLanguage(kFlashDatabase, 0);
  LoadDBFromFolderByLanguage(kCardDatabase, 1);
  SortItemArray();
  return m_ItemCount > 0;
}

// The argument must be a CMusicDatabase pointer passed as void*, and the object must outlive the
// call.
uint32_t CMusicDatabase::ParserMusicThread(void* database) {
  if (database != nullptr) static_cast<CMusicDatabase*>(database)->ParserDatabase();
  return 0;
}

// The copy comes after the load because a scan inside the load may have just written the language
// file. The result is true whatever the load or the copy did.
bool CMusicDatabase::LoadDBFromFolderByLanguage(const mfc::CString& plainPath, int32_t storage) {
  const mfc::CString languagePath = LanguagePath(plainPath, ReadShellLanguage());
  LoadDBFromFolder(languagePath, storage);
  // The plain name gets a copy, through a temporary file so that it is never half written.
  const mfc::CString temporary = plainPath + u"~";
  if (ce::CopyFile(languagePath, temporary, ce::FALSE)) {
    // A read-only plain file would otherwise stop the replacement. If the move still fails, the
    // old plain file stays and only the temporary one is deleted.
    ce::SetFileAttributes(plainPath, ce::FILE_ATTRIBUTE_NORMAL);
    if (!ce::MoveFileEx(temporary, plainPath, ce::MOVEFILE_REPLACE_EXISTING)) ce::DeleteFile(temporary);
  }
  return true;
}

// Reads the database if it may be trusted, its check data passes and it exists; otherwise scans
// the folder, adds each song and saves a new database. The scan path returns false even when it
// added items.
bool CMusicDatabase::LoadFolder(const mfc::CString& path, int32_t storage, bool mayTrust) {
  const mfc::CString folder = path.Left(path.ReverseFind(u'\\') + 1);
  const mfc::CString checkPath = folder + kCheckFileName;
  LoadReport& report = m_LoadReports[storage == 1 ? 1 : 0];
  if (mayTrust && ReadCheckData(checkPath) && ce::GetFileAttributes(path) != ce::INVALID_FILE_ATTRIBUTES) {
    const int32_t scans = m_iScanCount;
    const bool read = ReadDatabase(path, storage);
    // A scan during the read moves the count; the report is then left as it stands instead of
    // being marked as a plain read.
    if (m_iScanCount == scans) report = {path, false};
    CountLeftOut(folder, storage, false);
    return read;
  }
  report = {path, true};
  GetDirItems(folder);
  for (int32_t i = 0; i < m_ScanList.count(); ++i) {
    const auto* entry = dynamic_cast<const CScanFileEntry*>(m_ScanList.item(i));
    if (entry == nullptr || entry->IsFolder()) continue;
    if (m_ItemCount >= kMaxItems) break;
    AddMusicItem(entry->fullPath(), storage);
  }
  // Must run before the list is emptied, since it counts the entries in m_ScanList.
  CountLeftOut(folder, storage, true);
  // Without the folder, as when the card is absent, there is nowhere to save.
  if (FolderExists(folder)) SaveDatabase(path, storage);
  m_ScanList.RemoveAll();
  return false;
}

// Adds to m_LeftOut the files in the tree minus the items held for that storage. With 300 flash
// items and 260 songs on the card, 200 fit and 60 are added. Below kMaxItems nothing was left out.
void CMusicDatabase::CountLeftOut(const mfc::CString& folder, int32_t storage, bool listed) {
  if (m_ItemCount < kMaxItems) return;
  if (!listed) {
    mfc::CStringArray extensions;
    extensions.Add(u"mp3");
    extensions.Add(u"wma");
    // Calls ScanFolder directly rather than GetDirItems, so this count does not raise
    // m_iScanCount.
    ScanFolder(folder, extensions, m_ScanList, m_ExceptDirs);
  }
  int32_t files = 0;
  for (int32_t i = 0; i < m_ScanList.count(); ++i) {
    const auto* entry = dynamic_cast<const CScanFileEntry*>(m_ScanList.item(i));
    if (entry != nullptr && !entry->IsFolder()) ++files;
  }
  if (!listed) m_ScanList.RemoveAll();
  int32_t kept = 0;
  for (int32_t i = 0; i < m_ItemCount; ++i) kept += m_pItems[static_cast<size_t>(i)]->m_byStorage == storage ? 1 : 0;
  // A database can list more items than the tree now has files, so a negative difference counts as
  // 0.
  m_LeftOut += std::max(files - kept, 0);
}

void CMusicDatabase::GetDirItems(const mfc::CString& folder) {
  ++m_iScanCount;
  mfc::CStringArray extensions;
  extensions.Add(u"mp3");
  extensions.Add(u"wma");
  ScanFolder(folder, extensions, m_ScanList, m_ExceptDirs);
}

// The new item belongs to m_pItems until one of the delete methods frees it. Sorting after each
// add means an index held by a caller may then name another item.
bool CMusicDatabase::AddMusicItem(const char16_t* path, int32_t storage) {
  if (path == nullptr || m_ItemCount >= kMaxItems) return false;
  auto* item = new CFileInfo;
  FillItemFromFile(*item, path, CodePageOfLanguage(ReadShellLanguage()));
  item->m_byStorage = static_cast<uint8_t>(storage);
  m_pItems[static_cast<size_t>(m_ItemCount)] = item;
  IncreaseItemCount(*item);
  SortItemArray();
  return true;
}

// Only the strings come from the record; the id is new and the storage is worked out from the
// path.
bool CMusicDatabase::AddMusicItem(const CFileInfo* record) {
  if (record == nullptr || m_ItemCount >= kMaxItems) return false;
  auto* item = new CFileInfo;
  item->CopyStrings(*record);
  item->m_byStorage = static_cast<uint8_t>(StorageOfPath(item->m_strFilePath));
  m_pItems[static_cast<size_t>(m_ItemCount)] = item;
  IncreaseItemCount(*item);
  SortItemArray();
  return true;
}

// Deleting items does not lower m_UniqueIdNums, so later items do not reuse their ids.
void CMusicDatabase::IncreaseItemCount(CFileInfo& item) {
  item.m_iUniqueId = m_UniqueIdNums++;
  ++m_ItemCount;
}

// The last item fills the gap: deleting index 1 of 4 moves slot 3 to slot 1 and leaves 3 items.
// Without resort the sort order is lost until the next SortItemArray.
bool CMusicDatabase::DeleteMusicItem(int32_t index, bool resort) {
  if (index < 0 || index >= m_ItemCount) return false;
  delete m_pItems[static_cast<size_t>(index)];
  m_pItems[static_cast<size_t>(index)] = m_pItems[static_cast<size_t>(m_ItemCount - 1)];
  m_pItems[static_cast<size_t>(m_ItemCount - 1)] = nullptr;
  --m_ItemCount;
  if (resort) SortItemArray();
  return true;
}

void CMusicDatabase::DeleteAllMusicInfo() {
  for (int32_t i = 0; i < m_ItemCount; ++i) {
    delete m_pItems[static_cast<size_t>(i)];
    m_pItems[static_cast<size_t>(i)] = nullptr;
  }
  m_ItemCount = 0;
}

bool CMusicDatabase::ReSearchFolder(const mfc::CString& path, int32_t storage) {
  DeleteFolderIndex();
  DeleteSubFolderIndex();
  DeletePlayIndex();
  for (int32_t i = 0; i < m_ItemCount;) {
    // The index stays put after a delete, because the item moved into this slot has not been
    // checked yet.
    if (m_pItems[static_cast<size_t>(i)]->m_byStorage == storage)
      DeleteMusicItem(i, false);
    else
      ++i;
  }
  const mfc::CString checkPath = path.Left(path.ReverseFind(u'\\') + 1) + kCheckFileName;
  // Attributes are reset first, since a read-only file cannot be deleted.
  ce::SetFileAttributes(path, ce::FILE_ATTRIBUTE_NORMAL);
  ce::SetFileAttributes(checkPath, ce::FILE_ATTRIBUTE_NORMAL);
  ce::DeleteFile(path);
  ce::DeleteFile(checkPath);
  // Rebuilt under the name it was given; never trusted again in this pass.
  LoadFolder(path, storage, false);
  return true;
}

}  // namespace songstore
