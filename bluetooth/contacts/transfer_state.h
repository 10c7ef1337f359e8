// What the contact list shares with its import and export threads: the phone program's
// download reports, the open progress box, the export list and the export thread's events.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "app_shell/lumapilib/boxes/progress_dlg.h"
#include "ce/kernel.h"
#include "ce/types.h"

namespace contacts {

inline constexpr int kMaxContacts = 400;

// Out codes of the import procedure.
enum ImportOutcome : int {
  kImportRunning = 1,
  kImportCancelled = 2,
  kImportUnsupported = 3,
  kImportBusy = 4,
  kImportBroken = 5,  // the phone's stream broke: the phone program ended the download itself
};
// Download states of the phone program's reports.
inline constexpr int kDownloadFinished = 0;
inline constexpr int kDownloadWaiting = 3;  // the running marker while the phone has not answered
inline constexpr int kDownloadBusy = 4;
inline constexpr int kDownloadUnsupported = 5;
inline constexpr int kDownloadBroken = 6;

// One step shown by a progress box: a position (0..100) or a text.
struct ProgressStep {
  int position = -1;  // -1: a text step
  std::u16string text;
};

struct TransferState {
  class BoxLock {
   public:
    explicit BoxLock(TransferState& s) : s_(s) { ce::EnterCriticalSection(&s_.boxLock); }
    ~BoxLock() { ce::LeaveCriticalSection(&s_.boxLock); }
    BoxLock(const BoxLock&) = delete;
    BoxLock& operator=(const BoxLock&) = delete;

   private:
    TransferState& s_;
  };

  std::atomic<int> downloadState{0};
  std::atomic<int> runningMarker{kDownloadWaiting};
  std::atomic<int> savedCount{0};
  std::atomic<int> lastShown{-1};
  std::atomic<int> downloadedCount{-1};  // the phone program's count at the download's end
  std::atomic<int> receivedCount{-1};    // the entries the phone sent, stored or not
  std::atomic<bool> connected{false};
  std::atomic<bool> downloadCancelled{false};
  std::atomic<bool> importBusy{false};
  std::atomic<uint32_t> phoneWindow{0};  // "Bluetooth Menu"
  std::atomic<uint32_t> pageWindow{0};   // the contact list

  // The export list: list positions, -1 free.
  std::array<int, kMaxContacts> exportList{};
  int exportCount = 0;

  // Events of the export thread (manual reset).
  ce::HANDLE stop{}, start{}, quit{}, stopped{};

  // The open progress box; the lock (a guest lock: it is held across a sent message) keeps
  // it alive while another thread cancels it.
  ce::CRITICAL_SECTION boxLock{};
  CProgressDlg* box = nullptr;

  // Every step sent to a progress box, in order (what a person saw); held only for the copy.
  std::mutex stepsLock;
  std::vector<ProgressStep> steps;

  TransferState() {
    exportList.fill(-1);
    ce::InitializeCriticalSection(&boxLock);
  }
  ~TransferState() { ce::DeleteCriticalSection(&boxLock); }
  TransferState(const TransferState&) = delete;
  TransferState& operator=(const TransferState&) = delete;

  bool BoxOpen() {
    BoxLock lock(*this);
    return box != nullptr;
  }
  void SetBox(CProgressDlg* open) {
    BoxLock lock(*this);
    box = open;
  }
  // The stop request: cancels an open box whose procedure runs, sets the stop event.
  void StopRequest() {
    CancelBox();
    if (stop) ce::SetEvent(stop);
  }
  void CancelBox() {
    BoxLock lock(*this);
    if (box != nullptr) box->SendCancelMessage();
  }
  void Step(ce::HWND box, int position, const std::u16string& text);
  // Notices shown after a box closed.
  std::vector<std::u16string> notices;
  void Notice(const std::u16string& text) {
    std::lock_guard lock(stepsLock);
    notices.push_back(text);
  }
  std::vector<std::u16string> Notices() {
    std::lock_guard lock(stepsLock);
    return notices;
  }
  std::vector<ProgressStep> Steps() {
    std::lock_guard lock(stepsLock);
    return steps;
  }
};

}  // namespace contacts
