// CFtpProfile: the "L" commands, connection and cancel.
#include "bluetooth/pairlink/ftp_profile.h"

#include <string>

#include "bluetooth/pairlink/bt_com_port.h"
#include "bluetooth/pairlink/cbt.h"
#include "ce/files.h"

// The thread starts last because it uses the lock and the event at once. Entry 0 of the folder
// names is the root's, matching depth 0.
CFtpProfile::CFtpProfile(CBT* bt) : bt_(bt) {
  ce::InitializeCriticalSection(&queueLock_);
  folderNames_[0] = u"[root]";
  queued_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  writer_ = ce::CreateThread(nullptr, 0, &CFtpProfile::WriterThread, this, 0, &writerId_);
}

// quit_ is set before the event; the other way round the thread could wake, see no quit and wait
// again. It checks quit_ after each buffer, so blocks still queued are not written. The lock and
// event go only after the thread has ended.
CFtpProfile::~CFtpProfile() {
  quit_ = true;
  if (queued_ != nullptr) ce::SetEvent(queued_);
  if (writer_ != nullptr) {
    ce::WaitForSingleObject(writer_, ce::INFINITE);
    ce::CloseHandle(writer_);
  }
  if (queued_ != nullptr) ce::CloseHandle(queued_);
  // Unlink the chain one by one: a long queue must not recurse through the destructors.
  while (first_) first_ = std::move(first_->next);
  ce::DeleteCriticalSection(&queueLock_);
}

void CFtpProfile::Inform(int32_t value) { bt_->InformTargetWindow(BT_EVT_FILE_TRANSFER, value); }

// The peer is noted before the link is dropped, as its address is needed here and again in
// Disconnect. status_ does not change here; it becomes FTP_CONNECTED when the module's '2' packet
// arrives.
bool CFtpProfile::Connect() {
  bt_->GetNowConnectPhone(&peer_);
  bt_->DisconnectPhone(true);
  ce::DeleteFile(kTempFile);
  ce::Sleep(500);
  return bt_->SendConnect(peer_.address, PROFILE_FTP);
}

// The result tells of the disconnect only, not of the return to hands-free.
bool CFtpProfile::Disconnect() {
  const bool result = bt_->DisconnectPhone(true);
  // A transfer left unfinished (its end never came) leaves no partial file.
  WaitQueueEmpty();
  ce::DeleteFile(kTempFile);
  ResetDownload();
  bt_->SendConnect(peer_.address, PROFILE_HFP);
  return result;
}

bool CFtpProfile::GoToRootDir() {
  busy_ = bt_->SendCommandWait("(L1)", 5);  // written with its terminating 0
  if (busy_) depth_ = 0;
  return busy_;
}

// depth_ moves only when the command was accepted. The name of the folder left stays in
// folderNames_ until the next descent overwrites it.
bool CFtpProfile::GoToUpperDir() {
  if (depth_ <= 0) return false;
  busy_ = bt_->SendCommandWait("(L2)", 5);
  if (busy_) --depth_;
  return busy_;
}

namespace {

// A name the module can frame: no unit whose high byte would read as the closing ')'.
bool IsFramable(std::u16string_view name) {
  // Refuses U+2900 to U+29FF, whose high byte is 0x29; a plain ')' is U+0029 with high byte 0 and
  // passes.
  for (char16_t u : name)
    if ((u >> 8) == ')') return false;
  return true;
}

}  // namespace

bool CFtpProfile::SendName(const char* head, std::u16string_view name) {
  if (!CFolderListing::IsSafeName(name) || !IsFramable(name)) return false;
  // The lock spans filling and sending, since the port's transmit buffer is shared with other
  // commands.
  if (!bt_->LockCommands()) return false;
  CBtComPort& port = BtComPort();
  const std::u16string text(name);
  // For "(L4" and the name "ab" the bytes are "(L4", 00 61 00 62, ")": 8 in all, with no
  // terminating 0.
  const bool built = port.AppendText(reinterpret_cast<const uint8_t*>(head), 3) &&
                     port.AppendUtf16BigEndian(text.data(), static_cast<uint32_t>(text.size())) &&
                     port.AppendText(reinterpret_cast<const uint8_t*>(")"), 1);
  bool result = false;
  if (built) {
    result = bt_->SendTxBuffer(true);
  } else {
    port.ClearTxBuffer();  // a name too long for the buffer: nothing is sent
  }
  bt_->UnlockCommands();
  return result;
}

bool CFtpProfile::GoToSubDir(std::u16string_view name) {
  // At depth 31 the next name would need index 32, one past the end of folderNames_.
  if (depth_ >= kMaxDepth) return false;
  busy_ = SendName("(L3", name);
  if (busy_) {
    const int32_t d = ++depth_;
    folderNames_[static_cast<size_t>(d)] = std::u16string(name);
  }
  return busy_;
}

bool CFtpProfile::DownloadFile(int i) {
  const CFtpItem* item = listing_.GetItem(i);
  if (item == nullptr || item->type != CFtpItem::kFile || item->size > kMaxFileSize) {
    Inform(FTP_EVT_TRANSFER_ERROR);
    return false;
  }
  busy_ = SendName("(L4", item->name);
  // Only the index is kept; name and size are looked up in listing_ when the transfer ends, so the
  // listing must not change in between.
  if (busy_) downloadingIndex_ = i;
  return busy_;
}

bool CFtpProfile::CancelDownloading() { return Cancel(); }

bool CFtpProfile::Cancel() {
  CBtComPort& port = BtComPort();
  // Both flags go up before the command, so that OnDataBlock gives up a block in progress. A
  // refused command takes them back and leaves the transfer running.
  port.stop = true;
  cancelling_ = true;
  if (!bt_->SendCommand("(L6)", 5)) {
    cancelling_ = false;
    port.stop = false;
    return false;
  }
  busy_ = false;
  Inform(FTP_EVT_CANCELLED);
  // Blocks arriving during this second are discarded because cancelling_ is still set; the flags
  // drop only after the purge.
  ce::Sleep(1000);
  port.Purge();
  cancelling_ = false;
  port.stop = false;
  WaitQueueEmpty();  // blocks of the cancelled transfer must not land in the next one's file
  ce::DeleteFile(kTempFile);
  ResetDownload();
  return true;
}

// Leaves the queue and the temporary file alone, so callers wait for the writer and delete the
// file first.
void CFtpProfile::ResetDownload() {
  firstBlock_ = true;
  busy_ = false;
  downloadedSize_ = 0;
}

void CFtpProfile::ResetReadyMode() {
  status_ = FTP_NOT_CONNECTED;
  downloadedSize_ = 0;
  downloadingIndex_ = -1;
  busy_ = false;
  cancelling_ = false;
  depth_ = 0;
  peer_ = PhoneData{};
}

const CFtpItem* CFtpProfile::GetDownloadingFile() const {
  const int32_t i = downloadingIndex_;
  return i < 0 ? nullptr : listing_.GetItem(i);
}

std::u16string CFtpProfile::GetCurrFolderName() const {
  // Read once, so that the range check and the index use the same value.
  const int32_t d = depth_;
  return d >= 0 && d <= kMaxDepth ? folderNames_[static_cast<size_t>(d)] : std::u16string();
}
