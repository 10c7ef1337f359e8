// A fake behind the phone program's link: states the test sets, and every call the program
// makes, with its device time.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "bluetooth/phonedeck/cbt_phone_link.h"
#include "ce/kernel.h"

namespace phonedeck_test {

// Replaces the phone module with plain values that a test sets and the program reads. FakeState is
// shared by the test, FakeLink and FakeModem: queries return its fields, while most commands just
// append a line to its log and report success. A few commands also change the state, namely the
// transfer state, the power and the settings; connecting or dialling does not, so a test must set
// the resulting call state itself. Pure queries and a few calls, such as DownloadPhonebook, leave
// no entry. The mutex guards the log alone.
struct FakeState {
  std::mutex mu;
  int hfp = BT_HFP_CONNECTED;
  int a2dp = 0;
  int conProfile = PROFILE_HFP;
  int trans = 0;
  bool power = true;
  int powerOffDelayMs = 0;  // the module reports off this long after being switched off; -1: never
  int dun = phonedeck::kDunNoLink;
  int modem = phonedeck::kModemIdle;
  bool dialResult = true;
  bool dunDialResult = true;
  std::vector<PhoneData> trusted;
  std::vector<PhoneData> searched;
  std::vector<std::string> calls;  // the call list, newest first
  std::string callerId;
  std::string connectedName = "Anna";
  _BT_SETTING_DATA_ settings{};
  std::vector<std::pair<int64_t, std::string>> log;
  std::vector<std::pair<int, std::u16string>> profileNames;  // file number -> operator name
  // Tick at which a delayed switch-off takes effect, or -1 when none is pending.
  int64_t powerOffAt = -1;

  // Takes the mutex itself, so it must not be called with mu already held. The stamp is the
  // device's tick count, which lets tests measure the gaps between calls.
  void Log(std::string what) {
    std::lock_guard lock(mu);
    log.emplace_back(ce::GetTickCount(), std::move(what));
  }
  // Returns a copy without the times, so a test can compare the exact sequence while the program
  // goes on logging.
  std::vector<std::string> Calls() {
    std::lock_guard lock(mu);
    std::vector<std::string> out;
    for (auto& e : log) out.push_back(e.second);
    return out;
  }
  // Counts exact matches. It takes no lock of its own because Calls does, and a std::mutex must
  // not be locked twice by one thread.
  int Count(const std::string& what) {
    int n = 0;
    for (const std::string& c : Calls()) n += c == what ? 1 : 0;
    return n;
  }
  // Matches by prefix, unlike Count: "SetPowerOnOff" finds both "SetPowerOnOff 0" and
  // "SetPowerOnOff 1", in the order they were logged.
  std::vector<int64_t> TimesOf(const std::string& prefix) {
    std::lock_guard lock(mu);
    std::vector<int64_t> out;
    for (auto& e : log)
      if (e.second.rfind(prefix, 0) == 0) out.push_back(e.first);
    return out;
  }
  void ClearLog() {
    std::lock_guard lock(mu);
    log.clear();
  }
};

inline PhoneData MakePhone(const char* address, const char* name) {
  // Zeroes the whole record, so fields not passed in, such as lastProfile, start empty; overlong
  // texts are cut to fit and stay terminated.
  PhoneData p{};
  std::snprintf(p.address, sizeof p.address, "%s", address);
  std::snprintf(p.name, sizeof p.name, "%s", name);
  return p;
}

class FakeModem : public phonedeck::DunModem {
 public:
  explicit FakeModem(std::shared_ptr<FakeState> s) : s_(std::move(s)) {}
  int GetBtDunStatus() override { return s_->dun; }
  int GetDunModemStatus() override { return s_->modem; }
  bool DoDunDialUp(int file) override {
    s_->Log("DoDunDialUp " + std::to_string(file));
    return s_->dunDialResult;
  }

 private:
  std::shared_ptr<FakeState> s_;
};

class FakeLink : public phonedeck::PhoneLink {
 public:
  // The parameter has been moved from by the time modem_ is built, so modem_ takes s_. This relies
  // on s_ being declared before modem_.
  explicit FakeLink(std::shared_ptr<FakeState> s) : s_(std::move(s)), modem_(s_) {}

