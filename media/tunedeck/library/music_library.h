// The music library as Tunedeck reaches it: Songstore's exports, each resolved by name at the
// time of the call; a missing library or export gives 0 (false, count 0) without effect.
#pragma once

#include <cstdint>

#include "ce/types.h"
#include "media/songstore/library/file_info.h"

namespace tunedeck {

using songstore::CFileInfo;

inline constexpr int32_t kListView = 0;      // the current view
inline constexpr int32_t kListPlayList = 1;  // the play list

class IMusicLibrary {
 public:
  virtual bool GetMusicItem(int32_t index, CFileInfo* info, int32_t list) = 0;
  virtual int32_t GetItemCount(int32_t list) = 0;
  virtual bool SetOrderType(int32_t order) = 0;
  virtual int32_t GetOrderType() = 0;
  virtual bool SortMusicSubFolder(int32_t folder) = 0;
  virtual int32_t GetLevelType() = 0;
  virtual bool PrepareDatabase() = 0;
  virtual bool SortPlayList(int32_t order, int32_t level) = 0;
  virtual bool SortRandomList(int32_t current, bool keepFirst) = 0;
  virtual int32_t GetItemFromRandomList(int32_t position) = 0;
  virtual bool DeletePlayIndex() = 0;
  // Songs the full library left out at its last preparation.
  virtual int32_t GetLeftOutCount() { return 0; }

 protected:
  ~IMusicLibrary() = default;
};

// "\ShellDisk\Shell\Songstore.dll", loaded by Load and freed by Free (or the destructor).
class CSongstoreBinding final : public IMusicLibrary {
 public:
  CSongstoreBinding() = default;
  ~CSongstoreBinding();
  CSongstoreBinding(const CSongstoreBinding&) = delete;
  CSongstoreBinding& operator=(const CSongstoreBinding&) = delete;

  bool Load();
  void Free();
  bool Loaded() const { return static_cast<bool>(m_hModule); }

  bool GetMusicItem(int32_t index, CFileInfo* info, int32_t list) override;
  int32_t GetItemCount(int32_t list) override;
  bool SetOrderType(int32_t order) override;
  int32_t GetOrderType() override;
  bool SortMusicSubFolder(int32_t folder) override;
  int32_t GetLevelType() override;
  bool PrepareDatabase() override;
  bool SortPlayList(int32_t order, int32_t level) override;
  bool SortRandomList(int32_t current, bool keepFirst) override;
  int32_t GetItemFromRandomList(int32_t position) override;
  bool DeletePlayIndex() override;
  int32_t GetLeftOutCount() override;

 private:
  template <class Fn>
  Fn Resolve(const char* name) const;
  ce::HMODULE m_hModule{};
};

}  // namespace tunedeck
