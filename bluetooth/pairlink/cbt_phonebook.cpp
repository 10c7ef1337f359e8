// CBT: phone-book download, call lists, trusted phones and the vCard push.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bluetooth/pairlink/bt_store.h"
#include "ce/critical_section_lock.h"
#include "ce/code_page_text.h"
#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/phonebook_sink.h"

using namespace pairlink;

namespace {

// Counts the card's own characters in one command; the "(+" or "(-" in front and the ")" or "=)"
// behind come on top of it.
constexpr size_t kVcardPart = 128;
// Limit on characters taken from the file. A line feed counts once here but is written as two
// characters, so the finished card can be longer than 496.
constexpr size_t kVcardMaxChars = 496;

// A plain ".vcf" file name of the settings folder: no folders, no drive, no "..".
bool IsPlainVcardName(std::string_view name) {
  // The size test refuses a bare ".vcf", and the ending is compared case-sensitively, so "A.VCF"
  // fails.
  if (name.size() <= 4 || name.substr(name.size() - 4) != ".vcf") return false;
  if (name.find_first_of("\\/:") != std::string_view::npos || name.find("..") != std::string_view::npos) return false;
  // The cast matters where char is signed: without it, bytes from 0x80 up would be negative and be
  // refused as control characters.
  for (char c : name)
    if (static_cast<uint8_t>(c) < 0x20) return false;
  return true;
}

}  // namespace

// ---- Phone-book download -----------------------------------------------------------

bool CBT::DownloadPhonebook() {
  downloadCount_ = 0;
  receivedCount_ = 0;
  // After a cancel, the old transfer must be reported as ended before a new one may start. If that
  // wait fails, nothing is sent and cancelPending_ stays set, so the next call waits again.
  if (cancelPending_) {
    ce::ResetEvent(pbBegunEvent_);
    if (!WaitOrStop(pbEndedEvent_, 15000)) return false;
    cancelPending_ = false;
  }
  if (!LockCommands()) return false;
  downloadCount_ = 0;
  receivedCount_ = 0;
  // The download makes a new book; the stored one is replaced when it is complete.
  if (sink_ != nullptr) sink_->DeleteAll();
  pbState_ = PB_FIRST_STORE;
  cancelPending_ = false;
  // Both events are cleared before "(PS)" goes out; clearing them afterwards could wipe a signal
  // raised by a quick answer.
  ce::ResetEvent(pbBegunEvent_);
  ce::ResetEvent(pbEndedEvent_);
  const bool written = SendCommand("(PS)", 4);
  // The result of this wait is not used: the return value tells only that the command was written,
  // not that the phone accepted it or that a book arrived.
  if (written) WaitOrStop(ackEvent_, 20000);
  UnlockCommands();
  InformTargetWindow(BT_EVT_PHONEBOOK_STATE, pbState_);
  return written;
}

// Holds the command lock while it waits up to 15 seconds for the download to have begun. If it has
// not, "(PQ)" is not sent and the result is false, yet the partial download is still discarded.
// Only a failed lock leaves before that.
bool CBT::CancelDownloadPhonebook() {
  if (!LockCommands()) return false;
  bool written = false;
  if (WaitOrStop(pbBegunEvent_, 15000)) {
    pbState_ = PB_IDLE;
    cancelPending_ = true;
    written = SendCommand("(PQ)", 4);
    if (written) WaitOrStop(ackEvent_, 10000);
    InformTargetWindow(BT_EVT_PHONEBOOK_STATE, PB_IDLE);
    // This releases the wait on pbEndedEvent_ that DownloadPhonebook makes while cancelPending_ is
    // set.
    ce::SetEvent(pbEndedEvent_);
  }
  UnlockCommands();
  // A book that did not come whole never replaces the stored one.
  if (sink_ != nullptr) sink_->DiscardDownload();
  return written;
}

// ---- Call lists -----------------------------------------------------------------------

