#include "media/songstore/songstore_exports.h"

#include <memory>

#include "ce/kernel.h"
#include "ce/sim/process_local.h"
#include "media/songstore/songstore_module.h"

namespace songstore {
namespace {

// What the library keeps per process: the database and the lock around every export
// (the player calls them from its interface thread and two workers).
struct SongstoreProcess {
  SongstoreProcess() { ce::InitializeCriticalSection(&lock); }
  ~SongstoreProcess() { ce::DeleteCriticalSection(&lock); }
  SongstoreProcess(const SongstoreProcess&) = delete;
  SongstoreProcess& operator=(const SongstoreProcess&) = delete;
  ce::CRITICAL_SECTION lock{};
  std::unique_ptr<CMusicDatabase> database;
};

ce::sim::ProcessLocal<SongstoreProcess> g_MusicDatabase;

}  // namespace

CMusicDatabase& MusicDatabase() {
  SongstoreProcess& p = g_MusicDatabase.Get();
  if (!p.database) p.database = std::make_unique<CMusicDatabase>();
  return *p.database;
}

DatabaseLock::DatabaseLock() { ce::EnterCriticalSection(&g_MusicDatabase->lock); }
DatabaseLock::~DatabaseLock() { ce::LeaveCriticalSection(&g_MusicDatabase->lock); }

}  // namespace songstore

using songstore::DatabaseLock;
using songstore::MusicDatabase;

ce::BOOL LumAddMusicItem(const char16_t* path, int32_t storage) {
  DatabaseLock lock;
  return MusicDatabase().AddMusicItem(path, storage) ? ce::TRUE : ce::FALSE;
}
ce::BOOL LumDeleteMusicItem(int32_t index, ce::BOOL resort) {
  DatabaseLock lock;
  return MusicDatabase().DeleteMusicItem(index, resort != 0) ? ce::TRUE : ce::FALSE;
}
ce::BOOL LumGetMusicItem(int32_t index, CFileInfo* info, int32_t list) {
  DatabaseLock lock;
  return MusicDatabase().GetMusicItem(index, info, list) ? ce::TRUE : ce::FALSE;
}
ce::BOOL LumSetOrderType(_ORDER_TYPE order) {
  DatabaseLock lock;
  MusicDatabase().SetOrderType(order);
  return ce::TRUE;
}
_ORDER_TYPE LumGetOrderType() {
  DatabaseLock lock;
  return MusicDatabase().GetOrderType();
}
ce::BOOL LumSaveDatabase(const char16_t* path, int32_t storage) {
  if (path == nullptr) return ce::FALSE;
  DatabaseLock lock;
  return MusicDatabase().SaveDatabase(path, storage) ? ce::TRUE : ce::FALSE;
}
ce::BOOL LumReadDatabase(const char16_t* path, int32_t storage) {
  if (path == nullptr) return ce::FALSE;
  DatabaseLock lock;
  return MusicDatabase().ReadDatabase(path, storage) ? ce::TRUE : ce::FALSE;
}
int32_t LumGetItemCount(int32_t list) {
  DatabaseLock lock;
  return MusicDatabase().GetItemCount(list);
}
ce::BOOL LumSortMusicSubFolder(int32_t folder) {
  DatabaseLock lock;
  return MusicDatabase().SortMusicSubFolder(folder) ? ce::TRUE : ce::FALSE;
}
int32_t LumGetLevelType() {
  DatabaseLock lock;
  return MusicDatabase().GetLevelType();
}
ce::BOOL LumPrepareDatabase() {
  DatabaseLock lock;
  return MusicDatabase().PrepareDatabase() ? ce::TRUE : ce::FALSE;
}
ce::BOOL LumSortPlayList(_ORDER_TYPE order, int32_t unused) {
  DatabaseLock lock;
  return MusicDatabase().SortPlayList(order, unused) ? ce::TRUE : ce::FALSE;
}
ce::BOOL LumSortRandomList(int32_t current, ce::BOOL keepFirst) {
  DatabaseLock lock;
  return MusicDatabase().SortRandomList(current, keepFirst != 0) ? ce::TRUE : ce::FALSE;
}
int32_t LumGetItemFromRandomList(int32_t position) {
  DatabaseLock lock;
  return MusicDatabase().GetItemFromRandomList(position);
}
ce::BOOL LumDeletePlayIndex() {
  DatabaseLock lock;
  MusicDatabase().DeletePlayIndex();
  return ce::TRUE;
}

std::vector<ce::sim::ModuleExport> Songstore_Exports() {
  return {
      CE_EXPORT(LumAddMusicItem),   CE_EXPORT(LumDeleteMusicItem),       CE_EXPORT(LumGetMusicItem),
      CE_EXPORT(LumSetOrderType),   CE_EXPORT(LumGetOrderType),          CE_EXPORT(LumSaveDatabase),
      CE_EXPORT(LumReadDatabase),   CE_EXPORT(LumGetItemCount),          CE_EXPORT(LumSortMusicSubFolder),
      CE_EXPORT(LumGetLevelType),   CE_EXPORT(LumPrepareDatabase),       CE_EXPORT(LumSortPlayList),
      CE_EXPORT(LumSortRandomList), CE_EXPORT(LumGetItemFromRandomList), CE_EXPORT(LumDeletePlayIndex),
  };
}

ce::BOOL Songstore_DllEntry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) {
    DatabaseLock lock;
    MusicDatabase();
  } else if (reason == ce::DLL_PROCESS_DETACH) {
    DatabaseLock lock;
    songstore::g_MusicDatabase->database.reset();
  }
  return ce::TRUE;
}

ce::sim::ModuleSpec Songstore_Module_Spec() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "Songstore.dll";
  spec.entry = &Songstore_DllEntry;
  spec.exports = Songstore_Exports();
  return spec;
}

bool Songstore_Install(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, Songstore_Module_Spec());
}
