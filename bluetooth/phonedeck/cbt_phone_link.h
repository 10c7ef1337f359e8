// The phone program's link on the real CBT. The dial-up modem is the CBT's own unless one is
// handed in (tests).
#pragma once

#include <memory>

#include "bluetooth/phonedeck/phone_link.h"

// Declared only, so that users of this header do not pull in the driver's header. The price is
// that the constructor and destructor must be defined in the .cpp, where CBT is complete.
class CBT;

namespace phonedeck {

// No modem: no dial-up link, modem idle, every dial fails.
class NoDunModem : public DunModem {
 public:
  int GetBtDunStatus() override { return kDunNoLink; }
  int GetDunModemStatus() override { return kModemIdle; }
  bool DoDunDialUp(int) override { return false; }
};

// Reads the operator name of a "DunInfo%d.xml" profile (the element under the PROJECT element).
class XmlDunProfileReader : public DunProfileReader {
 public:
  // Returns false and leaves *out alone if the file gives nothing usable; otherwise the whole
  // profile is overwritten and a long name is cut to 63 characters.
  bool ReadConfigFile(const char16_t* path, DunProfile* out) override;
};

// Holds no connection or call state of its own beyond the inherited muted flag; states are asked
// from the CBT on every call. Indexes, buffers and pointers are handed on as given, so the CBT's
// own rules for them apply to callers here.
class CbtPhoneLink : public PhoneLink {
 public:
  // Creates the CBT (power-cycling the module).
  explicit CbtPhoneLink(std::unique_ptr<DunModem> modem = nullptr);
  ~CbtPhoneLink() override;

  void SetMsgTarget(ce::HWND target) override;
  __BT_STATUS__ GetHFPState() override;
  int GetA2DPState() override;
  int GetConProfile() override;
  int GetTransState() override;
  void SetTransState(int s) override;
  bool SetPowerOnOff(bool on) override;
  bool GetPowerOnOff() override;
  void CloseComPort() override;
  void SetReconnectPermitted(bool permitted) override;
  bool SearchPhone() override;
  bool CancelSearch() override;
  bool ClearPhoneList() override;
  int GetPhoneSearched() override;
  bool GetPhoneListEntry(int i, PhoneData* out) override;
  int GetTrustPhoneNo() override;
  bool GetTrustPhoneListEntry(int i, PhoneData* out) override;
  bool DeleteTrustListEntry(int i) override;
  void SetPhoneIndex(int i) override;
  bool ConnectPhoneAddress(const char* address) override;
  bool ConnectDUNAddress(const char* address) override;
  bool ConnectA2DPAddress(const char* address) override;
  void SetNowConnectPhoneByPhoneData(const PhoneData* phone) override;
  void GetNowConnectPhone(PhoneData* out) override;
  bool GetNowConnectPhoneName(char* buffer, int length) override;
  bool DisconnectPhone(bool wait) override;
  bool DisconnectA2DP(bool wait) override;
  void DisconnectDUN() override;
  bool Dial(const char* number) override;
  bool AnswerPhone() override;
  bool HangPhone() override;
  bool RejectCall() override;
  bool SendDTMF(char c) override;
  bool GetCallId(char* buffer, int length) override;
  bool SetMuteOnOff() override;
  bool GetCallListItem(int type, int i, char* buffer, int length) override;
  bool DownloadPhonebook() override;
  bool CancelDownloadPhonebook() override;
  int GetPhoneBookDownloadCount() override;
  int GetPhoneBookReceivedCount() override;
  void GetSettingData(_BT_SETTING_DATA_* out) override;
  bool SetSettingData(_BT_SETTING_DATA_* data) override;
  void SetAutoReconnect(bool on) override;
  // The link keeps ownership, so the reference must not be used after the link is gone.
  DunModem& Modem() override { return *modem_; }
  DunProfileReader& Profiles() override { return profiles_; }

 private:
  // Must stay declared before modem_: members are built in this order and destroyed in reverse, so
  // the default modem, which points into the CBT, is made after it and goes before it.
  std::unique_ptr<CBT> bt_;
  std::unique_ptr<DunModem> modem_;
  XmlDunProfileReader profiles_;
};

}  // namespace phonedeck