int CBT::GetCallListNo(int type) {
  // A type out of range gives 0, which a caller cannot tell from an empty list.
  if (type < 0 || type > 2) return 0;
  ce::CriticalSectionLock l(&dataLock_);
  return callLists_[static_cast<size_t>(type)].Count();
}

bool CBT::GetCallListItem(int type, int i, char* buffer, int length) {
  if (type < 0 || type > 3) return false;
  ce::CriticalSectionLock l(&dataLock_);
  return callLists_[static_cast<size_t>(type)].GetItem(i, buffer, length);
}

bool CBT::ClearCallList(int type) {
  if (type < 0 || type > 2) return false;
  ce::CriticalSectionLock l(&dataLock_);
  return callLists_[static_cast<size_t>(type)].Clear();
}

// ---- Trusted phones -----------------------------------------------------------------

int CBT::GetTrustPhoneNo() {
  ce::CriticalSectionLock l(&dataLock_);
  return trust_.count;
}

bool CBT::GetTrustPhoneListEntry(int i, PhoneData* out) {
  if (out == nullptr) return false;
  // The decision is kept in a local, so a change of transState_ during the call cannot leave the
  // command lock held or release one that was not taken.
  const bool mutex = transState_ != 2;
  if (mutex && !LockCommands()) return false;
  bool ok = false;
  {
    // The data lock is taken inside the command lock and released before it; new code should keep
    // this order.
    ce::CriticalSectionLock l(&dataLock_);
    if (i >= 0 && i < trust_.count) {
      *out = trust_.slots[static_cast<size_t>(i)];
      ok = true;
    }
  }
  if (mutex) UnlockCommands();
  return ok;
}

bool CBT::GetLastConnectPhone(PhoneData* out) {
  ce::CriticalSectionLock l(&dataLock_);
  // Slot 0 stands for the last connected phone, so an empty list has no answer and gives false.
  if (out == nullptr || trust_.count == 0) return false;
  *out = trust_.slots[0];
  return true;
}

// Only an existing entry is deleted, so the last real phone is never lost by a bad index.
bool CBT::DeleteTrustListEntry(int i) {
  if (i < 0 || i >= kTrustListSize || i >= GetTrustPhoneNo()) return false;
  // The command goes out before the data lock is taken, so the lock is not held during the wait.
  // Its result is ignored and the entry is removed in either case.
  if (i == 0) SendCommandWait("(ca)", 4);
  {
    ce::CriticalSectionLock l(&dataLock_);
    // Closes the gap by moving later slots down one. With three phones and i = 1, slot 2 moves to
    // slot 1, the count becomes 2, and the slots from 2 on are blanked so no old phone data
    // remains.
    for (int k = i; k + 1 < kTrustListSize; ++k)
      trust_.slots[static_cast<size_t>(k)] = trust_.slots[static_cast<size_t>(k + 1)];
    trust_.count = std::max(0, trust_.count - 1);
    for (int k = trust_.count; k < kTrustListSize; ++k) trust_.slots[static_cast<size_t>(k)] = PhoneData{};
  }
  // The event carries 0 when the list was saved and 1 when it was not; the caller gets true either
  // way, as the entry is gone from memory.
  InformTargetWindow(BT_EVT_TRUST_LIST, SaveTrustList() ? 0 : 1);
  return true;
}

// Only sends the command; trust_ and the saved list are not changed here.
bool CBT::ClearTrustList() { return SendCommandWait("(ca)", 4); }

// ---- vCard push -------------------------------------------------------------------------

ce::DWORD CBT::SendContactsThread(void* self) {
  CBT& bt = *static_cast<CBT*>(self);
  const std::u16string list = BtDataPath(u"VCardFiles.txt");
  if (list.size() > 255) return 0;
  ce::ResetEvent(bt.sendContactsEvent_);
  // One push is run for a successful wait, and a wait that fails ends the thread.
  while (bt.WaitOrStop(bt.sendContactsEvent_, ce::INFINITE)) {
    if (DeviceFileExists(list)) bt.PushVcardFiles();
  }
  return 0;
}

