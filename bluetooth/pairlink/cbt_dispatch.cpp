// CBT: the response dispatch and the handlers of connection, search and call state.
#include <algorithm>
#include <cstring>
#include <string>

#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/phonebook_entry.h"
#include "bluetooth/pairlink/phonebook_sink.h"
#include "ce/critical_section_lock.h"
#include "ce/code_page_text.h"
#include "ce/devices.h"
#include "ce/files.h"
#include "ce/kernel.h"

using namespace pairlink;

namespace {

constexpr size_t kAddressChars = 12;

std::string_view Field(const char* f, size_t size) { return {f, strnlen(f, size)}; }

// Whether an entry's text (format character, lengths, fields) holds a "<" that is not one of its
// two length bytes: the start of the next frame, run into this one.
bool HoldsFrameStart(std::string_view text) {
  const size_t numberLength = text.size() > 1 ? 2 + static_cast<uint8_t>(text[1]) : 1;
  for (size_t i = 0; i < text.size(); ++i)
    if (text[i] == '<' && i != 1 && i != numberLength) return true;
  return false;
}

}  // namespace

void CBT::PacketProcess(const Response& r, ByteSource& source) {
  // A phone-book entry whose '<' was garbled, or too long to read, reached no handler: the phone
  // sent it and it was left out.
  if (r.lostLetter == 'L' && pbState_ != PB_IDLE && !cancelPending_) ++receivedCount_;
  if (r.filePacket) {
    ftp_->CommandHandler(source);
    return;
  }
  if (r.length == 0) return;
  const char* t = reinterpret_cast<const char*>(r.buffer.data());
  const std::string_view all = r.Text();
  const char second = r.length > 1 ? t[1] : 0;
  switch (t[0]) {
    case '$': {
      const std::string_view a = Field(t + 1, 19);
      {
        ce::CriticalSectionLock l(&dataLock_);
        CopyField(address_, sizeof address_, a);
      }
      const std::u16string w = ce::WidenText(a);
      SetHklmString(kPlatformKey, u"BTMacAddress", w, static_cast<uint32_t>(w.size() * 2));
      break;
    }
    case '&': {
      {
        ce::CriticalSectionLock l(&dataLock_);
        ownNameResponseText_.assign(Field(t + 1, 64));
      }
      ce::SetEvent(ownNameResponse_);
      break;
    }
    case '@':
      OnTrustProfiles(t + 1);
      break;
    case 'A':
      OnA2dp(second);
      break;
    case 'B':
      if (second == 'b') {
        pbLastHeard_ = 0;
        ce::SetEvent(pbBegunEvent_);
      } else if (second == 'e')
        OnStoreEnd();
      else if (second == 'v') {
        Response block;
        OnReceivedVcard(source, &block);
      }
      break;
    case 'D':
      if (!searching_) break;
      if (second == 'A')
        OnDeviceFound(t + 2);
      else if (second == 'N')
        OnDeviceName(t + 2);
      else if (second == 'T')
        OnSearchEnd();
      break;
    case 'G':
      OnModemRestart();
      break;
    case 'H':
      OnHandsFree(second);
      break;
    case 'L':
      if (pbState_ != PB_IDLE) OnPhonebookEntry(all.substr(1));
      break;
    case 'M':
      OnShortMessage(all);
      break;
    case 'N': {
      {
        ce::CriticalSectionLock l(&dataLock_);
        // Only a number is kept: a bent byte leaves the caller unknown rather than a wrong number
        // in the call lists.
        const std::string_view id = Field(t + 1, r.length - 1);
        if (id.size() < 19 && IsPhoneNumber(id)) CopyField(callerId_, sizeof callerId_, id);
      }
      InformTargetWindow(BT_EVT_CALLER_ID, 0);
      break;
    }
    case 'O':
      ackResult_ = true;
      ce::SetEvent(ackEvent_);
      break;
    case 'P':
      if (second == 'F') InformTargetWindow(BT_EVT_BONDING_FAILED, 0);
      break;
    case 'R': {
      {
        ce::CriticalSectionLock l(&dataLock_);
        std::memset(callerId_, 0, sizeof callerId_);
      }
      InformTargetWindow(BT_EVT_CALLER_ID, 0);
      break;
    }
    case 'U': {
      const std::string_view text = Field(t + 1, r.length - 1);
      ce::CriticalSectionLock l(&dataLock_);
      CopyField(connected_.address, sizeof connected_.address, text.substr(0, kAddressChars));
      std::string_view name = text.size() > kAddressChars ? text.substr(kAddressChars) : std::string_view{};
      if (name.size() >= 64) name = name.substr(0, 62);
      CopyField(connected_.name, sizeof connected_.name, name);
      break;
    }
    case 'V': {
      const std::string_view id = Field(t + 1, r.length - 1);
      if (id.size() >= 19) break;
      {
        ce::CriticalSectionLock l(&dataLock_);
        CopyField(firmware_, sizeof firmware_, id);
      }
      const std::u16string w = ce::WidenText(id);
      SetHklmString(kPlatformKey, u"BtFirmWare", w, 100);
      break;
    }
    case 'Z':
      ackResult_ = false;
      ce::SetEvent(ackEvent_);
      OnRefusal(second);
      break;
    case 'd':
      OnDialUpState(second);
      break;
    case 'o':
      OnObjectPush(second);
      break;
    default:
      break;
  }
}

