// CThumbnailMaker: thumbnails for the items of a media list, made on a worker thread by the
// thumbnail library Miniframe ("ksGetThumbnail") for clips and by the photo plug-in for photos. The screens start it
// when a list is shown, pause it while media plays (Pause returns once no thumbnail is being made), stop it when they
// close, and refresh their item windows on message 1165.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ce/types.h"
#include "media/kinolet/services/simple_lock.h"

namespace kinolet {

class CMediaList;
class CPhotoPlugin;

class CThumbnailMaker {
 public:
  static constexpr uint32_t kMsgThumbnailsDone = 1165;

  CThumbnailMaker();
  // The owners stop the worker first.
  ~CThumbnailMaker();
  CThumbnailMaker(const CThumbnailMaker&) = delete;
  CThumbnailMaker& operator=(const CThumbnailMaker&) = delete;

  bool IsAvailable() const;
  // True at once for the same list; otherwise whether the worker already exists.
  bool SetSource(CMediaList* list, int32_t width, int32_t height);
  // The list was remade in place (a card pulled and put back): its items get thumbnails again.
  void Forget();
  // Items first..first+count-1 only (count 0: the whole list). A changed range is made anew.
  void SetRange(int32_t first, int32_t count);
  int32_t RangeFirst() const { return first_.load(); }
  int32_t RangeCount() const { return count_.load(); }
  bool Start(ce::HWND window);
  bool Pause();
  // Returns once the worker reads no list any more (it ends soon after).
  bool Stop();
  bool IsDone() const { return done_.load(); }
  bool IsRunning() const { return static_cast<bool>(worker_.load()); }

 private:
  static ce::DWORD ThreadMain(ce::LPVOID self);
  void Run();
  void EndWorker();

  using GetThumbnailProc = uint32_t (*)(const char16_t* path, int32_t width, int32_t height, uint32_t fill,
                                        int32_t frame);
  GetThumbnailProc getThumbnail_ = nullptr;
  ce::HMODULE module_{};
  std::unique_ptr<CPhotoPlugin> photo_;  // pictures of photo items
  // Set by the screens while the worker runs; the worker reads the list only under lock_,
  // which Stop takes before the screens free lists.
  std::atomic<CMediaList*> list_{nullptr};
  std::atomic<int32_t> width_{0};
  std::atomic<int32_t> height_{0};
  CSimpleLock lock_;
  std::atomic<uint32_t> worker_{0};  // the worker's handle value, 0 without one
  ce::DWORD workerId_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> pause_{false};
  std::atomic<bool> busy_{false};
  std::atomic<bool> done_{false};
  std::atomic<uint32_t> window_{0};
  std::atomic<int32_t> first_{0};
  std::atomic<int32_t> count_{0};
};

}  // namespace kinolet
