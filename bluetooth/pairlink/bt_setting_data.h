// The user's Bluetooth settings: one 16-byte record, also the whole of "BTSettings.dat".
#pragma once

#include <array>
#include <cstdint>

#include "bluetooth/pairlink/bt_types.h"

struct _BT_SETTING_DATA_ {
  uint8_t power = 0;
  uint8_t autoReceive = 0;
  uint8_t autoAnswer = 0;
  uint8_t autoDisplay = 0;
  uint8_t autoReconnect = 0;
  uint8_t reserved[3] = {0, 0, 0};
  int32_t autoAnswerTime = 3;
  _ORDER_TYPE contactsOrder = 0;
};
static_assert(sizeof(_BT_SETTING_DATA_) == 16);

namespace pairlink {
std::array<uint8_t, 16> EncodeSettings(const _BT_SETTING_DATA_& s);
_BT_SETTING_DATA_ DecodeSettings(const uint8_t* bytes);
}  // namespace pairlink

class CBTSettingData {
 public:
  // Creates the settings folder when missing and loads the record.
  CBTSettingData();
  virtual ~CBTSettingData() = default;

  void GetSettingData(_BT_SETTING_DATA_* out) const;
  // Power 0 clears auto-reconnect first (in the caller's record too); writes the file and
  // "BTPowerSetting". False when the file could not be written (the settings hold all the same).
  bool SetSettingData(_BT_SETTING_DATA_* data);
  void SetAutoReconnect(bool on);

  bool IfAutoReconnect() const { return data_.autoReconnect != 0; }
  bool GetBtPowerOn() const { return data_.power != 0; }
  bool GetAutoReceiveStatus() const { return data_.autoReceive != 0; }
  bool GetAutoAnswerStatus() const { return data_.autoAnswer != 0; }
  bool GetAutoDisplayStatus() const { return data_.autoDisplay != 0; }
  int GetAutoAnswerTime() const { return data_.autoAnswerTime; }
  _ORDER_TYPE GetContactsOrder() const { return data_.contactsOrder; }

 private:
  bool WriteFile() const;
  _BT_SETTING_DATA_ data_;
};
