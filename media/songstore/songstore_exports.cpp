/*
 * Publishes the music database as a DLL with two sets of entries: plain Lum functions that work on
 * the process's own database, and class members exported by name that take the object as first
 * argument. Apart from the title, album and author comparers, the exported entries hold one lock
 * per process while they run, so calls from several threads follow one another. The database is
 * made at process attach, or on first use, and is destroyed at detach. The module description at
 * the end ties the entry point and the export table together for installation.
 */
#include "media/songstore/songstore_exports.h"

#include <memory>
#include <string>
#include <utility>

#include "ce/kernel.h"
#include "ce/sim/process_local.h"
#include "media/songstore/songstore_module.h"

namespace songstore {
namespace {

// What the library keeps per process: the database and the lock around every export
// (the player calls them from its interface thread and two workers).
struct SongstoreProcess {
  // The critical section is set up and torn down with the per-process record, so it exists before
  // the database and outlasts the reset at detach.
  SongstoreProcess() { ce::InitializeCriticalSection(&lock); }
  ~SongstoreProcess() { ce::DeleteCriticalSection(&lock); }
  SongstoreProcess(const SongstoreProcess&) = delete;
  SongstoreProcess& operator=(const SongstoreProcess&) = delete;
  ce::CRITICAL_SECTION lock{};
  std::unique_ptr<CMusicDatabase> database;
};

ce::sim::ProcessLocal<SongstoreProcess> g_MusicDatabase;

}  // namespace

// Creates the database on first use. The caller must hold DatabaseLock, or two threads could both
// find it missing and each create one.
CMusicDatabase& MusicDatabase() {
  SongstoreProcess& p = g_MusicDatabase.Get();
  if (!p.database) p.database = std::make_unique<CMusicDatabase>();
  return *p.database;
}

// A critical section may be entered again by the thread that owns it, so an entry reached from
// inside another on the same thread does not block itself.
DatabaseLock::DatabaseLock() { ce::EnterCriticalSection(&g_MusicDatabase->lock); }
DatabaseLock::~DatabaseLock() { ce::LeaveCriticalSection(&g_MusicDatabase->lock); }

}  // namespace songstore

using songstore::CMusicDatabase;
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
// The order change reports no result, so this returns TRUE for any value.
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
  // Null is turned away before the path is converted to a string and before the lock is taken.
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
// Both arguments are passed on, but SortPlayList ignores them; the list follows the order and
// level currently set.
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
int32_t LumGetLeftOutCount() {
  DatabaseLock lock;
  return MusicDatabase().LeftOutCount();
}

