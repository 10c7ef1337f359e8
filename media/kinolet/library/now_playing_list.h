// CNowPlayingList: the play queue, with its current item, repeat mode and shuffle.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "media/kinolet/library/media_list.h"

namespace kinolet {

class CNowPlayingList : public CMediaList {
 public:
  // Repeat modes.
  static constexpr int32_t kPlayOnce = 1;
  static constexpr int32_t kRepeatQueue = 2;
  static constexpr int32_t kRepeatItem = 4;

  // Name from language text 123, id 4, repeat mode (parameter 4) and shuffle (parameter 5).
  CNowPlayingList();
  // Stores the current position, repeat mode and shuffle.
  ~CNowPlayingList() override;

  bool InsertItem(CMediaItem* item, int32_t position) override;
  bool AddFile(const char16_t* path) override;
  bool RemoveAllItems() override;
  // Removing the current item leaves the queue without one.
  bool RemoveItem(CMediaItem* item) override;
  virtual bool Fill(const CMediaList* source, int32_t startPosition, bool takeAll);
  virtual bool SetCurrent(CMediaItem* item);
  virtual bool AddFileAndSelect(const char16_t* path);
  virtual bool AddFileAsCurrent(const char16_t* path);
  virtual bool AllPlayed() const;
  virtual void ClearPlayed();
  virtual bool Advance();
  virtual CMediaItem* GetCurrent() const { return current_; }
  virtual bool Step(bool forward);

  bool Next();
  bool Prev();
  void SetRepeatMode(int32_t mode) { repeatMode_ = mode; }
  int32_t GetRepeatMode() const { return repeatMode_; }
  void SetShuffle(bool on) { shuffle_ = on ? 1 : 0; }
  bool GetShuffle() const { return shuffle_ != 0; }
  void StorePlayPosition(int32_t position);
  std::u16string GetDisplayTitle() const;
  // The pseudo-random source of shuffled advances (any uniform source serves).
  void SetRandomSource(std::function<uint32_t()> source) { random_ = std::move(source); }

 private:
  CMediaItem* current_ = nullptr;
  int32_t repeatMode_ = kRepeatQueue;
  uint8_t shuffle_ = 0;
  std::function<uint32_t()> random_;
  uint32_t seed_ = 1;
};

}  // namespace kinolet