void CBT::WriteBluetoothStatus(int32_t value) {
  SetHklmDword(kPlatformKey, u"BluetoothStatus", static_cast<uint32_t>(value));
}

void CBT::OnHandsFree(char digit) {
  const int32_t old = hfState_;
  int32_t now = old;
  if (digit >= '0' && digit <= '6') now = digit - '0';
  if (now == BT_INCOMING_RING && old != BT_INCOMING_RING) callAnswer_ = kCallUnanswered;  // a new call
  hfState_ = now;
  WriteBluetoothStatus(now);
  // The module's word that no phone is connected is passed on even unchanged: it ends a
  // connection being set up (the phone went, or the module restarted).
  if (now != old || now == BT_ON_NOT_CONNECTED) InformTargetWindow(BT_EVT_HFP_STATE, now);
  if (old > 2 && now == 1)
    PlayNotificationSound(SOUND_DISCONNECTION);
  else if (old < 3 && now > 2)
    PlayNotificationSound(SOUND_CONNECTION);
  if (now == BT_HFP_CONNECTED) {
    AddConnectedToTrustList();
    IFConnectedSetPhoneNametoRegistry();
  }
  WaveMessage(now < 4 ? ce::WAV_LINE_IN_OFF : ce::WAV_LINE_IN_HANDSFREE, 0, nullptr);
  char mark = 0;
  {
    ce::CriticalSectionLock l(&dataLock_);
    mark = dial_.mark;
  }
  if (now == BT_CALL_ACTIVE && old == BT_OUTGOING_CALL && mark != 0) {
    if (mark == 'p')
      StartExtensionDigits();
    else
      InformTargetWindow(BT_EVT_EXTENSION_WAIT, 0);
  } else if (old == BT_INCOMING_RING && (now == BT_CALL_ACTIVE || callAnswer_ != kCallUnanswered)) {
    // A ringing call that went on is an answered one, whatever word on its answer was lost; so
    // is one the person answered with no word back before it ended.
    AddAnsweredCall();
  } else if (old == BT_INCOMING_RING) {
    // The answer's acknowledgement may be taken by the answering thread at this very moment:
    // whichever of the two settles the call first decides its list.
    int32_t open = kCallUnanswered;
    if (!callAnswer_.compare_exchange_strong(open, kCallMissed)) {
      if (open == kCallAnswerUnheard) AddAnsweredCall();
      return;
    }
    std::string id;
    {
      ce::CriticalSectionLock l(&dataLock_);
      id.assign(Field(callerId_, sizeof callerId_));
    }
    AddCallToLists(0, id);
  }
}

