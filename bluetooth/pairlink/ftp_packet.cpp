// CFtpProfile: the module's "<f" packets (receive thread) and the writer thread that appends
// the data blocks to the temporary file.
#include <cstring>
#include <string>
#include <string_view>

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/ftp_profile.h"
#include "bluetooth/pairlink/response_reader.h"
#include "ce/files.h"

using pairlink::ByteSource;

namespace pairlink {

uint32_t CleanListingBlock(uint8_t* data, uint32_t length, uint32_t capacity) {
  const std::string_view text(reinterpret_cast<const char*>(data), length);
  const size_t open = text.find("<!");
  if (open != std::string_view::npos) {
    // The line break before the declaration goes with it; any other byte stays.
    const bool lineBreakBefore = open > 0 && (data[open - 1] == '\n' || data[open - 1] == '\r');
    const size_t from = lineBreakBefore ? open - 1 : open;
    // Stays at the end of the block when the brackets do not close in it, which drops everything
    // from the declaration on.
    size_t to = length;
    int depth = 0;
    // For "<!A [<!B>]>" the depth runs 1, 2, 1, 0, so the inner '>' does not end the cut.
    for (size_t i = open; i < length; ++i) {
      if (data[i] == '<')
        ++depth;
      else if (data[i] == '>' && --depth == 0) {
        to = i + 1;
        break;
      }
    }
    std::memmove(data + from, data + to, length - to);
    length -= static_cast<uint32_t>(to - from);
  }
  static constexpr std::string_view kEnd = "</folder-listing>";
  const std::string_view rest(reinterpret_cast<const char*>(data), length);
  const size_t end = rest.find(kEnd);
  if (end != std::string_view::npos) {
    length = static_cast<uint32_t>(end + kEnd.size());
    // A text that already fills the capacity, 800 of 800 bytes, goes without the line feed rather
    // than past the buffer.
    if (length < capacity) data[length++] = '\n';
  }
  return length;
}

}  // namespace pairlink

// Entered with "<f" already consumed. The data kinds return directly because OnDataBlock reads its
// own closing '>'; the other known kinds have theirs read after the switch.
void CFtpProfile::CommandHandler(ByteSource& source) {
  uint8_t kind = 0;
  if (!source.ReadByte(&kind)) return;
  switch (kind) {
    case '1':
      OnLinkLost();
      break;
    case '2':
      status_ = FTP_CONNECTED;
      break;
    case '3':
      status_ = FTP_TRANSFERRING;
      break;
    case 'd':
    case 'f':
      OnDataBlock(source, kind == 'd');
      return;
    case 'e':
      OnTransferEnd();
      break;
    case 'x':
      Inform(FTP_EVT_ABORTED);
      busy_ = false;
      // The aborted transfer's blocks must not open the next one's file.
      WaitQueueEmpty();
      ce::DeleteFile(kTempFile);
      ResetDownload();
      break;
    default:
      return;
  }
  uint8_t close = 0;
  source.ReadByte(&close);
}

void CFtpProfile::OnLinkLost() {
  // The exchange reads the old status and sets the new one in one step, so a second call in a row
  // posts nothing.
  if (status_.exchange(FTP_NOT_CONNECTED) == FTP_CONNECTED) Inform(FTP_EVT_LINK_CLOSED);
  WaitQueueEmpty();  // the cut transfer's blocks are written before its file goes
  ce::DeleteFile(kTempFile);
  ResetDownload();
}

void CFtpProfile::OnDataBlock(ByteSource& source, bool listing) {
  listingData_ = listing;
  uint8_t hi = 0, lo = 0;
  if (!source.ReadByte(&hi) || !source.ReadByte(&lo)) return;
  const uint16_t size = pairlink::GetPacketSize(hi, lo);
  auto buffer = std::make_unique<CFtpBuffer>();
  // Every announced byte is read even once the buffer is full, so that the next one is the closing
  // '>'. With size 1000, 800 bytes are kept and 200 passed over before overLong refuses the block.
  for (uint32_t i = 0; i < size; ++i) {
    uint8_t b = 0;
    if (cancelling_ || !source.ReadByte(&b)) return;
    if (buffer->length < CFtpBuffer::kCapacity) buffer->data[buffer->length++] = b;
  }
  const bool overLong = size > CFtpBuffer::kCapacity;
  if (cancelling_) return;
  if (listing) buffer->length = pairlink::CleanListingBlock(buffer->data.data(), buffer->length, CFtpBuffer::kCapacity);
  uint8_t close = 0;
  if (!source.ReadByte(&close)) return;  // the port stops: nothing more arrives
  // A block without its closing '>', one longer than a buffer holds (its tail would be lost), or
  // one past the size limit (counting what was received).
  if (close != '>' || overLong || downloadedSize_ + buffer->length > kMaxFileSize) {
    // When the module takes the cancel command, event 5 is posted before the error below, and this
    // receive thread sleeps for a second inside the call.
    Cancel();
    Inform(FTP_EVT_TRANSFER_ERROR);
    return;
  }
  // The writer thread appends to whatever file it finds, so a leftover must go before the first
  // block is queued; deleting after Enqueue could take that block with it.
  if (firstBlock_) ce::DeleteFile(kTempFile);
  // Noted before the move, which leaves buffer null.
  const uint32_t length = buffer->length;
  Enqueue(std::move(buffer));
  downloadedSize_ += length;
  Inform(FTP_EVT_BLOCK_RECEIVED);
  firstBlock_ = false;
}

