#include "bluetooth/pairlink/dun_modem.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "bluetooth/pairlink/bt_store.h"
#include "bluetooth/pairlink/cbt.h"
#include "ce/critical_section_lock.h"
#include "ce/devices.h"
#include "ce/kernel.h"
#include "ce/ras_entry.h"
#include "ce/registry.h"

namespace {

// How often a dial under way looks at the phone's dial-up line and at a hang-up request.
constexpr ce::DWORD kDialWatchMs = 100;

// The phone's dial-up line as the module drives it; nothing when the device cannot tell.
std::optional<bool> DialUpLineUp() {
  uint8_t out[4] = {};
  ce::DWORD got = 0;
  if (!ce::KernelIoControl(ce::IOCTL_HAL_DUN_LINE_STATE, nullptr, 0, out, 1, &got)) return std::nullopt;
  return out[0] != 0;
}

template <size_t N>
void SetText(ce::WCHAR (&field)[N], std::u16string_view text) {
  std::memset(field, 0, sizeof field);
  std::copy_n(text.data(), std::min(text.size(), N - 1), field);
}

// The dialing location "Work": local, long-distance and international rules, area code 03,
// call-waiting text, country code 886, options.
void WriteDialingLocation() {
  static constexpr const char16_t* kParts[] = {u"Work", u"G", u"G", u"G", u"03", u" ", u"886", u"0"};
  std::u16string multi;
  for (const char16_t* p : kParts) {
    multi += p;
    multi.push_back(u'\0');
  }
  multi.push_back(u'\0');
  ce::HKEY key{};
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Dial\\Locations", 0, nullptr, 0, ce::KEY_ALL_ACCESS,
                         nullptr, &key, &disposition) != 0)
    return;
  ce::RegSetValueEx(key, u"0", 0, ce::REG_MULTI_SZ, reinterpret_cast<const ce::BYTE*>(multi.data()),
                    static_cast<ce::DWORD>(multi.size() * 2));
  ce::RegCloseKey(key);
}

int ReadIndexFile() {
  const auto bytes = pairlink::ReadDeviceFile(CDunModem::kIndexFile, 16);
  if (!bytes || bytes->empty()) return -1;
  int value = 0;
  size_t i = 0;
  for (; i < bytes->size() && (*bytes)[i] >= '0' && (*bytes)[i] <= '9' && i < 6; ++i)
    value = value * 10 + ((*bytes)[i] - '0');
  return i == 0 ? -1 : value;
}

}  // namespace

CDunModem::CDunModem(CBT* bt) : bt_(bt) {
  ce::InitializeCriticalSection(&dialLock_);
  WriteDialingLocation();
  index_ = ReadIndexFile();
}

CDunModem::~CDunModem() { ce::DeleteCriticalSection(&dialLock_); }

std::u16string CDunModem::ProfilePath(int i) {
  std::u16string path = kProfilePattern;
  const std::string n = std::to_string(i);
  path.replace(path.find(u"%d"), 2, std::u16string(n.begin(), n.end()));
  return path;
}

bool CDunModem::ReadProfile(int i) {
  CCfgInfo read;
  const bool ok = read.ReadConfigFile(ProfilePath(i).c_str(), false) == 1;
  if (ok) cfg_ = read;
  return ok;
}

__BT_DUN_STATUS__ CDunModem::GetBtDunStatus() const { return static_cast<__BT_DUN_STATUS__>(bt_->dunStatus_.load()); }
void CDunModem::SetBtDunStatus(__BT_DUN_STATUS__ status) { bt_->dunStatus_ = status; }

bool CDunModem::DoDunDialUp(int i) {
  if (i < 0 || !ReadProfile(i)) return false;
  index_ = i;
  const std::string text = std::to_string(i) + "\n";
  pairlink::WriteDeviceFile(kIndexFile, text.data(), text.size());
  return DoDunDialUp();
}