void CBT::OnA2dp(char digit) {
  if (digit < '0' || digit > '4') return;
  const int32_t old = a2dpState_;
  const int32_t now = digit - '0';
  a2dpState_ = now;
  WriteBluetoothStatus(now);
  if (now == old) return;
  InformTargetWindow(BT_EVT_A2DP_STATE, now);
  InformTargetWindow(BT_EVT_HFP_STATE, hfState_);
  WaveMessage(now < 4 ? ce::WAV_LINE_IN_OFF : ce::WAV_LINE_IN_A2DP, 0, nullptr);
}

void CBT::OnDeviceFound(const char* text) {
  const std::string_view address = Field(text, kAddressChars);
  {
    ce::CriticalSectionLock l(&dataLock_);
    for (int i = 0; i < foundCount_; ++i)
      if (Field(search_[static_cast<size_t>(i)].address, sizeof search_[0].address) == address) return;
    if (foundCount_ >= kSearchListSize) return;
    PhoneData& p = search_[static_cast<size_t>(foundCount_++)];
    p = PhoneData{};
    CopyField(p.address, sizeof p.address, address);
  }
  InformTargetWindow(BT_EVT_DEVICE_FOUND, 0);
}

void CBT::OnSearchEnd() {
  int32_t found = 0;
  {
    ce::CriticalSectionLock l(&dataLock_);
    found = foundCount_;
    resultCount_ = found;
    if (found > 0) {
      lastNamed_ = -1;
      for (int i = 0; i < found; ++i) {
        std::memset(search_[static_cast<size_t>(i)].name, 0, sizeof search_[0].name);
        std::memset(search_[static_cast<size_t>(i)].profiles, 0, sizeof search_[0].profiles);
      }
      foundCount_ = 0;  // now the name-query cursor
    }
  }
  if (found == 0) {
    searching_ = false;
    InformTargetWindow(BT_EVT_SEARCH_DONE, 0);
    return;
  }
  Pause(100);
  AskNextName();
}

bool CBT::AskNextName() {
  std::string address;
  {
    ce::CriticalSectionLock l(&dataLock_);
    if (foundCount_ >= resultCount_) return false;
    address.assign(Field(search_[static_cast<size_t>(foundCount_)].address, sizeof search_[0].address));
  }
  return SendText("(S" + address + ")", false);
}

void CBT::OnDeviceName(const char* text) {
  const std::string_view all = Field(text, kResponseBufferSize);
  const std::string_view address = all.substr(0, std::min(all.size(), kAddressChars));
  std::string_view name = all.size() > kAddressChars ? all.substr(kAddressChars) : std::string_view{};
  bool named = false;
  for (int i = 0; i < resultCount_; ++i) {
    if (ce::WaitForSingleObject(searchAbortEvent_, 10) == ce::WAIT_OBJECT_0) {
      searching_ = false;  // the auto-reset event is cleared by the wait
      return;
    }
    ce::CriticalSectionLock l(&dataLock_);
    PhoneData& p = search_[static_cast<size_t>(i)];
    if (named || Field(p.address, sizeof p.address) != address) continue;
    CopyField(p.name, sizeof p.name, name.empty() ? address : name.substr(0, 64));
    lastNamed_ = i;
    named = true;
  }
  if (named) InformTargetWindow(BT_EVT_DEVICE_NAME, 0);
  {
    ce::CriticalSectionLock l(&dataLock_);
    ++foundCount_;
  }
  if (!AskNextName()) {
    searching_ = false;
    InformTargetWindow(BT_EVT_SEARCH_DONE, 0);
  }
}

// The module started again: every link is gone. A download in progress is interrupted and a
// search ends with what it found so far (nothing: the list is cleared).
void CBT::OnModemRestart() {
  if (pbState_ != PB_IDLE && !cancelPending_) EndBrokenDownload();
  ftp_->OnLinkLost();
  const bool wasSearching = searching_.exchange(false);
  if (LockCommands()) {
    {
      ce::CriticalSectionLock l(&dataLock_);
      search_ = {};
      foundCount_ = 0;
      resultCount_ = 0;
    }
    UnlockCommands();
  }
  if (wasSearching) InformTargetWindow(BT_EVT_SEARCH_DONE, 0);
  SendText("($)", false);
}

