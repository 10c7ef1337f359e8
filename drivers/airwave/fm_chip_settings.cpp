/*
 * Keeps one settings object per process and copies chosen fields to and from 4-byte registry
 * values. A mask selects the values, and one table ties each mask bit to a name and a field, so
 * reading and writing cannot disagree about them.
 */
#include "drivers/airwave/fm_chip_settings.h"

#include <array>

#include "ce/registry.h"
#include "ce/sim/process_local.h"
#include "drivers/airwave/airwave_debug.h"

namespace {

ce::sim::ProcessLocal<FmChipSettings> g_settings;

constexpr const char16_t* kKeyPath = u"ControlPanel\\FMT";

// The member pointer lets one loop serve every field; a new value needs only a mask bit, a field
// and a table row.
struct FmRegistryValue {
  ce::DWORD bit;
  const char16_t* name;
  int32_t FmChipSettings::*field;
};
constexpr std::array<FmRegistryValue, 5> kValues = {{
    {kFmtDigitalBit, u"FMTDigital", &FmChipSettings::digital},
    {kFmtPowerBit, u"FMTPower", &FmChipSettings::power},
    {kFmtBandwidthBit, u"FMTBandWidth", &FmChipSettings::bandwidth},
    {kFmtCurrentBit, u"FMTCurrent", &FmChipSettings::current},
    {kFmtMuteBit, u"FMTTransmitMode", &FmChipSettings::mute},
}};

}  // namespace

FmChipSettings& Fm_Settings() { return g_settings.Get(); }

// A key that cannot be opened, or a value that is missing or not 4 bytes long, leaves the fields
// as they were and reports nothing to the caller.
void Fm_Registry_Read(FmChipSettings& s, ce::DWORD mask) {
  ce::HKEY key;
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, kKeyPath, 0, ce::KEY_ALL_ACCESS, &key) != ce::ERROR_SUCCESS) return;
  for (const FmRegistryValue& v : kValues) {
    if (!(mask & v.bit)) continue;
    uint8_t data[4] = {0, 0, 0, 0};
    ce::DWORD size = sizeof data;
    ce::DWORD type = 0;
    if (ce::RegQueryValueEx(key, v.name, nullptr, &type, data, &size) == ce::ERROR_SUCCESS && size == 4) {
      // Bytes 45 00 00 00 give 0x45. The top byte is made unsigned before its shift, since 0x80 or
      // more shifted by 24 would not fit an int.
      s.*v.field =
          static_cast<int32_t>(data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24));
    }
  }
  const ce::LONG closed = ce::RegCloseKey(key);
  Airwave_Debug("ReadRegistry, %d,%d,%d,%d,%d, %d\r\n", s.power, s.bandwidth, s.current, s.digital, s.mute,
                static_cast<int>(closed));
}

// A mask of 0 writes no value but still creates the key, which Fm_Start uses so that later reads
// can open it.
void Fm_Registry_Write(const FmChipSettings& s, ce::DWORD mask) {
  Airwave_Debug("WriteRegistry, %d,%d,%d,%d,%d,\r\n", s.power, s.bandwidth, s.current, s.digital, s.mute);
  ce::HKEY key;
  ce::DWORD disposition = 0;
  if (ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, kKeyPath, 0, nullptr, 0, ce::KEY_ALL_ACCESS, nullptr, &key,
                         &disposition) != ce::ERROR_SUCCESS) {
    return;
  }
  for (const FmRegistryValue& v : kValues) {
    if (!(mask & v.bit)) continue;
    // Unsigned, so negative fields split cleanly: a bandwidth of -71 is stored as B9 FF FF FF and
    // reads back as -71.
    const auto value = static_cast<uint32_t>(s.*v.field);
    const uint8_t data[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                             static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
    ce::RegSetValueEx(key, v.name, 0, ce::REG_DWORD, data, sizeof data);
  }
  ce::RegCloseKey(key);
}
