// CBT: construction, threads and their cooperative stop, the command channel.
#include <cstring>

#include "bluetooth/pairlink/bt_com_port.h"
#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/phonebook_sink.h"
#include "ce/windows.h"

using namespace pairlink;

namespace {

// Hands the quit flag to each port read, so that a thread blocked in ReadResponse can end when
// StopPortThreads raises it.
class PortSource : public ByteSource {
 public:
  explicit PortSource(const std::atomic<bool>& quit) : quit_(quit) {}
  bool ReadByte(uint8_t* byte) override { return BtComPort().ReadByte(byte, quit_); }

 private:
  const std::atomic<bool>& quit_;
};

ce::HANDLE AutoEvent() { return ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr); }
ce::HANDLE ManualEvent() { return ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr); }

void CloseIf(ce::HANDLE& h) {
  if (h != nullptr) ce::CloseHandle(h);
  h = ce::HANDLE{};
}

}  // namespace

// Brings the driver up in dependency order: locks and helpers, port, events, stored lists,
// threads, then power. The calling thread sleeps through the power steps, which take more than two
// seconds when powerCycle is set.
CBT::CBT(bool powerCycle) {
  ce::InitializeCriticalSection(&dataLock_);
  sink_ = ContactsLibrarySink();
  dunModem_ = std::make_unique<CDunModem>(this);
  ftp_ = std::make_unique<CFtpProfile>(this);
  portStop_ = ManualEvent();
  lifeStop_ = ManualEvent();
  // commandMutex_ stays null on this way out; LockCommands then refuses every command and
  // OpenComPort returns false.
  if (!BtComPort().Open()) return;  // runs without port, threads and events

  commandMutex_ = ce::CreateMutex(nullptr, ce::FALSE, nullptr);
  ackEvent_ = AutoEvent();
  smsEvent_ = AutoEvent();
  oppEvent_ = AutoEvent();
  searchAbortEvent_ = AutoEvent();
  pbBegunEvent_ = AutoEvent();
  pbEndedEvent_ = AutoEvent();
  sendContactsEvent_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, u"EVENT_SENDCONTACTS");
  ownNameReady_ = AutoEvent();
  ownNameResponse_ = AutoEvent();

  // The file is the source; its registry copy is written and then read back into the same list,
  // and paired is 1 in records that come from there.
  LoadTrustListFile(&trust_);
  WriteTrustListRegistry(trust_);
  ReadTrustListRegistry(&trust_);
  // The call lists exist before the threads that fill them start.
  static constexpr const char* kListNames[4] = {"missed", "dialed", "answered", "alllist"};
  for (size_t i = 0; i < callLists_.size(); ++i) callLists_[i].Open(kListNames[i]);

  StartPortThreads();
  if (powerCycle) {
    // Switching off through SetPowerOnOffOnly leaves BTPowerSetting in the registry alone, which
    // SetPowerOnOff would set to 0.
    SetPowerOnOffOnly(false);
    ce::Sleep(200);
    SetPowerOnOff(true);
    ce::Sleep(2000);
    if (!settings_.GetBtPowerOn()) {
      SetPowerOnOff(false);
      ce::Sleep(1000);
    }
  }
  // Stopped by lifeStop_ and not portStop_, so it keeps polling while CloseComPort has the port
  // lent out.
  dialUpThread_ = ce::CreateThread(nullptr, 0, &CBT::DialUpDetectThread, this, 0, nullptr);
  phoneIndex_ = 0;
  if (hfState_ == BT_POWER_OFF && settings_.GetBtPowerOn()) {
    GetPowerOnOff();
    if (hfState_ == BT_POWER_OFF) {
      SetPowerOnOff(true);
      ce::Sleep(2500);
    }
  }
}

// Threads end before anything they use goes: port threads first, then the file-transfer helper,
// then the dial-up thread, and only then port, handles and critical section.
CBT::~CBT() {
  StopPortThreads();
  ftp_.reset();  // its writer thread ends before the events it posts through go
  lifeQuit_ = true;
  if (lifeStop_ != nullptr) ce::SetEvent(lifeStop_);
  if (dialUpThread_ != nullptr) {
    ce::WaitForSingleObject(dialUpThread_, ce::INFINITE);
    CloseIf(dialUpThread_);
  }
  BtComPort().Close();
  for (ce::HANDLE* h : {&commandMutex_, &ackEvent_, &smsEvent_, &oppEvent_, &searchAbortEvent_, &pbBegunEvent_,
                        &pbEndedEvent_, &sendContactsEvent_, &ownNameReady_, &ownNameResponse_, &portStop_, &lifeStop_})
    CloseIf(*h);
  ce::DeleteCriticalSection(&dataLock_);
}

bool CBT::StartPortThreads() {
  // Both stop marks must be taken back before the threads start, or they would end at once after
  // an earlier StopPortThreads.
  portQuit_ = false;
  ce::ResetEvent(portStop_);
  rcvThread_ = ce::CreateThread(nullptr, 0, &CBT::RcvThread, this, 0, nullptr);
  sendContactsThread_ = ce::CreateThread(nullptr, 0, &CBT::SendContactsThread, this, 0, nullptr);
  ownNameThread_ = ce::CreateThread(nullptr, 0, &CBT::OwnNameThread, this, 0, nullptr);
  return rcvThread_ != nullptr && sendContactsThread_ != nullptr && ownNameThread_ != nullptr;
}

// The threads see the stop at their next wait or, reading the port, within the 1000 ms read time-out.
void CBT::StopPortThreads() {
  portQuit_ = true;
  if (portStop_ != nullptr) ce::SetEvent(portStop_);
  for (ce::HANDLE* h : {&rcvThread_, &sendContactsThread_, &ownNameThread_, &extensionThread_, &secondStoreThread_}) {
    if (*h == nullptr) continue;
    ce::WaitForSingleObject(*h, ce::INFINITE);
    CloseIf(*h);
  }
}