void CBT::OnRefusal(char code) {
  if (code == '2' || code == '6') {
    const bool downloading = pbState_ != PB_IDLE;
    pbState_ = PB_IDLE;
    if (downloading && sink_ != nullptr) sink_->DiscardDownload();
    InformTargetWindow(BT_EVT_PHONEBOOK_STATE, code == '2' ? PB_PHONE_BUSY : PB_NOT_SUPPORTED);
  }
}

void CBT::OnDialUpState(char digit) {
  switch (digit) {
    case '1':
      dunStatus_ = 1;
      SetHklmString(kPlatformKey, u"LatConnProfile", u"0", 4);
      transState_ = 1;
      InformTargetWindow(BT_EVT_DUN_STATE, 1);
      break;
    case '2':
      dunStatus_ = 2;
      break;
    case '3': {
      dunStatus_ = 3;
      {
        ce::CriticalSectionLock l(&dataLock_);
        const std::string_view target = Field(address_, sizeof address_);
        auto take = [&](const PhoneData& p) {
          if (target.empty() || Field(p.address, sizeof p.address) != target) return;
          CopyField(connected_.address, sizeof connected_.address, target);
          CopyField(connected_.name, sizeof connected_.name, Field(p.name, 28));
        };
        for (const PhoneData& p : search_) take(p);
        for (int i = 0; i < trust_.count; ++i) take(trust_.slots[static_cast<size_t>(i)]);
      }
      SetHklmString(kPlatformKey, u"LatConnProfile", u"8", 4);
      SetHklmString(u"Platform\\BtTrustList\\LatestConProf", u"0", u"8", 2);
      transState_ = 2;
      InformTargetWindow(BT_EVT_DUN_STATE, 2);
      break;
    }
    default:
      break;
  }
}

void CBT::OnObjectPush(char c) {
  static constexpr char kCodes[] = "123ABC";
  const char* hit = c != 0 ? std::strchr(kCodes, c) : nullptr;
  if (hit != nullptr) opState_ = static_cast<int32_t>(hit - kCodes);
  ce::SetEvent(oppEvent_);
}

void CBT::OnTrustProfiles(const char* text) {
  const std::string_view all = Field(text, kResponseBufferSize);
  if (all.size() < kAddressChars + 2) return;
  {
    ce::CriticalSectionLock l(&dataLock_);
    if (trust_.count == 0) return;
    PhoneData& first = trust_.slots[0];
    CopyField(first.profiles, sizeof first.profiles, all.substr(kAddressChars, 2));
    CopyField(connected_.profiles, sizeof connected_.profiles, all.substr(kAddressChars, 2));
  }
  SaveTrustList();
  InformTargetWindow(BT_EVT_TRUST_PROFILES, 0);
}

bool CBT::SaveTrustList() {
  TrustList copy;
  {
    ce::CriticalSectionLock l(&dataLock_);
    copy = trust_;
  }
  WriteTrustListRegistry(copy);
  return SaveTrustListFile(copy);
}

void CBT::AddConnectedToTrustList() {
  {
    ce::CriticalSectionLock l(&dataLock_);
    const std::string_view address = Field(connected_.address, sizeof connected_.address);
    if (address.empty()) return;
    const char profile = LastProfileChar(connectingProfile_);
    int slot = -1;
    for (int i = 0; i < trust_.count; ++i)
      if (Field(trust_.slots[static_cast<size_t>(i)].address, kAddressChars) == address.substr(0, kAddressChars)) {
        slot = i;
        break;
      }
    if (slot >= 0) {
      const PhoneData moved = trust_.slots[static_cast<size_t>(slot)];
      for (int i = slot; i > 0; --i) trust_.slots[static_cast<size_t>(i)] = trust_.slots[static_cast<size_t>(i - 1)];
      trust_.slots[0] = moved;
      if (connected_.lastProfile != moved.lastProfile && profile != 0) trust_.slots[0].lastProfile = profile;
    } else {
      for (int i = kTrustListSize - 1; i > 0; --i)
        trust_.slots[static_cast<size_t>(i)] = trust_.slots[static_cast<size_t>(i - 1)];
      trust_.slots[0] = connected_;
      // A new phone also records the profile it came with, so a later reconnection knows it.
      if (profile != 0) trust_.slots[0].lastProfile = profile;
      trust_.slots[0].lastProfileEnd = 0;
      for (int i = 0; i < resultCount_; ++i) {
        if (Field(search_[static_cast<size_t>(i)].address, kAddressChars) != address.substr(0, kAddressChars)) continue;
        for (int k = i; k + 1 < kSearchListSize; ++k)
          search_[static_cast<size_t>(k)] = search_[static_cast<size_t>(k + 1)];
        search_[kSearchListSize - 1] = PhoneData{};
        resultCount_ = resultCount_ - 1;
        if (foundCount_ > resultCount_) foundCount_ = resultCount_;
        break;
      }
      if (trust_.count < kTrustListSize) ++trust_.count;
    }
  }
  // Value 1: the list changed but its file could not take it.
  InformTargetWindow(BT_EVT_TRUST_LIST, SaveTrustList() ? 0 : 1);
}

