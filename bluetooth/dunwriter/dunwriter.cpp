/*
 * Builds the remote-access entry for one access point name and stores it through the RAS calls.
 * UpdateRASReg leads: it checks the name, lets InitVar fill the two blocks from it, stores them
 * and reads them back into the same members. It then lists the entries and looks for a Bluetooth
 * modem. Those last checks come after the store, so a false result can still leave a new entry
 * behind.
 */
#include "bluetooth/dunwriter/dunwriter.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ce/dialogs.h"

namespace {

// Clears the whole field and cuts the text to N - 1 characters, so the field always ends in a zero
// and keeps nothing of an older, longer text.
template <size_t N>
void SetText(ce::WCHAR (&field)[N], std::u16string_view text) {
  std::memset(field, 0, sizeof field);
  const size_t n = std::min(text.size(), N - 1);
  std::copy_n(text.data(), n, field);
}

}  // namespace

CDunwriter::CDunwriter() {
  // The extra dial string and everything after it start cleared; InitVar sets the rest.
  std::memset(config_.szDialModifier, 0, sizeof config_ - offsetof(ce::MODEMDEVCONFIG, szDialModifier));
}

// The name is placed between quotes in a modem command, so quotes, spaces, semicolons and control
// characters must not pass. An empty name is accepted.
bool CDunwriter::IsValidApn(std::u16string_view apn) {
  // With the 17 characters of the prefix and the closing quote, the longest name gives 17 + 238 +
  // 1 = 256 characters.
  if (apn.size() > kMaxApnChars) return false;
  return std::all_of(apn.begin(), apn.end(), [](char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' ||
           c == u'_';
  });
}

// Rebuilds both blocks from zero, so nothing read back from an earlier store survives. It uses
// apn_, which must be set before the call.
bool CDunwriter::InitVar() {
  entry_ = ce::RASENTRY{};
  config_ = ce::MODEMDEVCONFIG{};
  config_.wVersion = 0x0030;
  config_.wWaitBong = 0;
  config_.dwCallSetupFailTimer = 120;
  config_.dwModemOptions = ce::MDM_TONE_DIAL;
  config_.dwBaudRate = 115200;
  config_.fwOptions = 0;
  config_.ByteSize = 8;
  config_.StopBits = 0;
  config_.Parity = 0;
  // For "internet" this gives +cgdcont=1,"ip","internet".
  SetText(config_.szDialModifier, std::u16string(kDialModifierPrefix) + apn_ + u"\"");

  entry_.dwSize = sizeof(ce::RASENTRY);
  entry_.dwfOptions = ce::RASEO_RemoteDefaultGateway;
  entry_.dwCountryID = 0;
  entry_.dwCountryCode = 886;
  SetText(entry_.szAreaCode, u"03");
  SetText(entry_.szLocalPhoneNumber, u"*99#");
  SetText(entry_.szDeviceType, u"modem");
  SetText(entry_.szDeviceName, u"Bluetooth DUN on COM2");
  entry_.dwfNetProtocols = ce::RASNP_Ip;
  entry_.dwFramingProtocol = ce::RASFP_Ppp;
  return true;
}

bool CDunwriter::UpdateRASReg(std::u16string apn) {
  if (!IsValidApn(apn)) return false;
  // Taken over only after the check, so a refused name leaves the previous one in place.
  apn_ = std::move(apn);
  ce::DWORD entrySize = 0, configSize = 0;
  ce::RasGetEntryProperties(nullptr, u"", nullptr, &entrySize, nullptr, &configSize);
  InitVar();
  if (entrySize != sizeof entry_) entrySize = sizeof entry_;
  const ce::DWORD stored =
      ce::RasSetEntryProperties(nullptr, kEntryName, reinterpret_cast<const ce::BYTE*>(&entry_), entrySize,
                                reinterpret_cast<const ce::BYTE*>(&config_), sizeof config_);
  if (stored == ce::ERROR_BUFFER_INVALID)
    ce::MessageBox(ce::HWND{}, u"ERROR_BUFFER_INVALID", nullptr, ce::MB_OK);
  else if (stored == ce::ERROR_CANNOT_OPEN_PHONEBOOK)
    ce::MessageBox(ce::HWND{}, u"ERROR_CANNOT_OPEN_PHONEBOOK", nullptr, ce::MB_OK);

  // The sizes go in as well as out, so they are set again before reading. The read overwrites both
  // members, and Entry() and DeviceConfig() then give what was stored.
  entry_.dwSize = sizeof entry_;
  entrySize = sizeof entry_;
  configSize = sizeof config_;
  if (ce::RasGetEntryProperties(nullptr, kEntryName, reinterpret_cast<ce::BYTE*>(&entry_), &entrySize,
                                reinterpret_cast<ce::BYTE*>(&config_), &configSize) != ce::ERROR_SUCCESS) {
    return false;
  }
  if (!GetRASEntries()) return false;
  int index = -1;
  return GetDeficeID(u"Bluetooth", &index);
}

// Only the success of the listing counts; the names are dropped. The first try has room for one
// entry, and if that is too small the second uses the reported size plus one spare.
bool CDunwriter::GetRASEntries() {
  std::vector<ce::RASENTRYNAME> names(1, ce::RASENTRYNAME{sizeof(ce::RASENTRYNAME), {}, 0});
  ce::DWORD bytes = sizeof(ce::RASENTRYNAME), count = 0;
  ce::DWORD result = ce::RasEnumEntries(nullptr, nullptr, names.data(), &bytes, &count);
  if (result == ce::ERROR_BUFFER_TOO_SMALL) {
    names.assign(bytes / sizeof(ce::RASENTRYNAME) + 1, ce::RASENTRYNAME{sizeof(ce::RASENTRYNAME), {}, 0});
    bytes = static_cast<ce::DWORD>(names.size() * sizeof(ce::RASENTRYNAME));
    result = ce::RasEnumEntries(nullptr, nullptr, names.data(), &bytes, &count);
  }
  return result == ce::ERROR_SUCCESS;
}

bool CDunwriter::GetDeficeID(const char16_t* prefix, int* index) {
  ce::DWORD bytes = 0, count = 0;
  ce::RasEnumDevices(nullptr, &bytes, &count);
  if (count == 0) return false;
  std::vector<ce::RASDEVINFO> devices(count, ce::RASDEVINFO{sizeof(ce::RASDEVINFO), {}, {}});
  bytes = static_cast<ce::DWORD>(devices.size() * sizeof(ce::RASDEVINFO));
  if (ce::RasEnumDevices(devices.data(), &bytes, &count) != ce::ERROR_SUCCESS) return false;
  const std::u16string_view want(prefix);
  // The second call may change count, so the loop is bounded by the allocated devices too.
  for (ce::DWORD i = 0; i < count && i < devices.size(); ++i) {
    const std::u16string_view type(devices[i].szDeviceType), name(devices[i].szDeviceName);
    // Both must match: a modem on a serial cable or a Bluetooth device of another type is passed
    // over.
    if (type.starts_with(u"modem") && name.starts_with(want)) {
      *index = static_cast<int>(i);
      return true;
    }
  }
  return false;
}