bool CBT::OpenComPort() {
  if (BtComPort().IsOpen()) return true;
  if (commandMutex_ == nullptr) return false;  // built without a port: nothing to take back
  if (!BtComPort().Open()) return false;
  return StartPortThreads();
}

// Lends "COM2:" to the dial-up connection. The mutex and events stay, so that the
// dial-up-detect thread never meets a closed handle; every command fails while the port is shut.
void CBT::CloseComPort() {
  // The port is closed only after the receive thread has been joined, so none of its reads is
  // under way.
  StopPortThreads();
  BtComPort().Close();
}

bool CBT::SetMsgTarget(ce::HWND target) {
  // Only the first window is accepted; target_ leaves 0 once, and later calls return false even
  // for the same window.
  uint32_t expected = 0;
  return target_.compare_exchange_strong(expected, target.value);
}

bool CBT::InformTargetWindow(int code, intptr_t value) {
  const uint32_t t = target_;
  if (t == 0) return false;
  return ce::PostMessage(ce::HWND{t}, WM_AP_BT_EVENT, static_cast<ce::WPARAM>(code), static_cast<ce::LPARAM>(value)) !=
         0;
}

bool CBT::WaitOrStop(ce::HANDLE h, ce::DWORD ms) {
  if (h == nullptr) return false;
  // h stands first because the lowest signalled index is reported: with both set, h wins. An
  // abandoned mutex counts as obtained, since Windows hands its ownership to the waiter.
  const ce::HANDLE both[2] = {h, portStop_};
  const ce::DWORD r = ce::WaitForMultipleObjects(2, both, ce::FALSE, ms);
  return r == ce::WAIT_OBJECT_0 || r == ce::WAIT_ABANDONED_0;
}

void CBT::Pause(ce::DWORD ms) { ce::WaitForSingleObject(portStop_, ms); }

// The mutex is recursive for its thread: ConnectPhone holds it while SendConnect locks it again
// through SendCommandWait. Each successful lock needs its own UnlockCommands.
bool CBT::LockCommands(ce::DWORD ms) { return commandMutex_ != nullptr && WaitOrStop(commandMutex_, ms); }
void CBT::UnlockCommands() { ce::ReleaseMutex(commandMutex_); }

bool CBT::SendCommand(const char* text, size_t length) {
  if (!BtComPort().IsOpen()) return false;
  return BtComPort().Write(text, static_cast<uint32_t>(length));
}

bool CBT::SendCommandMutex(const char* text, size_t length) {
  if (!LockCommands()) return false;
  SendCommand(text, length);
  UnlockCommands();
  return true;
}

bool CBT::SendCommandWait(const char* text, size_t length, bool* unanswered) {
  if (unanswered != nullptr) *unanswered = false;
  if (!LockCommands()) return false;
  // Clearing event and result before the write keeps an answer already in for an earlier command
  // from counting for this one.
  ce::ResetEvent(ackEvent_);
  ackResult_ = false;
  bool result = false;
  const bool sent = SendCommand(text, length);
  // After 1000 ms of silence the result is false and unanswered becomes true; a refusal also gives
  // false but leaves unanswered false.
  if (sent && WaitOrStop(ackEvent_, 1000)) {
    ce::ResetEvent(ackEvent_);
    result = ackResult_;
  } else if (sent && unanswered != nullptr) {
    *unanswered = true;
  }
  UnlockCommands();
  return result;
}

bool CBT::SendTxBuffer(bool wait) {
  if (!LockCommands()) return false;
  ce::ResetEvent(ackEvent_);
  ackResult_ = false;
  bool result = BtComPort().SendBuffer();
  // Silence for 10 s counts as success here, unlike in SendCommandWait; once the buffer is
  // written, only an answer that arrives can turn the result to false.
  if (result && wait) result = WaitOrStop(ackEvent_, 10000) ? ackResult_.load() : true;
  UnlockCommands();
  return result;
}

ce::DWORD CBT::RcvThread(void* self) {
  CBT& bt = *static_cast<CBT*>(self);
  ce::SetThreadPriority(ce::GetCurrentThread(), ce::THREAD_PRIORITY_HIGHEST);
  PortSource source(bt.portQuit_);
  Response r;
  while (!bt.portQuit_) {
    if (BtComPort().stop) {
      bt.Pause(100);
      continue;
    }
    if (ReadResponse(source, &r)) bt.PacketProcess(r, source);
  }
  return 0;
}

void CBT::ProcessStream(ByteSource& source) {
  Response r;
  while (ReadResponse(source, &r)) PacketProcess(r, source);
}

ce::DWORD CBT::OwnNameThread(void* self) {
  CBT& bt = *static_cast<CBT*>(self);
  while (bt.WaitOrStop(bt.ownNameResponse_, ce::INFINITE)) {
    ce::EnterCriticalSection(&bt.dataLock_);
    std::memset(bt.ownName_, 0, sizeof bt.ownName_);
    // A name nobody asked for is dropped: ownName_ is cleared, and ownNameReady_ is set only while
    // GetPNDName wants it.
    const bool wanted = bt.ownNameWanted_;
    if (wanted) CopyField(bt.ownName_, sizeof bt.ownName_, bt.ownNameResponseText_);
    ce::LeaveCriticalSection(&bt.dataLock_);
    if (wanted) ce::SetEvent(bt.ownNameReady_);
    ce::ResetEvent(bt.ownNameResponse_);
  }
  return 0;
}