void CBT::AddCallToLists(int list, const std::string& number) {
  ce::CriticalSectionLock l(&dataLock_);
  callLists_[static_cast<size_t>(list)].Add(number);
  callLists_[3].Add(number);
}

void CBT::AddAnsweredCall() {
  int32_t state = callAnswer_;
  do {
    if (state == kCallAnswered || state == kCallMissed) return;  // settled already
  } while (!callAnswer_.compare_exchange_weak(state, kCallAnswered));
  std::string id;
  {
    ce::CriticalSectionLock l(&dataLock_);
    id.assign(Field(callerId_, sizeof callerId_));
  }
  AddCallToLists(2, id);
}

void CBT::OnPhonebookEntry(std::string_view text) {
  if (pbState_ == PB_IDLE || cancelPending_) return;
  ++receivedCount_;
  const bool stalled = PhonebookStreamStalled();
  const auto entry = ParsePhonebookEntry(text);
  // A frame start inside an unreadable entry means the stream was cut (lost or garbled bytes);
  // a silence mid-store means entries were lost. Neither shows in any count the phone sends.
  if (stalled || (!entry && HoldsFrameStart(text))) {
    EndBrokenDownload();
    return;
  }
  if (!entry || sink_ == nullptr) return;
  if (!sink_->AddContact(entry->name, entry->number)) return;
  InformTargetWindow(BT_EVT_CONTACT_SAVED, ++downloadCount_);
}

// A phone streams a store without pause; a silence of this long between two of its entries
// means the link stalled and what the phone sent meanwhile is lost.
constexpr uint32_t kPbStreamStallMs = 3000;

bool CBT::PhonebookStreamStalled() {
  const uint32_t now = std::max<uint32_t>(ce::GetTickCount(), 1);
  const uint32_t last = pbLastHeard_.exchange(now);
  return last != 0 && now - last >= kPbStreamStallMs;
}

void CBT::EndBrokenDownload() {
  int32_t state = pbState_;
  do {
    if (state == PB_IDLE) return;  // ended already, by the other thread that found it broken
  } while (!pbState_.compare_exchange_weak(state, PB_IDLE));
  if (sink_ != nullptr) sink_->DiscardDownload();
  InformTargetWindow(BT_EVT_PHONEBOOK_STATE, PB_STREAM_BROKEN);
}

// A silence that swallowed the rest of a store and its end report leaves nothing to read: the watch
// of the module's line finds it.
void CBT::WatchPhonebookStream() {
  const int32_t state = pbState_;
  if ((state != PB_FIRST_STORE && state != PB_SECOND_STORE) || cancelPending_) return;
  const uint32_t last = pbLastHeard_;
  if (last != 0 && std::max<uint32_t>(ce::GetTickCount(), 1) - last >= kPbStreamStallMs) EndBrokenDownload();
}

