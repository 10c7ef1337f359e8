// PhoneLink: every Bluetooth call of the phone program, as one interface. The program runs on
// `CbtPhoneLink` (the one CBT of the process); tests put a fake behind it.
#pragma once

#include <cstdint>

#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/pairlink/bt_types.h"
#include "ce/types.h"

namespace phonedeck {

// Dial-up link states (GetBtDunStatus) and modem states (GetDunModemStatus).
inline constexpr int kDunNoLink = 1;
inline constexpr int kDunLinkSettingUp = 2;
inline constexpr int kDunLinkUp = 3;
inline constexpr int kModemDialling = 0;
inline constexpr int kModemDialledUp = 1;
inline constexpr int kModemHangingUp = 2;
inline constexpr int kModemIdle = 3;

// The dial-up modem that the link owns: a narrow seam so that the modem can be supplied apart.
class DunModem {
 public:
  virtual ~DunModem() = default;
  virtual int GetBtDunStatus() = 0;
  virtual int GetDunModemStatus() = 0;
  virtual bool DoDunDialUp(int profileFile) = 0;
};

// Reads "DunInfo%d.xml": one operator profile (the nine strings).
struct DunProfile {
  char16_t operatorName[64] = {};
};
class DunProfileReader {
 public:
  virtual ~DunProfileReader() = default;
  virtual bool ReadConfigFile(const char16_t* path, DunProfile* out) = 0;
};

class PhoneLink {
 public:
  virtual ~PhoneLink() = default;

  virtual void SetMsgTarget(ce::HWND target) = 0;
  virtual __BT_STATUS__ GetHFPState() = 0;
  virtual int GetA2DPState() = 0;
  virtual int GetConProfile() = 0;
  virtual int GetTransState() = 0;
  virtual void SetTransState(int s) = 0;
  virtual bool SetPowerOnOff(bool on) = 0;
  virtual bool GetPowerOnOff() = 0;
  virtual void CloseComPort() = 0;
  virtual void SetReconnectPermitted(bool permitted) = 0;

  // Search and phones.
  virtual bool SearchPhone() = 0;
  virtual bool CancelSearch() = 0;
  virtual bool ClearPhoneList() = 0;
  virtual int GetPhoneSearched() = 0;
  virtual bool GetPhoneListEntry(int i, PhoneData* out) = 0;
  virtual int GetTrustPhoneNo() = 0;
  virtual bool GetTrustPhoneListEntry(int i, PhoneData* out) = 0;
  virtual bool DeleteTrustListEntry(int i) = 0;
  virtual void SetPhoneIndex(int i) = 0;

  // Connections.
  virtual bool ConnectPhoneAddress(const char* address) = 0;
  virtual bool ConnectDUNAddress(const char* address) = 0;
  virtual bool ConnectA2DPAddress(const char* address) = 0;
  virtual void SetNowConnectPhoneByPhoneData(const PhoneData* phone) = 0;
  virtual void GetNowConnectPhone(PhoneData* out) = 0;
  virtual bool GetNowConnectPhoneName(char* buffer, int length) = 0;
  virtual bool DisconnectPhone(bool wait) = 0;
  virtual bool DisconnectA2DP(bool wait) = 0;
  virtual void DisconnectDUN() = 0;

  // Calls.
  virtual bool Dial(const char* number) = 0;
  virtual bool AnswerPhone() = 0;
  virtual bool HangPhone() = 0;
  virtual bool RejectCall() = 0;
  virtual bool SendDTMF(char c) = 0;
  virtual bool GetCallId(char* buffer, int length) = 0;
  virtual bool SetMuteOnOff() = 0;
  virtual bool GetCallListItem(int type, int i, char* buffer, int length) = 0;

  // Phone book.
  virtual bool DownloadPhonebook() = 0;
  virtual bool CancelDownloadPhonebook() = 0;
  virtual int GetPhoneBookDownloadCount() = 0;
  virtual int GetPhoneBookReceivedCount() = 0;

  // Settings.
  virtual void GetSettingData(_BT_SETTING_DATA_* out) = 0;
  virtual bool SetSettingData(_BT_SETTING_DATA_* data) = 0;
  virtual void SetAutoReconnect(bool on) = 0;

  virtual DunModem& Modem() = 0;
  virtual DunProfileReader& Profiles() = 0;

  // The module's microphone mute as the program last set it (reset when a call ends).
  bool muted = false;
};

}  // namespace phonedeck
