// CBT: the hands-free module's driver. One object per process; it owns the receive,
// send-contacts, dial-up-detect and own-name threads, which end by cooperative stop.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/pairlink/bt_types.h"
#include "bluetooth/pairlink/call_list.h"
#include "bluetooth/pairlink/dun_modem.h"
#include "bluetooth/pairlink/ftp_profile.h"
#include "bluetooth/pairlink/response_reader.h"
#include "bluetooth/pairlink/sms_data.h"
#include "bluetooth/pairlink/trust_list.h"
#include "ce/kernel.h"
#include "ce/types.h"

namespace pairlink {
class PhonebookSink;
}

class CBT {
  friend class CDunModem;
  friend class CFtpProfile;

 public:
  explicit CBT(bool powerCycle = true);
  ~CBT();
  CBT(const CBT&) = delete;
  CBT& operator=(const CBT&) = delete;

  bool OpenComPort();
  void CloseComPort();
  bool SetMsgTarget(ce::HWND target);

  // Power.
  bool SetPowerOnOff(bool on);
  bool GetPowerOnOff();
  bool GetBtPowerOn() const { return settings_.GetBtPowerOn(); }
  bool GetAutoReceiveStatus() const { return settings_.GetAutoReceiveStatus(); }
  bool GetAutoAnswerStatus() const { return settings_.GetAutoAnswerStatus(); }
  bool GetAutoDisplayStatus() const { return settings_.GetAutoDisplayStatus(); }
  int GetAutoAnswerTime() const { return settings_.GetAutoAnswerTime(); }
  _ORDER_TYPE GetContactsOrder() const { return settings_.GetContactsOrder(); }
  CBTSettingData& Settings() { return settings_; }

  // Search and naming.
  bool SearchPhone();
  bool CancelSearch();
  bool GetSearchStatus() const { return searching_; }
  int GetPhoneSearched() const { return resultCount_; }
  bool GetPhoneListEntry(int i, PhoneData* out);
  bool GetLastFindedDevice(PhoneData* out);
  bool ClearPhoneList();
  bool RemovePhoneFromPhoneList(const PhoneData* phone);
  void SetPhoneIndex(int i) { phoneIndex_ = i; }
  int GetPhoneIndex() const { return phoneIndex_; }
  bool SendGetProfile(const char* address);
  bool SetPinCode(const char* pin);
  bool GetPNDName(char* buffer);  // buffer of at least 65 bytes
  bool ChangePNDName(const char* name);

  // Connections.
  bool ConnectPhone(int i);
  bool ConnectPhoneAddress(const char* address);
  bool ConnectA2DPAddress(const char* address);
  bool ConnectDUNAddress(const char* address);
  bool ConnectTrustPhone(int i);
  bool ConnectPhoneOpp();
  bool ConnectLastConnect();
  bool SearchNConnectTrustedPhone();
  bool DisconnectPhone(bool wait);
  bool DisconnectA2DP(bool wait);
  void DisconnectDUN();
  void SetNowConnectPhoneByPhoneData(const PhoneData* phone);
  void GetNowConnectPhone(PhoneData* out);
  bool GetNowConnectPhoneName(char* buffer, int length);
  __BT_STATUS__ GetHFPState() const { return static_cast<__BT_STATUS__>(hfState_.load()); }
  int GetA2DPState() const { return a2dpState_; }
  _PROFILE_ID_ GetConProfile() const { return static_cast<_PROFILE_ID_>(connectingProfile_.load()); }
  int GetTransState() const { return transState_; }
  void SetTransState(int s) { transState_ = s; }

  // Calls.
  bool Dial(const char* number);
  bool AnswerPhone();
  bool HangPhone();
  bool RejectCall();
  bool SendDTMF(char c);
  bool GetCallId(char* buffer, int length);
  bool SetMuteOnOff();
  bool GetMuteStatus();
  void SetMute(bool mute);
  bool GetFirmwareId(char* buffer, int length);
  void HangUpRAS();
  void PlayNotificationSound(_SOUND_TYPE_ type);
  void IFConnectedSetPhoneNametoRegistry();

