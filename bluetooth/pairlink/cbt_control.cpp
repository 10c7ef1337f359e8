// CBT: power, search, naming, connections, calls, sounds and audio routing, dial-up watch.
#include <algorithm>
#include <cstring>
#include <string>

#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/phonebook_sink.h"
#include "ce/critical_section_lock.h"
#include "ce/code_page_text.h"
#include "ce/audio.h"
#include "ce/devices.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/ras.h"

using namespace pairlink;

namespace {

std::string_view Field(const char* f, size_t size) { return {f, strnlen(f, size)}; }

// Exactly 12 hexadecimal digits pass. Callers view 13 bytes of a string, so a longer one shows up
// as 13 characters and is refused instead of being cut to fit.
bool IsHexAddress(std::string_view a) {
  if (a.size() != 12) return false;
  for (char c : a)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Looks at no more than maxLen + 1 bytes: with a limit of 7, an 8-digit text measures 8 and fails
// without its end being sought.
bool CStringOk(const char* s, size_t maxLen) { return s != nullptr && strnlen(s, maxLen + 1) <= maxLen; }

constexpr char kDialChars[] = "0123456789*#.,+";
// strchr also matches the terminating zero of this set, so a zero character must be excluded
// before the lookup, as SendDTMF does.
constexpr char kToneChars[] = "0123456789*#";

}  // namespace

// ---- Power --------------------------------------------------------------------------

bool CBT::SetPowerOnOff(bool on) {
  if (on) HangUpRAS();
  const bool done = SetPowerOnOffOnly(on);
  // The registry holds 1 only after a successful switch-on. DialUpDetectThread reads this value
  // and leaves line and reconnection alone while it is 0.
  const uint8_t value = on && done ? 1 : 0;
  SetHklmBinary(kPlatformKey, u"BTPowerSetting", &value, 1);
  return done;
}

// False when the command mutex was not obtained and nothing was switched.
bool CBT::SetPowerOnOffOnly(bool on) {
  if (!LockCommands()) return false;
  uint32_t value = on ? 1 : 0;
  ce::KernelIoControl(ce::IOCTL_HAL_BT_POWER, &value, sizeof value, nullptr, 0, nullptr);
  if (!on) {
    // Feeds the hands-free handler the digit for power off, so the state falls without waiting for
    // a report from a module that has just been switched off.
    OnHandsFree('0');
    // A running phone-book download can't finish any more: what it has gathered is discarded and
    // the phone program is told it is idle.
    if (pbState_ != PB_IDLE) {
      pbState_ = PB_IDLE;
      if (sink_ != nullptr) sink_->DiscardDownload();
      InformTargetWindow(BT_EVT_PHONEBOOK_STATE, PB_IDLE);
    }
  }
  searching_ = false;
  UnlockCommands();
  return true;
}

// Asks the kernel for the real power state and brings hfState_ into line with it. False means off
// or that the query failed, in which case no state changes.
bool CBT::GetPowerOnOff() {
  uint8_t out[100] = {};
  ce::DWORD got = 0;
  if (!ce::KernelIoControl(ce::IOCTL_HAL_BT_POWER_STATE, nullptr, 0, out, sizeof out, &got)) return false;
  const bool on = out[0] != 0;
  const int32_t state = hfState_;
  // Only a contradiction is corrected: on with state 0 becomes 1, off with a state above 0 becomes
  // 0. On with state 3 keeps its connection.
  if ((on && state == BT_POWER_OFF) || (!on && state > BT_POWER_OFF)) {
    const int32_t now = on ? BT_ON_NOT_CONNECTED : BT_POWER_OFF;
    hfState_ = now;
    if (!on) {
      ce::CriticalSectionLock l(&dataLock_);
      resultCount_ = 0;
      foundCount_ = 0;
      search_ = {};
    }
    WriteBluetoothStatus(now);
    InformTargetWindow(BT_EVT_HFP_STATE, now);
    transState_ = 0;
    InformTargetWindow(BT_EVT_DUN_STATE, 0);
  }
  return on;
}

// ---- Search and naming -------------------------------------------------------------

bool CBT::SearchPhone() {
  GetPowerOnOff();
  SetHklmString(kPlatformKey, u"LatConnProfile", u"0", 4);
  if (searching_ || hfState_ == BT_POWER_OFF) return false;
  {
    ce::CriticalSectionLock l(&dataLock_);
    search_ = {};
  }
  ce::Sleep(100);
  if (!LockCommands()) return false;
  ce::ResetEvent(searchAbortEvent_);
  const bool written = SendCommand("(sz)", 4);
  if (written) {
    {
      ce::CriticalSectionLock l(&dataLock_);
      foundCount_ = 0;
    }
    searching_ = true;
    // The mutex stays held for up to 10 s until the module answers, keeping other commands out.
    // The answer does not change the result, which tells only whether "(sz)" was written.
    WaitOrStop(ackEvent_, 10000);
  }
  UnlockCommands();
  return written;
}

bool CBT::CancelSearch() {
  const bool was = searching_.exchange(false);
  ce::ResetEvent(searchAbortEvent_);
  const bool ack = SendCommandWait("(sy)", 4);
  ce::Sleep(was ? 2500 : 1500);
  return ack;
}

bool CBT::GetPhoneListEntry(int i, PhoneData* out) {
  if (out == nullptr || !LockCommands()) return false;
  bool ok = false;
  {
    ce::CriticalSectionLock l(&dataLock_);
    if (i >= 0 && i < resultCount_) {
      *out = search_[static_cast<size_t>(i)];
      // Search results are reported as not paired, whatever the slot holds; only the copy is
      // changed.
      out->paired = 0;
      ok = true;
    }
  }
  UnlockCommands();
  return ok;
}

bool CBT::GetLastFindedDevice(PhoneData* out) {
  ce::CriticalSectionLock l(&dataLock_);
  if (out == nullptr || lastNamed_ < 0 || lastNamed_ >= kSearchListSize) return false;
  *out = search_[static_cast<size_t>(lastNamed_)];
  return true;
}

bool CBT::ClearPhoneList() {
  {
    ce::CriticalSectionLock l(&dataLock_);
    // The counts drop under dataLock_ alone, so the list counts as empty even when the command
    // mutex can't be had and the records stay.
    foundCount_ = 0;
    resultCount_ = 0;
  }
  if (LockCommands()) {
    {
      ce::CriticalSectionLock l(&dataLock_);
      search_ = {};
    }
    UnlockCommands();
  }
  return true;
}

// The counts fall only when an entry was removed.
bool CBT::RemovePhoneFromPhoneList(const PhoneData* phone) {
  if (phone == nullptr || !LockCommands()) return true;
  {
    ce::CriticalSectionLock l(&dataLock_);
    const std::string_view address = Field(phone->address, sizeof phone->address);
    for (int i = 0; i < kSearchListSize; ++i) {
      if (Field(search_[static_cast<size_t>(i)].address, sizeof search_[0].address) != address) continue;
      // Closes the gap: removing index 2 moves 3 to 2, 4 to 3 and so on to the end, then the freed
      // last slot is blanked.
      for (int k = i; k + 1 < kSearchListSize; ++k)
        search_[static_cast<size_t>(k)] = search_[static_cast<size_t>(k + 1)];
      search_[kSearchListSize - 1] = PhoneData{};
      const int32_t n = std::max(0, std::max(foundCount_, resultCount_.load()) - 1);
      foundCount_ = n;
      resultCount_ = n;
      break;
    }
  }
  UnlockCommands();
  return true;
}

bool CBT::SendGetProfile(const char* address) {
  if (address == nullptr || !IsHexAddress(Field(address, 13))) return false;
  return SendText(std::string("(@") + address + ")", false);
}

// The PIN is digits only, at most 7.
bool CBT::SetPinCode(const char* pin) {
  if (!CStringOk(pin, 7)) return false;
  for (const char* p = pin; *p != 0; ++p)
    if (*p < '0' || *p > '9') return false;
  return SendText(std::string("(D") + pin + ")", true);
}

// Gives up after 10 s without the module's answer.
bool CBT::GetPNDName(char* buffer) {
  if (buffer == nullptr) return false;
  // Must be raised before the command goes out, because OwnNameThread keeps and signals the name
  // only while it is set. Clearing ownNameReady_ drops a signal left by an earlier request.
  ownNameWanted_ = true;
  ce::ResetEvent(ownNameReady_);
  const bool ack = SendCommandWait("(&)", 3);
  const bool came = ack && WaitOrStop(ownNameReady_, 10000);
  if (came) {
    ce::CriticalSectionLock l(&dataLock_);
    std::memcpy(buffer, ownName_, sizeof ownName_);
  }
  ownNameWanted_ = false;
  ce::ResetEvent(ownNameReady_);
  return came;
}

// A new own name may not hold brackets or control characters: after a ")" the rest would run
// as commands.
bool CBT::ChangePNDName(const char* name) {
  if (!CStringOk(name, 64)) return false;
  for (const char* p = name; *p != 0; ++p) {
    // As unsigned, bytes from 0x80 up are not mistaken for control characters, so 8-bit names
    // pass.
    const auto c = static_cast<uint8_t>(*p);
    if (c < 0x20 || c == 0x7F || c == '(' || c == ')' || c == '<' || c == '>') return false;
  }
  return SendText(std::string("(t") + name + ")", true);
}

// ---- Connections -------------------------------------------------------------------

bool CBT::SendConnect(const char* address, int profile) {
  // Noted before sending, so GetConProfile already names the profile when the first report comes
  // in.
  connectingProfile_ = profile;
  if (address == nullptr || !IsHexAddress(Field(address, 36))) return false;
  // Profile 2 for 0123456789AB gives "(R0123456789AB2)".
  return SendText(std::string("(R") + address + std::to_string(profile) + ")", true);
}

bool CBT::ConnectPhone(int i) {
  PhoneData p{};
  {
    ce::CriticalSectionLock l(&dataLock_);
    if (i < 0 || i >= resultCount_) return false;
    // Copied so that dataLock_ is free during the wait for the answer; the receive side needs it
    // to update the lists.
    p = search_[static_cast<size_t>(i)];
  }
  phoneIndex_ = i;
  if (!LockCommands()) return false;
  const bool valid = IsHexAddress(Field(p.address, sizeof p.address));
  SendConnect(p.address, PROFILE_HFP);
  UnlockCommands();
  return valid;
}

bool CBT::ConnectPhoneAddress(const char* address) {
  if (address == nullptr || !IsHexAddress(Field(address, 13))) return false;
  ce::SetEvent(searchAbortEvent_);
  if (!LockCommands()) return false;
  SendConnect(address, PROFILE_HFP);
  UnlockCommands();
  // True means the address was valid and the mutex obtained; the module's answer isn't part of it.
  return true;
}

bool CBT::ConnectA2DPAddress(const char* address) {
  if (address == nullptr || !IsHexAddress(Field(address, 13))) return false;
  ce::SetEvent(searchAbortEvent_);
  if (!LockCommands()) return false;
  SendConnect(address, PROFILE_A2DP);
  UnlockCommands();
  return true;
}

bool CBT::ConnectDUNAddress(const char* address) {
  if (address == nullptr || !IsHexAddress(Field(address, 13))) return false;
  {
    ce::CriticalSectionLock l(&dataLock_);
    CopyField(address_, sizeof address_, Field(address, 13));
  }
  ce::SetEvent(searchAbortEvent_);
  if (!LockCommands()) return false;
  SendConnect(address, PROFILE_DUN);
  UnlockCommands();
  return true;
}

bool CBT::ConnectTrustPhone(int i) {
  PhoneData p{};
  {
    ce::CriticalSectionLock l(&dataLock_);
    if (i < 0 || i >= trust_.count) return false;
    p = trust_.slots[static_cast<size_t>(i)];
  }
  if (!IsHexAddress(Field(p.address, sizeof p.address))) return false;
  SendConnect(p.address, PROFILE_HFP);
  return true;
}

bool CBT::ConnectPhoneOpp() {
  PhoneData p{};
  {
    ce::CriticalSectionLock l(&dataLock_);
    p = connected_;
  }
  if (!IsHexAddress(Field(p.address, sizeof p.address))) return false;
  SendConnect(p.address, PROFILE_OPP);
  return true;
}

bool CBT::ConnectLastConnect() {
  if (!LockCommands()) return false;
  const bool written = SendCommand("(sh)", 4);
  if (written) {
    searching_ = false;
    WaitOrStop(ackEvent_, 10000);
  }
  UnlockCommands();
  return written;
}

bool CBT::SearchNConnectTrustedPhone() {
  if (!LockCommands()) return false;
  const bool written = SendCommand("(sx)", 4);
  if (written) {
    searching_ = false;
    WaitOrStop(ackEvent_, 10000);
  }
  UnlockCommands();
  return written;
}

bool CBT::DisconnectPhone(bool wait) {
  if (!LockCommands()) return false;
  const bool result = wait ? SendCommandWait("(qq)", 4) : SendCommand("(qq)", 4);
  {
    ce::CriticalSectionLock l(&dataLock_);
    connected_ = PhoneData{};
  }
  UnlockCommands();
  return result;
}

bool CBT::DisconnectA2DP(bool wait) { return DisconnectPhone(wait); }

void CBT::DisconnectDUN() {
  dunModem_->DoDunHanpUp();
  uint32_t value = 1;
  ce::KernelIoControl(ce::IOCTL_HAL_DUN_RELEASE, &value, sizeof value, nullptr, 0, nullptr);
  ce::Sleep(250);
  value = 0;
  ce::KernelIoControl(ce::IOCTL_HAL_DUN_RELEASE, &value, sizeof value, nullptr, 0, nullptr);
  // State 1 in both variables is what DoReconnectProcedure requires, so an automatic reconnection
  // can follow.
  hfState_ = BT_ON_NOT_CONNECTED;
  dunStatus_ = 1;
  WriteBluetoothStatus(1);
  PlayNotificationSound(SOUND_DUN_FAILED);
}

void CBT::SetNowConnectPhoneByPhoneData(const PhoneData* phone) {
  if (phone == nullptr) return;
  ce::CriticalSectionLock l(&dataLock_);
  connected_ = *phone;
}

void CBT::GetNowConnectPhone(PhoneData* out) {
  if (out == nullptr) return;
  ce::CriticalSectionLock l(&dataLock_);
  *out = connected_;
}

// True when a name was copied.
bool CBT::GetNowConnectPhoneName(char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return false;
  // Looks 11 times with 200 ms between, about 2 s in all, as the name may arrive after the
  // connection. The lock is released before each sleep so that it can be stored.
  for (int i = 0; i <= 10; ++i) {
    {
      ce::CriticalSectionLock l(&dataLock_);
      const std::string_view name = Field(connected_.name, sizeof connected_.name);
      if (!name.empty()) {
        if (static_cast<int>(name.size()) >= length - 1) return false;
        CopyField(buffer, static_cast<size_t>(length), name);
        return true;
      }
    }
    if (i < 10) ce::Sleep(200);
  }
  return false;
}

// ---- Calls --------------------------------------------------------------------------

bool CBT::Dial(const char* number) {
  if (!LockCommands()) return false;
  bool written = false;
  if (CStringOk(number, 40)) {
    DialRecord rec;
    size_t kept = 0, ext = 0;
    const char* p = number;
    for (; *p != 0; ++p) {
      if (*p == 'p' || *p == 'w') {
        rec.mark = *p++;
        break;
      }
      if (std::strchr(kDialChars, *p) != nullptr && kept < sizeof rec.digits - 1) rec.digits[kept++] = *p;
    }
    if (rec.mark != 0)
      for (; *p != 0 && ext < sizeof rec.extension - 1; ++p) rec.extension[ext++] = *p;
    // A number with no dialable character, or with more than 35, is not sent.
    if (kept > 0 && kept <= 35) {
      {
        ce::CriticalSectionLock l(&dataLock_);
        dial_ = rec;
      }
      written = SendText(std::string("(i") + rec.digits + ")", false);
      AddCallToLists(1, number);
    }
  }
  UnlockCommands();
  return written;
}

bool CBT::AnswerPhone() {
  bool unanswered = false;
  if (!SendCommandWait("(a)", 3, &unanswered)) {
    // No word back on a silent link: the phone may well have taken the call, and the call's
    // report or its end says whether it went on.
    int32_t none = kCallUnanswered;
    // Exchanges only from kCallUnanswered: if the call has meanwhile been filed as answered or
    // missed, that final state stands.
    if (unanswered) callAnswer_.compare_exchange_strong(none, kCallAnswerUnheard);
    return false;
  }
  AddAnsweredCall();
  return true;
}

bool CBT::HangPhone() { return EndCall("(h)"); }
bool CBT::RejectCall() { return EndCall("(r)"); }

// The module reports the call's end right after it acknowledges the hang-up. A report lost on a
// silent link would leave the call on the screen with nothing left that ends it: the call that
// the module took the hang-up for is over.
constexpr ce::DWORD kCallEndReportMs = 1000;

bool CBT::EndCall(const char* command) {
  if (!SendCommandWait(command, 3)) return false;
  // Polls up to 20 times at 50 ms for the receive thread to move the state out of the call range,
  // 4 to 6.
  for (ce::DWORD waited = 0; waited < kCallEndReportMs; waited += 50) {
    const int32_t state = hfState_;
    if (state < BT_OUTGOING_CALL || state > BT_CALL_ACTIVE) return true;
    Pause(50);
  }
  // No report came: '0' + 3 is the digit '3', passed to the handler as if the module had reported
  // a connected phone without a call.
  if (hfState_ >= BT_OUTGOING_CALL && hfState_ <= BT_CALL_ACTIVE) OnHandsFree('0' + BT_HFP_CONNECTED);
  return true;
}

bool CBT::SendDTMF(char c) {
  if (c == 0 || std::strchr(kToneChars, c) == nullptr) return false;
  const char cmd[4] = {'(', 'g', c, ')'};
  return SendCommandWait(cmd, 4);
}

bool CBT::GetCallId(char* buffer, int length) {
  if (buffer == nullptr || length <= 0 || !LockCommands()) return false;
  bool ok = false;
  {
    ce::CriticalSectionLock l(&dataLock_);
    const std::string_view id = Field(callerId_, sizeof callerId_);
    if (static_cast<int>(id.size()) < length) {
      CopyField(buffer, static_cast<size_t>(length), id);
      ok = true;
    }
  }
  UnlockCommands();
  return ok;
}

bool CBT::SetMuteOnOff() { return SendCommandWait("(f0)", 4); }

// Opens the wave device anew for each message. With out given, the answer is folded to 0 or 1, and
// 0xFFFFFFFF marks a refused request; if the device can't be opened, out keeps the caller's value.
void CBT::WaveMessage(uint32_t code, uint32_t value, uint32_t* out) {
  ce::HANDLE wav = ce::CreateFile(u"WAV1:", ce::GENERIC_READ | ce::GENERIC_WRITE,
                                  ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (wav == nullptr || wav == ce::INVALID_HANDLE_VALUE) return;
  ce::WAVE_CONTROL_RECORD rec{0, code, 0, 0, value};
  uint32_t answer = 0;
  ce::DWORD got = 0;
  const bool ok = ce::DeviceIoControl(wav, ce::IOCTL_WAV_MESSAGE, &rec, sizeof rec, out != nullptr ? &answer : nullptr,
                                      out != nullptr ? 4 : 0, &got, nullptr) != 0;
  if (out != nullptr) *out = ok ? (answer != 0 ? 1u : 0u) : 0xFFFFFFFFu;
  ce::CloseHandle(wav);
}

bool CBT::GetMuteStatus() {
  uint32_t out = 0;
  WaveMessage(ce::WAV_GET_MUTE, 0, &out);
  return out == 1;
}

void CBT::SetMute(bool mute) {
  uint32_t out = 0;
  WaveMessage(ce::WAV_GET_MUTE, 0, &out);
  if (out != 0xFFFFFFFFu && (out == 1) == mute) return;
  WaveMessage(ce::WAV_SET_MUTE, mute ? 1 : 0, nullptr);
}

bool CBT::GetFirmwareId(char* buffer, int length) {
  if (buffer == nullptr || length <= 0) return false;
  ce::CriticalSectionLock l(&dataLock_);
  const std::string_view id = Field(firmware_, sizeof firmware_);
  if (static_cast<int>(id.size()) > length - 1) return false;
  CopyField(buffer, static_cast<size_t>(length), id);
  return true;
}

void CBT::HangUpRAS() {
  if (transState_ != 2) return;
  ce::RASCONN conn{};
  conn.dwSize = sizeof conn;
  ce::DWORD bytes = sizeof conn, count = 0;
  if (ce::RasEnumConnections(&conn, &bytes, &count) != 0 || count == 0) return;
  // Only a connection whose entry name starts with "BT" is hung up, so other dial-up connections
  // stay.
  if (conn.szEntryName[0] != u'B' || conn.szEntryName[1] != u'T') return;
  ce::RasHangUp(conn.hrasconn);
  ce::Sleep(3000);
  for (int i = 0; i < 60; ++i) {
    ce::RASCONNSTATUS status{};
    status.dwSize = sizeof status;
    // RAS closes the connection in the background; the handle turning invalid shows it is done.
    // After the fixed 3 s this adds 60 checks of 50 ms, about another 3 s at most.
    if (ce::RasGetConnectStatus(conn.hrasconn, &status) == ce::ERROR_INVALID_HANDLE) break;
    ce::Sleep(50);
  }
}

void CBT::PlayNotificationSound(_SOUND_TYPE_ type) {
  static constexpr const char16_t* kSounds[4] = {
      u"\\ShellDisk\\Shell\\btdisconnection.wav", u"\\ShellDisk\\Shell\\beconnection.wav",
      u"\\ShellDisk\\Shell\\dundialupfail.wav", u"\\ShellDisk\\Shell\\dundialupok.wav"};
  if (type < 0 || type > 3) return;
  // Automatic attempts come round again and again, so their failures stay silent; the success
  // sounds still play.
  if (reconnecting_ && (type == SOUND_DISCONNECTION || type == SOUND_DUN_FAILED)) return;
  ce::PlaySound(kSounds[type], ce::HMODULE{}, ce::SND_FILENAME | ce::SND_ASYNC | ce::SND_NOSTOP);
}

void CBT::IFConnectedSetPhoneNametoRegistry() {
  std::string name;
  {
    ce::CriticalSectionLock l(&dataLock_);
    if (trust_.count > 0) name.assign(Field(trust_.slots[0].name, sizeof trust_.slots[0].name));
  }
  if (!name.empty()) SetHklmString(kPlatformKey, u"PhoneName", ce::WidenText(name), 128);
  const char16_t* profile = transState_ == 2 ? u"[DUN]" : hfState_ == BT_HFP_CONNECTED ? u"[HFP]" : u" ";
  const std::u16string p = profile;
  // Size in bytes with terminator: "[DUN]" has 5 characters, (5 + 1) * 2 = 12.
  SetHklmString(kPlatformKey, u"ProfileName", p, static_cast<uint32_t>((p.size() + 1) * 2));
}

// ---- Threads of calls and dial-up --------------------------------------------------

void CBT::StartExtensionDigits() {
  if (extensionThread_ != nullptr) {
    if (ce::WaitForSingleObject(extensionThread_, 0) != ce::WAIT_OBJECT_0) return;  // still sending
    // The finished thread's handle is closed before a new one takes its place, or it would leak.
    ce::CloseHandle(extensionThread_);
    extensionThread_ = ce::HANDLE{};
  }
  {
    ce::CriticalSectionLock l(&dataLock_);
    dial_.readPos = 0;
  }
  extensionThread_ = ce::CreateThread(nullptr, 0, &CBT::ExtensionDigitThread, this, 0, nullptr);
}

// Extension digits are filtered to "0123456789*#" before "(g%c)".
ce::DWORD CBT::ExtensionDigitThread(void* self) {
  CBT& bt = *static_cast<CBT*>(self);
  std::string digits;
  {
    ce::CriticalSectionLock l(&bt.dataLock_);
    if (bt.dial_.mark != 'p' && bt.dial_.mark != 'w') return 0;
    bt.dial_.readPos = 0;
    // Works on a copy, so that dataLock_ isn't held while SendDTMF waits for each answer.
    digits.assign(Field(bt.dial_.extension, sizeof bt.dial_.extension));
  }
  for (char c : digits) {
    if (bt.portQuit_) break;
    if (std::strchr(kToneChars, c) == nullptr) continue;
    // Stops at the first digit the module doesn't confirm; sending on could give the far end a
    // sequence with a gap.
    if (!bt.SendDTMF(c)) break;
    ce::CriticalSectionLock l(&bt.dataLock_);
    ++bt.dial_.readPos;
  }
  return 0;
}

// Polls every 2 s until lifeStop_ is set, comparing the kernel's dial-up line state with
// transState_ and starting the automatic reconnection. The phone-book watch comes first, so it
// runs whatever the power setting is.
ce::DWORD CBT::DialUpDetectThread(void* self) {
  CBT& bt = *static_cast<CBT*>(self);
  while (ce::WaitForSingleObject(bt.lifeStop_, 2000) == ce::WAIT_TIMEOUT) {
    bt.WatchPhonebookStream();
    auto power = GetHklmValue(kPlatformKey, u"BTPowerSetting", 4);
    if (!power || power->empty() || (*power)[0] == 0) continue;
    uint8_t out[4] = {};
    ce::DWORD got = 0;
    if (!ce::KernelIoControl(ce::IOCTL_HAL_DUN_LINE_STATE, nullptr, 0, out, 1, &got)) continue;
    const bool up = out[0] != 0;
    // Line and record disagree when the line dropped during a connection (state 2) or is up
    // without one. Either way the state goes to 1, the window is told and DisconnectDUN clears up.
    if (up != (bt.transState_ == 2)) {
      bt.transState_ = 1;
      bt.InformTargetWindow(BT_EVT_DUN_STATE, 1);
      bt.DisconnectDUN();
    }
    // With the line down, every fifth counted poll tries to reconnect, roughly every 10 s. Polls
    // skipped by the continue statements above aren't counted.
    if (!up && bt.transState_ != 2 && ++bt.dialUpPolls_ % 5 == 0) bt.DoReconnectProcedure();
  }
  return 0;
}

// Connects the phone's dial-up profile again and dials the stored profile: up to three waits of
// 5 s for the profile to come up.
bool CBT::ReconnectDialUp(const PhoneData& target) {
  if (!dunModem_->IfModemParameterExist() || !ConnectDUNAddress(target.address)) return false;
  for (int attempt = 0; attempt < 3; ++attempt) {
    // Waiting on lifeStop_ instead of sleeping lets the destructor end this thread without sitting
    // out the 15 s.
    if (ce::WaitForSingleObject(lifeStop_, 5000) != ce::WAIT_TIMEOUT) return false;
    if (dunStatus_ == 3) {
      if (dunModem_->DoDunDialUp()) return true;
      // Puts dunStatus_ back to 1, so the next round dials only if the profile has come up again.
      DisconnectDUN();
    }
  }
  // A status of 2 left after the waits would block later attempts, as DoReconnectProcedure starts
  // only from 1.
  if (dunStatus_ == 2) DisconnectDUN();
  return false;
}

// After a successful dial: sound 3, transfer state 2, the phone trusted, "[DUN]", state 7.
void CBT::OnDunConnected() {
  PlayNotificationSound(SOUND_DUN_CONNECTED);
  // Set before IFConnectedSetPhoneNametoRegistry, which picks "[DUN]" by it; the trusted list is
  // updated first too, as the name comes from its first slot.
  transState_ = 2;
  AddConnectedToTrustList();
  IFConnectedSetPhoneNametoRegistry();
  hfState_ = BT_DUN_CONNECTED;
  WriteBluetoothStatus(BT_DUN_CONNECTED);
}

// Reconnecting is cleared on every way out, so sounds are not silenced for good.
void CBT::DoReconnectProcedure() {
  // Runs only from the idle state: permitted, module on without a phone, dunStatus_ 1 and the
  // setting on.
  if (!m_reconnectPermitted || hfState_ != BT_ON_NOT_CONNECTED || dunStatus_ != 1 || !settings_.IfAutoReconnect())
    return;
  PhoneData target{};
  {
    ce::CriticalSectionLock l(&dataLock_);
    if (trust_.count == 0) return;
    target = trust_.slots[0];
  }
  reconnecting_ = true;
  // The characters match the profile codes: '2' is hands-free, '8' dial-up.
  if (target.lastProfile == '2') {
    ConnectPhoneAddress(target.address);
  } else if (target.lastProfile == '8') {
    ReconnectDialUp(target);
  }  // another last profile is not reconnected (this thread never waits on a box)
  reconnecting_ = false;
}