void CBT::OnStoreEnd() {
  ce::SetEvent(pbEndedEvent_);
  if ((pbState_ == PB_FIRST_STORE || pbState_ == PB_SECOND_STORE) && !cancelPending_ && PhonebookStreamStalled()) {
    EndBrokenDownload();
    return;
  }
  const int32_t state = pbState_;
  if (state == PB_FIRST_STORE) {
    pbLastHeard_ = 0;  // the second store is asked for after a pause: no silence to count until it begins
    // The second store is asked for on a thread of its own: its acknowledgement, and the entries
    // the phone streams meanwhile, come in through this thread.
    if (secondStoreThread_ != nullptr) {
      if (ce::WaitForSingleObject(secondStoreThread_, 0) != ce::WAIT_OBJECT_0) return;
      ce::CloseHandle(secondStoreThread_);
      secondStoreThread_ = ce::HANDLE{};
    }
    secondStoreThread_ = ce::CreateThread(nullptr, 0, &CBT::SecondStoreThread, this, 0, nullptr);
  } else if (state == PB_SECOND_STORE) {
    pbState_ = PB_IDLE;
    InformTargetWindow(BT_EVT_PHONEBOOK_STATE, PB_IDLE);
    if (sink_ != nullptr) sink_->SaveDatabase();
  }
}

ce::DWORD CBT::SecondStoreThread(void* self) {
  CBT& bt = *static_cast<CBT*>(self);
  bool locked = false;
  if (!bt.cancelPending_) {
    locked = bt.LockCommands();
    if (!locked) return 0;
    bt.Pause(2500);
  }
  if (!bt.cancelPending_ && !bt.portQuit_) {
    // Only a download still in its first store goes on (a module restart ends it meanwhile). The
    // phone program hears of the second store before its answer: a refusal ends the download at once.
    int32_t first = PB_FIRST_STORE;
    if (bt.pbState_.compare_exchange_strong(first, PB_SECOND_STORE)) {
      ce::ResetEvent(bt.pbBegunEvent_);
      ce::ResetEvent(bt.pbEndedEvent_);
      bt.InformTargetWindow(BT_EVT_PHONEBOOK_STATE, PB_SECOND_STORE);
      if (bt.SendCommand("(PP)", 4)) bt.WaitOrStop(bt.ackEvent_, 10000);
    }
    bt.UnlockCommands();
    return 0;
  }
  ce::ResetEvent(bt.pbBegunEvent_);
  ce::ResetEvent(bt.pbEndedEvent_);
  bt.pbState_ = PB_IDLE;
  if (locked) bt.UnlockCommands();
  return 0;
}

// "Bv": one byte, bytes up to and including 'v', a big-endian length, then the vCard. The block
// streams whole into the file; only the first 510 bytes stay in the response buffer.
void CBT::OnReceivedVcard(ByteSource& source, Response* block) {
  uint8_t b = 0;
  if (!source.ReadByte(&b)) return;
  do {
    if (!source.ReadByte(&b)) return;
  } while (b != 'v');
  uint8_t hi = 0, lo = 0;
  if (!source.ReadByte(&hi) || !source.ReadByte(&lo)) return;
  const uint16_t size = GetPacketSize(hi, lo);
  const std::u16string path = u"\\MyFlashDisk\\vCard.vcf";
  ce::HANDLE f = ce::CreateFile(path.c_str(), ce::GENERIC_WRITE, 0, nullptr, ce::CREATE_ALWAYS,
                                ce::FILE_ATTRIBUTE_NORMAL, nullptr);
  const bool open = f != nullptr && f != ce::INVALID_HANDLE_VALUE;
  uint8_t chunk[256];
  size_t inChunk = 0;
  block->Reset();
  auto flush = [&] {
    ce::DWORD written = 0;
    if (open && inChunk > 0) ce::WriteFile(f, chunk, static_cast<ce::DWORD>(inChunk), &written, nullptr);
    inChunk = 0;
  };
  bool complete = true;
  for (uint32_t i = 0; i < size; ++i) {
    if (!source.ReadByte(&b)) {
      complete = false;
      break;
    }
    if (block->length < kResponseMaxStored) block->buffer[block->length++] = b;
    chunk[inChunk++] = b;
    if (inChunk == sizeof chunk) flush();
  }
  flush();
  if (open) ce::CloseHandle(f);
  if (complete) InformTargetWindow(BT_EVT_VCARD_STORED, 0);
}