  // Phone book, call lists, trusted phones.
  bool DownloadPhonebook();
  bool CancelDownloadPhonebook();
  int GetPhoneBookDownloadCount() const { return downloadCount_; }
  // Entries the phone sent in the current download, stored or not.
  int GetPhoneBookReceivedCount() const { return receivedCount_; }
  int GetCallListNo(int type);
  bool GetCallListItem(int type, int i, char* buffer, int length);
  bool ClearCallList(int type);
  int GetTrustPhoneNo();
  bool GetTrustPhoneListEntry(int i, PhoneData* out);
  bool GetLastConnectPhone(PhoneData* out);
  bool DeleteTrustListEntry(int i);
  bool ClearTrustList();

  // Short messages: the text and number in the device's 8-bit code page. SendSMS waits up to
  // 20 s for the phone's answer; true only for "MO".
  bool SendSMS(const char* number, const char* text);
  bool GetReceivedSmsData(_SMS_DATA* out);

  // Dial-up over the phone's dial-up profile.
  CDunModem* GetDunModem() { return dunModem_.get(); }
  // Folder browsing and file transfer over the phone's file-transfer profile.
  CFtpProfile* GetFtpProfile() { return ftp_.get(); }

  // Where downloaded contacts go (default: the contacts library when it is built in).
  void SetPhonebookSink(pairlink::PhonebookSink* sink) { sink_ = sink; }
  // Runs the response reader and its handlers over another byte source until it ends
  // (tools and tests; the receive thread reads the port).
  void ProcessStream(pairlink::ByteSource& source);

  // Written by the phone program every second; the automatic reconnection runs only while set.
  std::atomic<bool> m_reconnectPermitted{true};

 private:
  struct DialRecord {
    char digits[40] = {};
    char extension[40] = {};
    char mark = 0;
    int32_t readPos = 0;
  };

  // Sending (command mutex, acknowledgement).
  bool SendCommand(const char* text, size_t length);
  bool SendCommandMutex(const char* text, size_t length);
  // `unanswered`, when given, says whether the command went out and the module said nothing.
  bool SendCommandWait(const char* text, size_t length, bool* unanswered = nullptr);
  bool SendTxBuffer(bool wait);
  bool SendText(const std::string& text, bool wait) {
    return wait ? SendCommandWait(text.data(), text.size()) : SendCommandMutex(text.data(), text.size());
  }
  bool LockCommands(ce::DWORD ms = 10000);
  void UnlockCommands();
  bool SendConnect(const char* address, int profile);
  bool InformTargetWindow(int code, intptr_t value);

  // Threads.
  bool StartPortThreads();
  void StopPortThreads();
  static ce::DWORD RcvThread(void* self);
  static ce::DWORD SendContactsThread(void* self);
  static ce::DWORD DialUpDetectThread(void* self);
  static ce::DWORD OwnNameThread(void* self);
  static ce::DWORD ExtensionDigitThread(void* self);
  static ce::DWORD SecondStoreThread(void* self);
  // Waits for h or the port threads' stop; true only when h was signalled.
  bool WaitOrStop(ce::HANDLE h, ce::DWORD ms);
  void Pause(ce::DWORD ms);  // Sleep that ends early on stop

  // Response handlers.
  void PacketProcess(const pairlink::Response& r, pairlink::ByteSource& source);
  void OnHandsFree(char digit);
  bool EndCall(const char* command);  // "(h)" or "(r)", and the call's end
  void OnA2dp(char digit);
  void OnDeviceFound(const char* text);
  void OnSearchEnd();
  void OnDeviceName(const char* text);
  void OnModemRestart();
  void OnRefusal(char code);
  void OnDialUpState(char digit);
  void OnPhonebookEntry(std::string_view text);
  void OnStoreEnd();
  // Whether the phone fell silent mid-store since the last entry; notes this response's time.
  bool PhonebookStreamStalled();
  // Ends a download whose stream broke: the stored book stays, the phone program is told.
  void EndBrokenDownload();
  void WatchPhonebookStream();  // a store whose stream went silent is broken, without waiting for its next entry
  void OnReceivedVcard(pairlink::ByteSource& source, pairlink::Response* buffer);
  void OnObjectPush(char c);
  void OnShortMessage(std::string_view text);
  void OnDunConnected();
  bool ReconnectDialUp(const PhoneData& target);
  void OnTrustProfiles(const char* text);
  void AddConnectedToTrustList();
  // False when the file "pairedlist" could not be written (the registry copy is written all the same).
  bool SaveTrustList();
  void AddCallToLists(int list, const std::string& number);
  void AddAnsweredCall();  // the ringing call once into the answered list
  void StartExtensionDigits();
  bool AskNextName();
  void DoReconnectProcedure();
  void WaveMessage(uint32_t code, uint32_t value, uint32_t* out);
  void WriteBluetoothStatus(int32_t value);
  bool SetPowerOnOffOnly(bool on);
  void PushVcardFiles();
  bool PushVcardFile(const std::string& name);

