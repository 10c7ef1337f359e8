// CFtpProfile: browsing the connected phone's folders and fetching music and photo files over
// the module's file-transfer profile. Commands go out as "(L...)"; the module's "<f...>" packets
// come in on the receive thread, whose data blocks a writer thread appends to "\ShellDisk\FtpTmp.dat".
// Progress is posted as event 11 of WM_AP_BT_EVENT.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "bluetooth/pairlink/bt_types.h"
#include "bluetooth/pairlink/folder_listing.h"
#include "ce/kernel.h"
#include "ce/types.h"

class CBT;

namespace pairlink {
class ByteSource;
}

enum _FTP_STATUS_ : int32_t {
  FTP_NOT_CONNECTED = 1,
  FTP_CONNECTED = 2,
  FTP_TRANSFERRING = 3,
};

// Values of event 11.
enum FtpEvent : int32_t {
  FTP_EVT_LISTING_READY = 0,
  FTP_EVT_BLOCK_RECEIVED = 1,
  FTP_EVT_FILE_STORED = 2,
  FTP_EVT_FILE_NOT_STORED = 3,
  FTP_EVT_TRANSFER_ERROR = 4,
  FTP_EVT_CANCELLED = 5,
  FTP_EVT_LINK_CLOSED = 6,
  FTP_EVT_ABORTED = 7,
};

// One received data block on its way to the temporary file.
class CFtpBuffer {
 public:
  static constexpr uint32_t kCapacity = 800;
  virtual ~CFtpBuffer() = default;

  std::unique_ptr<CFtpBuffer> next;
  uint32_t length = 0;
  std::array<uint8_t, kCapacity> data{};
};

class CFtpProfile {
 public:
  static constexpr const char16_t* kTempFile = u"\\ShellDisk\\FtpTmp.dat";
  static constexpr uint32_t kMaxFileSize = 20u * 1048576u;
  static constexpr int32_t kMaxDepth = 31;  // folder names hold the root and 31 levels

  explicit CFtpProfile(CBT* bt);  // starts the writer thread
  virtual ~CFtpProfile();         // ends it
  CFtpProfile(const CFtpProfile&) = delete;
  CFtpProfile& operator=(const CFtpProfile&) = delete;

  // Moves the connected phone from hands-free to file transfer, and back.
  bool Connect();
  bool Disconnect();
  // Each sends one "L" command; true when the module accepted it. The answer arrives later as
  // event 11 (0 for a listing, 2 for a stored file, 4 on errors).
  bool GoToRootDir();
  bool GoToUpperDir();  // false at the root
  bool GoToSubDir(std::u16string_view name);
  bool DownloadFile(int i);  // item i of the current listing
  bool CancelDownloading();
  void ResetReadyMode();

  CFolderListing& Listing() { return listing_; }
  const CFtpItem* GetDownloadingFile() const;
  std::u16string GetCurrFolderName() const;
  int32_t GetDepth() const { return depth_; }
  _FTP_STATUS_ GetConnectionStatus() const { return static_cast<_FTP_STATUS_>(status_.load()); }
  uint32_t GetDownloadedSize() const { return downloadedSize_; }
  PhoneData GetPhoneData() const { return peer_; }
  bool IfDownloading() const { return busy_; }
  bool IfCanceling() const { return cancelling_; }
  bool IfDownloadingFile() const { return !listingData_; }
  // Nothing waits in the writer queue.
  bool IsQueueEmpty() const;

  // The rest of a "<f" packet, read from `source` (the receive thread).
  void CommandHandler(pairlink::ByteSource& source);
  // The link went (the phone's report, or the module restarted): event 6 when it was up, and a
  // transfer under way leaves nothing behind.
  void OnLinkLost();

 private:
  bool SendName(const char* head, std::u16string_view name);
  void OnDataBlock(pairlink::ByteSource& source, bool listing);
  void OnTransferEnd();
  void StoreFetchedFile();
  bool Cancel();
  void ResetDownload();
  void Inform(int32_t value);
  void WaitQueueEmpty();
  void Enqueue(std::unique_ptr<CFtpBuffer> buffer);
  static ce::DWORD WriterThread(void* self);

  CFolderListing listing_;
  CBT* bt_;
  std::atomic<int32_t> status_{FTP_NOT_CONNECTED};
  std::atomic<uint32_t> downloadedSize_{0};
  std::atomic<int32_t> downloadingIndex_{-1};
  std::atomic<bool> busy_{false};
  std::atomic<bool> cancelling_{false};
  std::atomic<int32_t> depth_{0};
  std::atomic<bool> listingData_{true};
  std::atomic<bool> firstBlock_{true};
  std::array<std::u16string, kMaxDepth + 1> folderNames_;
  PhoneData peer_{};

  // Writer queue: the receive thread appends at the end, the writer thread takes the first
  // buffer off only after writing it, so an empty queue means everything is in the file.
  mutable ce::CRITICAL_SECTION queueLock_;
  std::unique_ptr<CFtpBuffer> first_;
  CFtpBuffer* last_ = nullptr;
  ce::HANDLE queued_{};  // auto reset: a buffer joined the queue, or the thread is to end
  std::atomic<bool> quit_{false};
  ce::HANDLE writer_{};
  ce::DWORD writerId_ = 0;
};

namespace pairlink {

// A listing block as it goes to the file: the first "<!" declaration and the byte before it
// removed (nested brackets counted), the text cut after "</folder-listing>" plus a line feed
// when there is room. Returns the new length.
uint32_t CleanListingBlock(uint8_t* data, uint32_t length, uint32_t capacity);

}  // namespace pairlink