  void SetMsgTarget(ce::HWND) override {}
  __BT_STATUS__ GetHFPState() override { return static_cast<__BT_STATUS__>(s_->hfp); }
  int GetA2DPState() override { return s_->a2dp; }
  int GetConProfile() override { return s_->conProfile; }
  int GetTransState() override { return s_->trans; }
  void SetTransState(int t) override {
    s_->trans = t;
    s_->Log("SetTransState " + std::to_string(t));
  }
  bool SetPowerOnOff(bool on) override {
    s_->Log(on ? "SetPowerOnOff 1" : "SetPowerOnOff 0");
    // With a delay of 300 and a switch-off at tick 10000, the power still reads as on until tick
    // 10300. A negative delay matches neither branch below, so the module stays on for good.
    if (on) {
      s_->power = true;
    } else if (s_->powerOffDelayMs == 0) {
      s_->power = false;
    } else if (s_->powerOffDelayMs > 0) {
      s_->powerOffAt = ce::GetTickCount() + s_->powerOffDelayMs;
    }
    return true;
  }
  // No timer runs: a delayed switch-off is carried out by the first query at or after its time.
  // Until such a query, the power field still holds true.
  bool GetPowerOnOff() override {
    if (s_->powerOffAt >= 0 && ce::GetTickCount() >= s_->powerOffAt) {
      s_->power = false;
      s_->powerOffAt = -1;
    }
    return s_->power;
  }
  void CloseComPort() override { s_->Log("CloseComPort"); }
  void SetReconnectPermitted(bool) override {}
  bool SearchPhone() override {
    s_->Log("SearchPhone");
    return true;
  }
  bool CancelSearch() override {
    s_->Log("CancelSearch");
    return true;
  }
  bool ClearPhoneList() override { return true; }
  int GetPhoneSearched() override { return static_cast<int>(s_->searched.size()); }
  bool GetPhoneListEntry(int i, PhoneData* out) override {
    // Refuses an index outside the list and leaves the caller's record untouched.
    if (i < 0 || i >= static_cast<int>(s_->searched.size())) return false;
    *out = s_->searched[static_cast<size_t>(i)];
    return true;
  }
  int GetTrustPhoneNo() override { return static_cast<int>(s_->trusted.size()); }
  bool GetTrustPhoneListEntry(int i, PhoneData* out) override {
    if (i < 0 || i >= static_cast<int>(s_->trusted.size())) return false;
    *out = s_->trusted[static_cast<size_t>(i)];
    return true;
  }
  // Logs the request but keeps the entry, so the trusted list stays as the test set it.
  bool DeleteTrustListEntry(int i) override {
    s_->Log("DeleteTrustListEntry " + std::to_string(i));
    return true;
  }
  void SetPhoneIndex(int i) override { s_->Log("SetPhoneIndex " + std::to_string(i)); }
  bool ConnectPhoneAddress(const char* a) override {
    s_->Log(std::string("ConnectPhoneAddress ") + a);
    return true;
  }
  bool ConnectDUNAddress(const char* a) override {
    s_->Log(std::string("ConnectDUNAddress ") + a);
    return true;
  }
  bool ConnectA2DPAddress(const char* a) override {
    s_->Log(std::string("ConnectA2DPAddress ") + a);
    return true;
  }
  void SetNowConnectPhoneByPhoneData(const PhoneData* p) override {
    s_->Log(std::string("SetNowConnectPhone ") + p->address + " " + p->lastProfile);
  }
  // The first trusted phone stands for the current one; with no trusted phone the record comes
  // back zeroed.
  void GetNowConnectPhone(PhoneData* out) override { *out = s_->trusted.empty() ? PhoneData{} : s_->trusted[0]; }
  bool GetNowConnectPhoneName(char* buffer, int length) override {
    std::snprintf(buffer, static_cast<size_t>(length), "%s", s_->connectedName.c_str());
    return true;
  }
  bool DisconnectPhone(bool) override {
    s_->Log("DisconnectPhone");
    return true;
  }
  bool DisconnectA2DP(bool) override {
    s_->Log("DisconnectA2DP");
    return true;
  }
  void DisconnectDUN() override { s_->Log("DisconnectDUN"); }
  // The number is logged before the result is returned, so an attempt that the test makes fail can
  // still be counted.
  bool Dial(const char* number) override {
    s_->Log(std::string("Dial ") + number);
    return s_->dialResult;
  }
  bool AnswerPhone() override {
    s_->Log("AnswerPhone");
    return true;
  }
  bool HangPhone() override {
    s_->Log("HangPhone");
    return true;
  }
  bool RejectCall() override {
    s_->Log("RejectCall");
    return true;
  }
  bool SendDTMF(char c) override {
    s_->Log(std::string("SendDTMF ") + c);
    return true;
  }
  bool GetCallId(char* buffer, int length) override {
    std::snprintf(buffer, static_cast<size_t>(length), "%s", s_->callerId.c_str());
    return true;
  }
  bool SetMuteOnOff() override {
    s_->Log("SetMuteOnOff");
    return true;
  }
  bool GetCallListItem(int type, int i, char* buffer, int length) override {
    // Only list type 3 has entries; other types and indexes past the end give false.
    if (type != 3 || i < 0 || i >= static_cast<int>(s_->calls.size())) return false;
    std::snprintf(buffer, static_cast<size_t>(length), "%s", s_->calls[static_cast<size_t>(i)].c_str());
    return true;
  }
  bool DownloadPhonebook() override { return true; }
  bool CancelDownloadPhonebook() override { return false; }
  int GetPhoneBookDownloadCount() override { return 7; }
  // Differs from the download count above, so a caller that mixed up the two numbers would show
  // it.
  int GetPhoneBookReceivedCount() override { return 9; }
  void GetSettingData(_BT_SETTING_DATA_* out) override { *out = s_->settings; }
  // Keeps the data, so the next GetSettingData returns it, and logs one line in the form
  // "SetSettingData power=1 answer=0 time=3".
  bool SetSettingData(_BT_SETTING_DATA_* data) override {
    s_->settings = *data;
    s_->Log("SetSettingData power=" + std::to_string(data->power) + " answer=" + std::to_string(data->autoAnswer) +
            " time=" + std::to_string(data->autoAnswerTime));
    return true;
  }
  void SetAutoReconnect(bool on) override { s_->Log(on ? "SetAutoReconnect 1" : "SetAutoReconnect 0"); }
  phonedeck::DunModem& Modem() override { return modem_; }
  // The reader is the program's own class, not a fake, so its results do not come from FakeState.
  phonedeck::DunProfileReader& Profiles() override { return profiles_; }

 private:
  std::shared_ptr<FakeState> s_;
  FakeModem modem_;
  phonedeck::XmlDunProfileReader profiles_;
};

}  // namespace phonedeck_test