  CBTSettingData settings_;
  std::unique_ptr<CDunModem> dunModem_;
  std::unique_ptr<CFtpProfile> ftp_;
  pairlink::PhonebookSink* sink_ = nullptr;

  std::atomic<bool> reconnecting_{false};
  std::atomic<int32_t> connectingProfile_{0};
  std::atomic<uint32_t> target_{0};
  std::atomic<bool> ackResult_{false};
  std::atomic<int32_t> pbState_{0};
  std::atomic<bool> searching_{false};
  std::atomic<bool> cancelPending_{false};
  std::atomic<int32_t> hfState_{0};
  // The ringing call's answer: none, sent without a word back (a silent link), in the answered
  // list, or the call in the missed list. The last two are final: a call lands in one list.
  enum CallAnswer : int32_t { kCallUnanswered, kCallAnswerUnheard, kCallAnswered, kCallMissed };
  std::atomic<int32_t> callAnswer_{kCallUnanswered};
  std::atomic<int32_t> opState_{0};
  std::atomic<int32_t> a2dpState_{0};
  std::atomic<int32_t> dunStatus_{1};
  std::atomic<int32_t> transState_{0};
  std::atomic<int32_t> downloadCount_{0};
  std::atomic<int32_t> receivedCount_{0};
  std::atomic<uint32_t> pbLastHeard_{0};  // tick of the store's last entry; 0 before its first
  std::atomic<int32_t> phoneIndex_{0};
  std::atomic<bool> ownNameWanted_{false};

  // Threads and their stop.
  std::atomic<bool> portQuit_{false};
  std::atomic<bool> lifeQuit_{false};
  ce::HANDLE portStop_{};  // manual reset: set to stop the port threads
  ce::HANDLE lifeStop_{};  // manual reset: set to stop the dial-up-detect thread
  ce::HANDLE rcvThread_{}, sendContactsThread_{}, dialUpThread_{}, ownNameThread_{}, extensionThread_{},
      secondStoreThread_{};

  // Command mutex and events.
  ce::HANDLE commandMutex_{};
  ce::HANDLE ackEvent_{}, smsEvent_{}, oppEvent_{}, searchAbortEvent_{}, pbBegunEvent_{}, pbEndedEvent_{};
  ce::HANDLE sendContactsEvent_{}, ownNameReady_{}, ownNameResponse_{};

  // Lists and texts shared between the receive thread and callers, under dataLock_.
  mutable ce::CRITICAL_SECTION dataLock_;
  std::array<PhoneData, pairlink::kSearchListSize> search_{};
  int32_t foundCount_ = 0;
  std::atomic<int32_t> resultCount_{0};
  int32_t lastNamed_ = -1;
  char callerId_[20] = {};
  char firmware_[20] = {};
  char address_[20] = {};
  PhoneData connected_{};
  pairlink::TrustList trust_;
  DialRecord dial_;
  CSmsData sms_;                      // written by the receive thread only
  uint32_t smsPartAt_ = 0;            // tick of the last part of a message still open; receive thread
  std::atomic<bool> smsSent_{false};  // the last "M" answer was "MO"
  char ownName_[65] = {};
  std::string ownNameResponseText_;
  std::array<pairlink::CCallList, 4> callLists_;
  bool callListsReady_ = false;
  uint32_t dialUpPolls_ = 0;
};
