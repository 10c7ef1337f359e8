/*
 * Turns each library request into a call of a DLL export. Load opens the module and fills
 * m_hModule, the only state; each wrapper then has Resolve look up its export, calls it and
 * converts between the interface's plain types and the DLL's BOOLs and order enum. No address is
 * cached, so none can outlive the module once Free has dropped it.
 */
#include "media/tunedeck/library/music_library.h"

#include "ce/loader.h"
#include "media/songstore/library/music_database.h"

namespace tunedeck {
namespace {

constexpr char16_t kSongstore[] = u"\\ShellDisk\\Shell\\Songstore.dll";

using GetItemFn = ce::BOOL (*)(int32_t, CFileInfo*, int32_t);
using CountFn = int32_t (*)(int32_t);
using SetOrderFn = ce::BOOL (*)(songstore::_ORDER_TYPE);
using GetOrderFn = songstore::_ORDER_TYPE (*)();
using IntBoolFn = ce::BOOL (*)(int32_t);
using IntFn = int32_t (*)();
using BoolFn = ce::BOOL (*)();
using SortPlayFn = ce::BOOL (*)(songstore::_ORDER_TYPE, int32_t);
using SortRandomFn = ce::BOOL (*)(int32_t, ce::BOOL);
using FromRandomFn = int32_t (*)(int32_t);

}  // namespace

CSongstoreBinding::~CSongstoreBinding() { Free(); }

// A repeated call keeps the handle it has, so one FreeLibrary balances the load count. A failed
// load leaves the handle null, and a later call tries again.
bool CSongstoreBinding::Load() {
  if (!m_hModule) m_hModule = ce::LoadLibrary(kSongstore);
  return Loaded();
}

// Clearing the handle keeps the destructor from releasing the module a second time after an
// explicit Free. No export may still be running on another thread here, as its code can be
// unmapped.
void CSongstoreBinding::Free() {
  if (m_hModule) ce::FreeLibrary(m_hModule);
  m_hModule = ce::HMODULE{};
}

// The cast is unchecked: Fn must match the export's real signature, or the call passes its
// arguments wrongly.
template <class Fn>
Fn CSongstoreBinding::Resolve(const char* name) const {
  if (!m_hModule) return nullptr;
  return reinterpret_cast<Fn>(ce::GetProcAddress(m_hModule, name));
}

// Without the export, info is left untouched, so read it only after a true result.
bool CSongstoreBinding::GetMusicItem(int32_t index, CFileInfo* info, int32_t list) {
  auto fn = Resolve<GetItemFn>("LumGetMusicItem");
  return fn != nullptr && fn(index, info, list) != 0;
}

int32_t CSongstoreBinding::GetItemCount(int32_t list) {
  auto fn = Resolve<CountFn>("LumGetItemCount");
  return fn != nullptr ? fn(list) : 0;
}

bool CSongstoreBinding::SetOrderType(int32_t order) {
  auto fn = Resolve<SetOrderFn>("LumSetOrderType");
  return fn != nullptr && fn(static_cast<songstore::_ORDER_TYPE>(order)) != 0;
}

// A 0 can also mean that the export is missing, so it does not prove that order 0 is set.
int32_t CSongstoreBinding::GetOrderType() {
  auto fn = Resolve<GetOrderFn>("LumGetOrderType");
  return fn != nullptr ? static_cast<int32_t>(fn()) : 0;
}

bool CSongstoreBinding::SortMusicSubFolder(int32_t folder) {
  auto fn = Resolve<IntBoolFn>("LumSortMusicSubFolder");
  return fn != nullptr && fn(folder) != 0;
}

int32_t CSongstoreBinding::GetLevelType() {
  auto fn = Resolve<IntFn>("LumGetLevelType");
  return fn != nullptr ? fn() : 0;
}

bool CSongstoreBinding::PrepareDatabase() {
  auto fn = Resolve<BoolFn>("LumPrepareDatabase");
  return fn != nullptr && fn() != 0;
}

bool CSongstoreBinding::SortPlayList(int32_t order, int32_t level) {
  auto fn = Resolve<SortPlayFn>("LumSortPlayList");
  return fn != nullptr && fn(static_cast<songstore::_ORDER_TYPE>(order), level) != 0;
}

bool CSongstoreBinding::SortRandomList(int32_t current, bool keepFirst) {
  auto fn = Resolve<SortRandomFn>("LumSortRandomList");
  return fn != nullptr && fn(current, keepFirst ? 1 : 0) != 0;
}

int32_t CSongstoreBinding::GetItemFromRandomList(int32_t position) {
  auto fn = Resolve<FromRandomFn>("LumGetItemFromRandomList");
  return fn != nullptr ? fn(position) : 0;
}

bool CSongstoreBinding::DeletePlayIndex() {
  auto fn = Resolve<BoolFn>("LumDeletePlayIndex");
  return fn != nullptr && fn() != 0;
}

int32_t CSongstoreBinding::GetLeftOutCount() {
  auto fn = Resolve<IntFn>("LumGetLeftOutCount");
  return fn != nullptr ? fn() : 0;
}

}  // namespace tunedeck
