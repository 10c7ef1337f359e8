/*
 * Keeps the settings record in memory and copies each change to the settings file, and the power
 * byte also to the registry. The constructor loads the record; SetSettingData replaces it whole
 * and SetAutoReconnect alters one flag. EncodeSettings and DecodeSettings fix the byte layout of
 * the file and must stay mirror images.
 */
#include "bluetooth/pairlink/bt_setting_data.h"

#include <cstring>

#include "bluetooth/pairlink/bt_store.h"
#include "ce/files.h"
#include "ce/kernel.h"

namespace pairlink {

namespace {
void PutLe32(uint8_t* p, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}
int32_t GetLe32(const uint8_t* p) {
  // The top byte is made unsigned before the shift, since 0x80 or more would otherwise run into
  // the sign bit of an int.
  return static_cast<int32_t>(p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24));
}
std::u16string SettingsPath() { return BtDataPath(u"BTSettings.dat"); }
void WritePowerSetting(uint8_t power) { SetHklmBinary(kPlatformKey, u"BTPowerSetting", &power, 1); }
}  // namespace

std::array<uint8_t, 16> EncodeSettings(const _BT_SETTING_DATA_& s) {
  std::array<uint8_t, 16> b{};
  b[0] = s.power;
  b[1] = s.autoReceive;
  b[2] = s.autoAnswer;
  b[3] = s.autoDisplay;
  b[4] = s.autoReconnect;
  // The reserved bytes are carried along, so a load and save does not change them.
  std::memcpy(&b[5], s.reserved, 3);
  PutLe32(&b[8], s.autoAnswerTime);
  PutLe32(&b[12], s.contactsOrder);
  return b;
}

_BT_SETTING_DATA_ DecodeSettings(const uint8_t* b) {
  _BT_SETTING_DATA_ s;
  s.power = b[0];
  s.autoReceive = b[1];
  s.autoAnswer = b[2];
  s.autoDisplay = b[3];
  s.autoReconnect = b[4];
  std::memcpy(s.reserved, &b[5], 3);
  s.autoAnswerTime = GetLe32(&b[8]);
  s.contactsOrder = GetLe32(&b[12]);
  return s;
}

}  // namespace pairlink

CBTSettingData::CBTSettingData() {
  using namespace pairlink;
  if (!DeviceFileExists(kBtDataFolder)) ce::CreateDirectory(kBtDataFolder, nullptr);
  auto bytes = ReadDeviceFile(SettingsPath(), 16);
  if (!bytes) WriteDeviceFile(SettingsPath(), nullptr, 0);  // created empty
  // A missing, empty or short file leaves the defaults of the record in place, such as an answer
  // time of 3.
  if (bytes && bytes->size() >= 16) data_ = DecodeSettings(bytes->data());
  // Written at every start, so the registry follows the file even if the two had drifted apart.
  WritePowerSetting(data_.power);
}

void CBTSettingData::GetSettingData(_BT_SETTING_DATA_* out) const {
  if (out != nullptr) *out = data_;
}

bool CBTSettingData::SetSettingData(_BT_SETTING_DATA_* data) {
  if (data == nullptr) return false;
  if (data->power == 0) data->autoReconnect = 0;
  data_ = *data;
  const bool kept = WriteFile();
  // Follows data_, not the file: the registry gets the new power value even when the file write
  // failed.
  pairlink::WritePowerSetting(data_.power);
  return kept;
}

void CBTSettingData::SetAutoReconnect(bool on) {
  // Power is unchanged here, so the registry value needs no update.
  data_.autoReconnect = on ? 1 : 0;
  WriteFile();
}

bool CBTSettingData::WriteFile() const {
  const auto bytes = pairlink::EncodeSettings(data_);
  return pairlink::WriteDeviceFile(pairlink::SettingsPath(), bytes.data(), bytes.size());
}
