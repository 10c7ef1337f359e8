// CDunwriter: writes the remote-access entry "BT Connection" for an operator's access point
// name just before each dial-up over the phone, and checks that a Bluetooth modem exists.
#pragma once

#include <string>
#include <string_view>

#include "ce/ras.h"
#include "ce/ras_entry.h"

class CDunwriter {
 public:
  static constexpr const char16_t* kEntryName = u"BT Connection";
  static constexpr const char16_t* kDialModifierPrefix = u"+cgdcont=1,\"ip\",\"";
  static constexpr size_t kMaxApnChars = 238;

  CDunwriter();
  virtual ~CDunwriter() = default;
  CDunwriter(const CDunwriter&) = default;
  CDunwriter& operator=(const CDunwriter&) = default;

  // Stores the entry for this APN and reads it back; true when that worked and a modem whose
  // name begins with "Bluetooth" exists. An APN other than letters, digits, '.', '-' and '_'
  // (or longer than 238 characters) gives false before anything is stored.
  bool UpdateRASReg(std::u16string apn);

  const ce::RASENTRY& Entry() const { return entry_; }
  const ce::MODEMDEVCONFIG& DeviceConfig() const { return config_; }
  const std::u16string& Apn() const { return apn_; }

  static bool IsValidApn(std::u16string_view apn);

 private:
  bool InitVar();
  bool GetRASEntries();
  bool GetDeficeID(const char16_t* prefix, int* index);

  ce::MODEMDEVCONFIG config_{};
  ce::RASENTRY entry_{};
  std::u16string apn_;
};