// The wait comes first because both branches use the temporary file, which must hold all queued
// blocks by then. The reset comes last because StoreFetchedFile still needs downloadedSize_ and
// firstBlock_.
void CFtpProfile::OnTransferEnd() {
  WaitQueueEmpty();
  if (listingData_) {
    listing_.ParseXml(kTempFile, depth_ == 0);
    Inform(FTP_EVT_LISTING_READY);
  } else {
    StoreFetchedFile();
  }
  ce::DeleteFile(kTempFile);
  ResetDownload();
}

void CFtpProfile::StoreFetchedFile() {
  const CFtpItem* item = GetDownloadingFile();
  const bool music = item != nullptr && CFolderListing::IsMusicFile(item->name);
  const bool photo = item != nullptr && CFolderListing::IsPhotoFile(item->name);
  // The received byte count must equal the size given in the listing. A mismatch during a cancel
  // is reported as cancelled, and the exchange clears that flag.
  if (item == nullptr || item->size != downloadedSize_ || !(music || photo) ||
      !CFolderListing::IsSafeName(item->name)) {
    Inform(cancelling_.exchange(false) ? FTP_EVT_CANCELLED : FTP_EVT_TRANSFER_ERROR);
    return;
  }
  // With no block received, the size check above passes only for a listed size of 0. The file is
  // created here so that MoveFile has a source.
  if (firstBlock_) {  // an empty file came in no block at all
    ce::HANDLE f =
        ce::CreateFile(kTempFile, ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS, ce::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != nullptr && f != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(f);
  }
  const std::u16string folder = music ? u"\\MyFlashDisk\\Music" : u"\\MyFlashDisk\\Photo";
  ce::CreateDirectory(folder.c_str(), nullptr);
  const std::u16string target = folder + u"\\" + item->name;
  // MoveFile does not overwrite, so an earlier file of the same name is removed first.
  ce::DeleteFile(target.c_str());
  Inform(ce::MoveFile(kTempFile, target.c_str()) ? FTP_EVT_FILE_STORED : FTP_EVT_FILE_NOT_STORED);
}

void CFtpProfile::Enqueue(std::unique_ptr<CFtpBuffer> buffer) {
  ce::EnterCriticalSection(&queueLock_);
  // Kept before the move, because last_ needs the address after ownership has passed into the
  // chain.
  CFtpBuffer* raw = buffer.get();
  if (last_ != nullptr)
    last_->next = std::move(buffer);
  else
    first_ = std::move(buffer);
  last_ = raw;
  ce::LeaveCriticalSection(&queueLock_);
  ce::SetEvent(queued_);
}

bool CFtpProfile::IsQueueEmpty() const {
  ce::EnterCriticalSection(&queueLock_);
  const bool empty = first_ == nullptr;
  ce::LeaveCriticalSection(&queueLock_);
  return empty;
}

// Polls every 100 ms and gives up when the profile or the port is quitting, so returning does not
// by itself prove that the queue is empty.
void CFtpProfile::WaitQueueEmpty() {
  while (!IsQueueEmpty() && !quit_ && !bt_->portQuit_) ce::Sleep(100);
}

ce::DWORD CFtpProfile::WriterThread(void* self) {
  CFtpProfile& ftp = *static_cast<CFtpProfile*>(self);
  while (!ftp.quit_) {
    ce::EnterCriticalSection(&ftp.queueLock_);
    // The buffer can be read outside the lock: Enqueue changes at most its next pointer, not its
    // data or length.
    const CFtpBuffer* b = ftp.first_.get();  // only this thread takes buffers off
    ce::LeaveCriticalSection(&ftp.queueLock_);
    if (b == nullptr) {
      // A buffer queued between the check and this wait leaves the event signalled, so the wait
      // returns at once. A signal left over from a buffer already written costs one more pass.
      ce::WaitForSingleObject(ftp.queued_, ce::INFINITE);
      continue;
    }
    ce::HANDLE f =
        ce::CreateFile(kTempFile, ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_ALWAYS, ce::FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f != nullptr && f != ce::INVALID_HANDLE_VALUE) {
      ce::SetFilePointer(f, 0, nullptr, ce::FILE_END);
      ce::DWORD written = 0;
      ce::WriteFile(f, b->data.data(), b->length, &written, nullptr);
      ce::CloseHandle(f);
    }
    // Unlinked only after the file is closed, so whoever then finds the queue empty can parse,
    // move or delete the file.
    ce::EnterCriticalSection(&ftp.queueLock_);
    // This frees the buffer just written; b must not be used afterwards.
    ftp.first_ = std::move(ftp.first_->next);
    // Otherwise Enqueue would hang the next buffer on the freed one.
    if (!ftp.first_) ftp.last_ = nullptr;
    ce::LeaveCriticalSection(&ftp.queueLock_);
  }
  return 0;
}
