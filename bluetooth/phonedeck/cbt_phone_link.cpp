/*
 * Puts the PhoneLink interface on one CBT object that the link creates and owns. Most calls go
 * straight through with arguments and results unchanged; settings calls go to the object behind
 * Settings() instead, and the reconnect permission is a plain member write. Dial-up goes through a
 * separate modem object picked once in the constructor: either the caller's, or an adapter that
 * asks the CBT for its modem on every call. Operator profiles are read from XML without involving
 * the CBT.
 */
#include "bluetooth/phonedeck/cbt_phone_link.h"

#include "bluetooth/pairlink/cbt.h"
#include "bluetooth/pairlink/dun_modem.h"
#include "xmldom/xmldom.h"

namespace phonedeck {

// The adapter below casts the driver's states straight to int, with no translation table. These
// checks stop the build if the numbers in phone_link.h and those of the driver drift apart.
static_assert(kDunNoLink == DUN_PROFILE_NOT_CONNECTED && kDunLinkSettingUp == DUN_PROFILE_CONNECTING &&
              kDunLinkUp == DUN_PROFILE_CONNECTED);
static_assert(kModemDialling == DUN_MODEM_DIALING && kModemDialledUp == DUN_MODEM_CONNECTED &&
              kModemHangingUp == DUN_MODEM_HANGING_UP && kModemIdle == DUN_MODEM_IDLE);

namespace {

// The CBT's own dial-up modem; without one (no port yet) it behaves as no modem.
class CbtDunModem : public DunModem {
 public:
  explicit CbtDunModem(CBT* bt) : bt_(bt) {}
  int GetBtDunStatus() override {
    // Looked up on each call and not kept, because the CBT may have no modem yet when this adapter
    // is built. A modem that appears later is then picked up without rebuilding the link.
    CDunModem* m = bt_->GetDunModem();
    return m != nullptr ? static_cast<int>(m->GetBtDunStatus()) : kDunNoLink;
  }
  int GetDunModemStatus() override {
    CDunModem* m = bt_->GetDunModem();
    return m != nullptr ? static_cast<int>(m->GetDunModemStatus()) : kModemIdle;
  }
  bool DoDunDialUp(int profileFile) override {
    CDunModem* m = bt_->GetDunModem();
    // With no modem the && stops early, so the dial reports failure and nothing is called.
    return m != nullptr && m->DoDunDialUp(profileFile);
  }

