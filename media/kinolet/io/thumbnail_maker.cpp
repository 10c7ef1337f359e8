// The thumbnail worker and its control.
#include "media/kinolet/io/thumbnail_maker.h"

#include <algorithm>

#include "media/kinolet/io/photo_plugin.h"

#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/windows.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/library/media_list.h"
#include "media/kinolet/services/app_path.h"

namespace kinolet {
namespace {

constexpr int32_t kVideoTypes[] = {4, 1};
constexpr int32_t kPhotoType = 3;
constexpr uint32_t kFill = 0;
constexpr int32_t kFirstBrightFrame = -1;
constexpr ce::DWORD kPauseWaitMs = 3000;
constexpr ce::DWORD kStopWaitMs = 3000;

}  // namespace

CThumbnailMaker::CThumbnailMaker() {
  const std::u16string dir = CAppPath::GetAppDir();
  for (const std::u16string& path : {dir + u"\\Miniframe.Dll", dir + u"\\Filters\\Miniframe.Dll"}) {
    module_ = ce::LoadLibrary(reinterpret_cast<ce::LPCWSTR>(path.c_str()));
    // A library that loads but lacks the entry is freed again and the next folder is tried, so a
    // stray file of that name does not hide a usable one.
    if (module_ == ce::HMODULE{}) continue;
    getThumbnail_ = reinterpret_cast<GetThumbnailProc>(ce::GetProcAddress(module_, "ksGetThumbnail"));
    if (getThumbnail_ != nullptr) break;
    ce::FreeLibrary(module_);
    module_ = {};
  }
  // Created even when the photo library is absent, so photo_ can be used without a null test.
  photo_ = std::make_unique<CPhotoPlugin>();
}

bool CThumbnailMaker::IsAvailable() const { return getThumbnail_ != nullptr || photo_->IsReady(); }

CThumbnailMaker::~CThumbnailMaker() {
  if (module_ != ce::HMODULE{}) ce::FreeLibrary(module_);
}

// With a null list the worker leaves its loop at its next pass, and Start returns false.
void CThumbnailMaker::Forget() {
  list_ = nullptr;
  done_ = false;
}

bool CThumbnailMaker::SetSource(CMediaList* list, int32_t width, int32_t height) {
  if (list == list_) return true;
  list_ = list;
  width_ = width;
  height_ = height;
  done_ = false;
  return IsRunning();
}

// Negative values become 0, and a count of 0 means up to the end of the list. An unchanged range
// keeps done_, so the next Start can report completion without a new pass.
void CThumbnailMaker::SetRange(int32_t first, int32_t count) {
  first = std::max(0, first);
  count = std::max(0, count);
  if (first == first_ && count == count_) return;
  first_ = first;
  count_ = count;
  done_ = false;
}

bool CThumbnailMaker::Start(ce::HWND window) {
  window_ = window.value;
  CMediaList* const list = list_;
  if (list == nullptr) return false;
  if (list->GetItemCount() == 0) return true;
  // A finished range needs no worker, but the window still gets its message.
  if (done_) {
    ce::PostMessage(window, kMsgThumbnailsDone, 0, 0);
    return true;
  }
  if (IsRunning()) {
    pause_ = false;
    return true;
  }
  // Both flags must be reset before the thread exists; a stop_ left from the last Stop would end
  // the new worker at once.
  stop_ = false;
  pause_ = false;
  const ce::HANDLE thread = ce::CreateThread(nullptr, 0, &CThumbnailMaker::ThreadMain, this, 0, &workerId_);
  if (!thread) return false;
  worker_ = thread.value;
  return true;
}

bool CThumbnailMaker::Pause() {
  pause_ = true;
  // Waits only for a video frame in progress, which busy_ marks, and returns true even if the
  // limit runs out first.
  for (ce::DWORD waited = 0; busy_ && waited < kPauseWaitMs; ++waited) ce::Sleep(1);
  return true;
}

bool CThumbnailMaker::Stop() {
  stop_ = true;
  // The worker reads the list only under the lock and looks at the stop flag first: once the
  // lock is taken here it reads no list again, so the owner may free or change its lists.
  lock_.Lock();
  lock_.Unlock();
  for (ce::DWORD waited = 0; IsRunning() && waited < kStopWaitMs; waited += 5) ce::Sleep(5);
  return true;
}

ce::DWORD CThumbnailMaker::ThreadMain(ce::LPVOID self) {
  static_cast<CThumbnailMaker*>(self)->Run();
  return 0;
}

void CThumbnailMaker::EndWorker() {
  // The exchange takes the handle out in one step, so it is closed once. Closing it does not end
  // the thread, which is why the worker can do this itself.
  const ce::HANDLE thread(worker_.exchange(0));
  if (thread) ce::CloseHandle(thread);
}

void CThumbnailMaker::Run() {
  if (getThumbnail_ == nullptr && !photo_->IsReady()) {
    EndWorker();
    return;
  }
  ce::SetThreadPriority(ce::GetCurrentThread(), ce::THREAD_PRIORITY_BELOW_NORMAL);
  for (int32_t i = first_;; ++i) {
    {
      // Held for one item at a time and released before the sleep, so Stop can take the lock
      // between two items.
      CSimpleLockGuard hold(lock_);
      CMediaList* const list = list_;
      if (stop_ || list == nullptr) break;
      const int32_t total = list->GetItemCount();
      // Example: first 20, count 10 and 25 items give min(25, 30) = 25.
      const int32_t end = count_ == 0 ? total : std::min(total, first_ + count_);
      if (i >= end) break;
      CMediaItem* item = list->GetItem(i);
      // Items that have a thumbnail are skipped, so a worker started again fills only the gaps.
      if (item != nullptr && !item->GetThumbnail()) {
        const bool video =
            std::find(std::begin(kVideoTypes), std::end(kVideoTypes), item->GetMediaType()) != std::end(kVideoTypes);
        // A pause does not halt the loop: videos are passed over, while photos are still made.
        if (video && !pause_ && getThumbnail_ != nullptr) {
          busy_ = true;
          const uint32_t bitmap = getThumbnail_(item->GetPath().c_str(), width_, height_, kFill, kFirstBrightFrame);
          item->SetThumbnail(ce::HBITMAP(bitmap));
          busy_ = false;
        } else if (item->GetMediaType() == kPhotoType && photo_->IsReady()) {
          item->SetThumbnail(photo_->GetThumbNail(item->GetPath().c_str(), width_, height_));
        }
      }
    }
    ce::Sleep(1);
  }
  // Read before EndWorker, since a later Start may clear both flags. After a stop or pause done_
  // stays false and no message goes out, so the next Start walks the range again.
  const bool finished = !stop_ && !pause_;
  EndWorker();
  if (finished) {
    done_ = true;
    ce::PostMessage(ce::HWND(window_.load()), kMsgThumbnailsDone, 0, 0);
  }
}

}  // namespace kinolet