bool CDunModem::DoDunDialUp() {
  if (index_ == -1 || !ReadProfile(index_)) return false;
  // A phone gone before the dial begins (its profile ended, the line down: a module restart
  // says nothing of the profile) fails it at once; one that goes later ends it when it goes.
  if (GetBtDunStatus() != DUN_PROFILE_CONNECTED || DialUpLineUp() == false) return false;
  {
    ce::CriticalSectionLock lock(&dialLock_);
    if (dialling_ || connection_ != nullptr) return false;  // one dial at a time; the port is lent already
  }
  modemStatus_ = DUN_MODEM_DIALING;
  bt_->CloseComPort();
  if (!writer_.UpdateRASReg(cfg_.GetApn())) return false;
  {
    ce::CriticalSectionLock lock(&dialLock_);
    if (connection_ != nullptr || dialling_) return false;
    dialling_ = true;
    hangUpWanted_ = false;
  }

  ce::RASENTRY entry = writer_.Entry();
  SetText(entry.szLocalPhoneNumber, cfg_.GetPhoneNumber().substr(0, 128));
  const ce::MODEMDEVCONFIG config = writer_.DeviceConfig();
  ce::RasSetEntryProperties(nullptr, entryName_.c_str(), reinterpret_cast<const ce::BYTE*>(&entry), sizeof entry,
                            reinterpret_cast<const ce::BYTE*>(&config), sizeof config);
  ce::RASDIALPARAMS params{};
  params.dwSize = sizeof params;
  SetText(params.szEntryName, entryName_);
  SetText(params.szUserName, cfg_.GetUserName().substr(0, 256));
  SetText(params.szPassword, cfg_.GetPassword().substr(0, 256));
  SetText(params.szDomain, domain_.substr(0, 15));
  ce::RasSetEntryDialParams(nullptr, &params, ce::FALSE);

  ce::RASDIALPARAMS dial{};
  dial.dwSize = sizeof dial;
  SetText(dial.szEntryName, entryName_);
  ce::BOOL passwordReturned = ce::FALSE;
  ce::RasGetEntryDialParams(nullptr, &dial, &passwordReturned);
  // The dial runs on its own while this thread watches the phone's line: a phone that goes (out
  // of range, its link dropped, the module restarted) or a hang-up ends the dial at once, not
  // after the call set-up limit; that limit stays for a line that stays up and silent.
  ce::HANDLE ended = ce::CreateEvent(nullptr, ce::TRUE, ce::FALSE, nullptr);
  ce::HRASCONN connection{};
  ce::DWORD result = ce::RasDial(nullptr, nullptr, &dial, ce::kRasNotifierEvent, &ended, &connection);
  std::memset(dial.szPassword, 0, sizeof dial.szPassword);
  std::memset(params.szPassword, 0, sizeof params.szPassword);
  while (result == 0) {
    if (ce::WaitForSingleObject(ended, kDialWatchMs) == ce::WAIT_OBJECT_0) {
      ce::RASCONNSTATUS status{};
      status.dwSize = sizeof status;
      if (ce::RasGetConnectStatus(connection, &status) != 0 || status.rasconnstate != ce::RASCS_Connected) {
        result = status.dwError != 0 ? status.dwError : ce::ERROR_NO_CARRIER;
      }
      break;
    }
    bool hangUpAsked = false;
    {
      ce::CriticalSectionLock lock(&dialLock_);
      hangUpAsked = hangUpWanted_;
    }
    if (hangUpAsked || GetBtDunStatus() != DUN_PROFILE_CONNECTED || DialUpLineUp() == false) {
      result = ce::ERROR_USER_DISCONNECTION;
      break;
    }
  }
  ce::CloseHandle(ended);
  bool hangUp = false;
  {
    ce::CriticalSectionLock lock(&dialLock_);
    dialling_ = false;
    hangUp = hangUpWanted_;
    hangUpWanted_ = false;
    if (result == 0 && !hangUp) connection_ = connection;
  }
  if (result != 0 || hangUp) {
    if (connection != nullptr) ce::RasHangUp(connection);
    if (hangUp) TakePortBack();
    return false;
  }
  modemStatus_ = DUN_MODEM_CONNECTED;
  bt_->OnDunConnected();
  return true;
}

bool CDunModem::DoDunHanpUp() {
  ce::HRASCONN held{};
  {
    ce::CriticalSectionLock lock(&dialLock_);
    if (dialling_) {
      hangUpWanted_ = true;
      return true;
    }
    held = connection_;
    connection_ = ce::HRASCONN{};
  }
  modemStatus_ = DUN_MODEM_HANGING_UP;
  if (held != nullptr) {
    ce::RasHangUp(held);
    ce::Sleep(3000);
  }
  TakePortBack();
  return true;
}

void CDunModem::TakePortBack() {
  modemStatus_ = DUN_MODEM_HANGING_UP;
  bt_->OpenComPort();
  modemStatus_ = DUN_MODEM_IDLE;
}