 private:
  // Borrowed: CbtPhoneLink owns both this adapter and the CBT, and destroys the adapter first.
  CBT* bt_;
};

}  // namespace

// Both failure returns come before the first write to *out, so a caller's profile keeps its old
// contents when the file cannot be loaded or holds neither PROJECT text nor an operator name.
bool XmlDunProfileReader::ReadConfigFile(const char16_t* path, DunProfile* out) {
  xmldom::Document doc;
  if (!doc.load(path)) return false;
  const xmldom::Node root = doc.documentElement();
  const std::u16string project = root.selectSingleNode(u"PROJECT").text();
  xmldom::Node name;
  // The operator name one level below a child of the document element wins; only if there is none
  // is the first match anywhere in the document taken.
  for (const xmldom::Node& n : {root.selectSingleNode(u"*/OPERATORNAME"), root.selectSingleNode(u"//OPERATORNAME")}) {
    if (n) {
      name = n;
      break;
    }
  }
  // PROJECT text alone is enough: such a file counts as read even if it has no operator name
  // element.
  if (project.empty() && !name) return false;
  *out = DunProfile{};
  const std::u16string text = name.text();
  // Leaves room for the terminator: the array holds 64 units, so a name of 70 is cut to 63. copy()
  // adds no terminator itself; the zeroed profile assigned above provides it.
  const size_t n = std::min(text.size(), std::size(out->operatorName) - 1);
  text.copy(out->operatorName, n);
  return true;
}

// The fallback modem takes the raw CBT pointer, so bt_ must be initialised first. That order comes
// from the member declarations in the class, not from this list. Since an empty argument is
// replaced here, modem_ is never null.
CbtPhoneLink::CbtPhoneLink(std::unique_ptr<DunModem> modem)
    : bt_(std::make_unique<CBT>(true)), modem_(modem ? std::move(modem) : std::make_unique<CbtDunModem>(bt_.get())) {}
// Defined here because deleting through unique_ptr<CBT> needs the complete type.
CbtPhoneLink::~CbtPhoneLink() = default;

void CbtPhoneLink::SetMsgTarget(ce::HWND target) { bt_->SetMsgTarget(target); }
__BT_STATUS__ CbtPhoneLink::GetHFPState() { return bt_->GetHFPState(); }
int CbtPhoneLink::GetA2DPState() { return bt_->GetA2DPState(); }
int CbtPhoneLink::GetConProfile() { return bt_->GetConProfile(); }
int CbtPhoneLink::GetTransState() { return bt_->GetTransState(); }
void CbtPhoneLink::SetTransState(int s) { bt_->SetTransState(s); }
bool CbtPhoneLink::SetPowerOnOff(bool on) { return bt_->SetPowerOnOff(on); }
bool CbtPhoneLink::GetPowerOnOff() { return bt_->GetPowerOnOff(); }
void CbtPhoneLink::CloseComPort() { bt_->CloseComPort(); }
void CbtPhoneLink::SetReconnectPermitted(bool permitted) { bt_->m_reconnectPermitted = permitted; }
bool CbtPhoneLink::SearchPhone() { return bt_->SearchPhone(); }
bool CbtPhoneLink::CancelSearch() { return bt_->CancelSearch(); }
bool CbtPhoneLink::ClearPhoneList() { return bt_->ClearPhoneList(); }
int CbtPhoneLink::GetPhoneSearched() { return bt_->GetPhoneSearched(); }
bool CbtPhoneLink::GetPhoneListEntry(int i, PhoneData* out) { return bt_->GetPhoneListEntry(i, out); }
int CbtPhoneLink::GetTrustPhoneNo() { return bt_->GetTrustPhoneNo(); }
bool CbtPhoneLink::GetTrustPhoneListEntry(int i, PhoneData* out) { return bt_->GetTrustPhoneListEntry(i, out); }
bool CbtPhoneLink::DeleteTrustListEntry(int i) { return bt_->DeleteTrustListEntry(i); }
void CbtPhoneLink::SetPhoneIndex(int i) { bt_->SetPhoneIndex(i); }
bool CbtPhoneLink::ConnectPhoneAddress(const char* a) { return bt_->ConnectPhoneAddress(a); }
bool CbtPhoneLink::ConnectDUNAddress(const char* a) { return bt_->ConnectDUNAddress(a); }
bool CbtPhoneLink::ConnectA2DPAddress(const char* a) { return bt_->ConnectA2DPAddress(a); }
void CbtPhoneLink::SetNowConnectPhoneByPhoneData(const PhoneData* p) { bt_->SetNowConnectPhoneByPhoneData(p); }
void CbtPhoneLink::GetNowConnectPhone(PhoneData* out) { bt_->GetNowConnectPhone(out); }
bool CbtPhoneLink::GetNowConnectPhoneName(char* b, int n) { return bt_->GetNowConnectPhoneName(b, n); }
bool CbtPhoneLink::DisconnectPhone(bool wait) { return bt_->DisconnectPhone(wait); }
bool CbtPhoneLink::DisconnectA2DP(bool wait) { return bt_->DisconnectA2DP(wait); }
void CbtPhoneLink::DisconnectDUN() { bt_->DisconnectDUN(); }
bool CbtPhoneLink::Dial(const char* number) { return bt_->Dial(number); }
bool CbtPhoneLink::AnswerPhone() { return bt_->AnswerPhone(); }
bool CbtPhoneLink::HangPhone() { return bt_->HangPhone(); }
bool CbtPhoneLink::RejectCall() { return bt_->RejectCall(); }
bool CbtPhoneLink::SendDTMF(char c) { return bt_->SendDTMF(c); }
bool CbtPhoneLink::GetCallId(char* b, int n) { return bt_->GetCallId(b, n); }
bool CbtPhoneLink::SetMuteOnOff() { return bt_->SetMuteOnOff(); }
bool CbtPhoneLink::GetCallListItem(int t, int i, char* b, int n) { return bt_->GetCallListItem(t, i, b, n); }
bool CbtPhoneLink::DownloadPhonebook() { return bt_->DownloadPhonebook(); }
bool CbtPhoneLink::CancelDownloadPhonebook() { return bt_->CancelDownloadPhonebook(); }
int CbtPhoneLink::GetPhoneBookDownloadCount() { return bt_->GetPhoneBookDownloadCount(); }
int CbtPhoneLink::GetPhoneBookReceivedCount() { return bt_->GetPhoneBookReceivedCount(); }
void CbtPhoneLink::GetSettingData(_BT_SETTING_DATA_* out) { bt_->Settings().GetSettingData(out); }
bool CbtPhoneLink::SetSettingData(_BT_SETTING_DATA_* d) { return bt_->Settings().SetSettingData(d); }
void CbtPhoneLink::SetAutoReconnect(bool on) { bt_->Settings().SetAutoReconnect(on); }

}  // namespace phonedeck