void CBT::PushVcardFiles() {
  const auto data = ReadDeviceFile(BtDataPath(u"VCardFiles.txt"), 64 * 1024);
  if (!data) return;
  if (opState_ == 0) {
    // Cleared before connecting, so that a signal raised during ConnectPhoneOpp still counts in
    // the loop below.
    ce::ResetEvent(oppEvent_);
    if (ConnectPhoneOpp()) {
      // Up to four waits of 15 seconds, about a minute in all. A signal that leaves opState_ at 0
      // uses up a round too.
      for (int k = 0; k < 4 && !portQuit_; ++k) {
        if (!WaitOrStop(oppEvent_, 15000)) continue;
        if (opState_ != 0) break;
      }
    }
    if (opState_ == 0) return;
  }
  const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
  size_t pos = 0;
  while (pos < text.size() && !portQuit_) {
    // With CR LF endings the search stops at the CR, and the LF then yields an empty line, which
    // is skipped for lack of ".vcf".
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = text.size();
    // Only the examined text is cut to 199 characters; pos still moves past the whole line.
    std::string_view line = text.substr(pos, std::min<size_t>(end - pos, 199));
    pos = end + 1;
    const size_t vcf = line.find(".vcf");
    if (vcf == std::string_view::npos) continue;
    // Anything after the first ".vcf" is dropped: "anna.vcf 12" becomes "anna.vcf".
    line = line.substr(0, vcf + 4);
    // The name is joined to the settings folder and that file is deleted after reading, so a name
    // that could lead elsewhere must be skipped.
    if (!IsPlainVcardName(line)) continue;
    if (!PushVcardFile(std::string(line))) break;
  }
  // Reached after a failed card as well as after the last one, but not when no connection was
  // made.
  SendCommandWait("(qo)", 4);
}

// Brackets inside the card become "[" and "]": the protocol has no escape.
bool CBT::PushVcardFile(const std::string& name) {
  const std::u16string path = std::u16string(u"\\ShellDisk\\Shell\\BtData\\") + ce::WidenText(name);
  if (path.size() >= 256) return false;
  const auto data = ReadDeviceFile(path, 4096);
  if (!data) return false;
  std::string card;
  size_t chars = 0;
  for (uint8_t b : *data) {
    if (chars >= kVcardMaxChars) break;
    if (b == '\r') continue;  // text mode: CR LF reads as LF
    ++chars;
    if (b == '\n') {
      card += "\r\n";
      continue;
    }
    card.push_back(b == '(' ? '[' : b == ')' ? ']' : static_cast<char>(b));
  }
  while (!card.empty() && (card.back() == '\r' || card.back() == '\n')) card.pop_back();
  // The file goes before anything is sent, so a failed push cannot be repeated from it.
  DeleteDeviceFile(path);

  std::vector<std::string> commands;
  if (card.size() <= kVcardPart) {
    commands.push_back("(+" + card + ")");
  } else {
    // A card of 300 characters becomes three commands: "(+" with 128 and "=)", "(-" with 128 and
    // "=)", then "(-" with 44 and ")". The "=" marks that more follows.
    for (size_t off = 0; off < card.size(); off += kVcardPart) {
      const std::string part = card.substr(off, kVcardPart);
      const bool first = off == 0, last = off + kVcardPart >= card.size();
      commands.push_back(std::string(first ? "(+" : "(-") + part + (last ? ")" : "=)"));
    }
  }
  bool lastOk = false;
  for (const std::string& c : commands) {
    lastOk = false;
    if (!SendCommandWait(c.data(), c.size())) continue;  // an unaccepted part is skipped
    ce::ResetEvent(oppEvent_);
    // A part that gets no signal within 60 seconds abandons the remaining parts.
    if (!WaitOrStop(oppEvent_, 60000)) return false;
    lastOk = true;
  }
  // Reflects the last part only: a skipped middle part does not make the push fail, a skipped last
  // one does.
  return lastOk;
}