namespace {

// The class's members by name: "CMusicDatabase::Name" is a plain entry that takes the object
// first, then the member's own arguments; it holds the library's lock, as the Lum exports do.
template <auto Member>
struct MemberEntry;

// Takes the result and argument types from the member pointer itself, so every exported member
// gets a matching plain function without being written out by hand.
template <typename R, typename... A, R (CMusicDatabase::*Member)(A...)>
struct MemberEntry<Member> {
  static R Call(CMusicDatabase* database, A... args) {
    // A null object yields the result type's zero value, such as false or 0, and nothing for void
    // members.
    if (database == nullptr) return R();
    DatabaseLock lock;
    return (database->*Member)(args...);
  }
};

// A pointer to a const member is a different type and would not match the form above, so getters
// such as GetItemCount need this one.
template <typename R, typename... A, R (CMusicDatabase::*Member)(A...) const>
struct MemberEntry<Member> {
  static R Call(const CMusicDatabase* database, A... args) {
    if (database == nullptr) return R();
    DatabaseLock lock;
    return (database->*Member)(args...);
  }
};

template <auto Member>
ce::sim::ModuleExport Member_Export(const char* name) {
  // The table holds untyped addresses, so a caller must cast back to the exact signature: the
  // object pointer first, then the member's own arguments.
  return {std::string("CMusicDatabase::") + name, reinterpret_cast<ce::FARPROC>(&MemberEntry<Member>::Call)};
}

template <typename Fn>
ce::sim::ModuleExport Static_Export(const char* name, Fn* fn) {
  // The function is exported as it is, with no object argument and no lock added. The comparers
  // need neither, and the thread entry takes the lock itself.
  return {std::string("CMusicDatabase::") + name, reinterpret_cast<ce::FARPROC>(fn)};
}

// The prepare thread's body, under the lock like every other entry.
uint32_t ParserMusicThreadEntry(void* database) {
  // Held until the thread body returns, so other locked entries wait for as long as the
  // preparation runs.
  DatabaseLock lock;
  return CMusicDatabase::ParserMusicThread(database);
}

// The process's g_MusicDatabase, for callers that use the class.
CMusicDatabase* GlobalMusicDatabase() {
  // The lock covers only the lookup and is released on return. The pointer is valid until the
  // database is reset at process detach, and the member entries lock again for each call.
  DatabaseLock lock;
  return &MusicDatabase();
}

using DB = CMusicDatabase;
using AddByPath = bool (DB::*)(const char16_t*, int32_t);
using AddRecord = bool (DB::*)(const CFileInfo*);

// AddMusicItem is overloaded, so each form is picked by a cast to its member pointer type and
// exported under its own name. The exported names are what callers look up, so renaming a member
// in the class must not change its text here.
std::vector<ce::sim::ModuleExport> ClassExports() {
  return {
      {"g_MusicDatabase", reinterpret_cast<ce::FARPROC>(&GlobalMusicDatabase)},
      // Database files
      Member_Export<&DB::PrepareDatabase>("PrepareDatabase"),
      Member_Export<&DB::ParserDatabase>("ParserDatabase"),
      Static_Export("ParserMusicThread", &ParserMusicThreadEntry),
      Member_Export<&DB::LoadDBFromFolderByLanguage>("LoadDBFromFolderByLanguage"),
      Member_Export<&DB::LoadDBFromFolder>("LoadDBFromFolder"),
      Member_Export<&DB::ReadDatabase>("ReadDatabase"),
      Member_Export<&DB::SaveDatabase>("SaveDatabase"),
      Member_Export<&DB::ReSearchFolder>("ReSearchFolder"),
      Member_Export<&DB::WriteCheckData>("WriteCheckData"),
      Member_Export<&DB::ReadCheckData>("ReadCheckData"),
      Member_Export<&DB::GetDirItems>("GetDirItems"),
      Member_Export<static_cast<AddByPath>(&DB::AddMusicItem)>("AddMusicItem"),
      Member_Export<static_cast<AddRecord>(&DB::AddMusicItem)>("AddMusicItem(CFileInfo)"),
      Member_Export<&DB::DeleteMusicItem>("DeleteMusicItem"),
      Member_Export<&DB::DeleteAllMusicInfo>("DeleteAllMusicInfo"),
      // Orders and views
      Member_Export<&DB::SetOrderType>("SetOrderType"),
      Member_Export<&DB::GetOrderType>("GetOrderType"),
      Member_Export<&DB::SortItemArray>("SortItemArray"),
      Member_Export<&DB::SortItemArrayWithCase>("SortItemArrayWithCase"),
      Static_Export("CompareByTitle", &DB::CompareByTitle),
      Static_Export("CompareByTitleNoCase", &DB::CompareByTitleNoCase),
      Static_Export("CompareByAlbum", &DB::CompareByAlbum),
      Static_Export("CompareByAlbumNoCase", &DB::CompareByAlbumNoCase),
      Static_Export("CompareByAuthor", &DB::CompareByAuthor),
      Static_Export("CompareByAuthorNoCase", &DB::CompareByAuthorNoCase),
      Member_Export<&DB::SortMusicFolder>("SortMusicFolder"),
      Member_Export<&DB::SortMusicSubFolder>("SortMusicSubFolder"),
      Member_Export<&DB::GetLevelType>("GetLevelType"),
      Member_Export<&DB::GetItemCount>("GetItemCount"),
      Member_Export<&DB::GetMusicItem>("GetMusicItem"),
      Member_Export<&DB::SortPlayList>("SortPlayList"),
      Member_Export<&DB::SortRandomList>("SortRandomList"),
      Member_Export<&DB::GetItemFromRandomList>("GetItemFromRandomList"),
      Member_Export<&DB::DeleteFolderIndex>("DeleteFolderIndex"),
      Member_Export<&DB::DeleteSubFolderIndex>("DeleteSubFolderIndex"),
      Member_Export<&DB::DeletePlayIndex>("DeletePlayIndex"),
      Member_Export<&DB::DeleteRandomIndex>("DeleteRandomIndex"),
  };
}

}  // namespace

std::vector<ce::sim::ModuleExport> Songstore_Exports() {
  std::vector<ce::sim::ModuleExport> exports = {
      CE_EXPORT(LumAddMusicItem),    CE_EXPORT(LumDeleteMusicItem),       CE_EXPORT(LumGetMusicItem),
      CE_EXPORT(LumSetOrderType),    CE_EXPORT(LumGetOrderType),          CE_EXPORT(LumSaveDatabase),
      CE_EXPORT(LumReadDatabase),    CE_EXPORT(LumGetItemCount),          CE_EXPORT(LumSortMusicSubFolder),
      CE_EXPORT(LumGetLevelType),    CE_EXPORT(LumPrepareDatabase),       CE_EXPORT(LumSortPlayList),
      CE_EXPORT(LumSortRandomList),  CE_EXPORT(LumGetItemFromRandomList), CE_EXPORT(LumDeletePlayIndex),
      CE_EXPORT(LumGetLeftOutCount),
  };
  // The temporary table lives until the loop ends, so its entries can be moved out instead of
  // copied.
  for (ce::sim::ModuleExport& e : ClassExports()) exports.push_back(std::move(e));
  return exports;
}

// Creates the database at attach so that the first export call finds it ready. Other reasons, such
// as thread attach, do nothing and still report success.
ce::BOOL Songstore_DllEntry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) {
    DatabaseLock lock;
    MusicDatabase();
  } else if (reason == ce::DLL_PROCESS_DETACH) {
    // The guard's scope ends before the return, and the reset destroys only the database, so the
    // lock is still there to be released.
    DatabaseLock lock;
    songstore::g_MusicDatabase->database.reset();
  }
  return ce::TRUE;
}

// The entry point and exports are filled in together; an export missing from the table cannot be
// found by name in the installed module.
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
