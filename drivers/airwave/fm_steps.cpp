/*
 * Carries out each chip operation as a series of register writes. The setters open the bus if
 * needed, write their registers and only then store the new value, some of them in the registry
 * too. A failed write ends the operation with 0, and registers already written keep their new
 * values. No lock is taken here; that is left to the exports.
 */
#include "drivers/airwave/fm_steps.h"

#include "ce/devices.h"
#include "ce/kernel.h"
#include "drivers/airwave/airwave_debug.h"
#include "drivers/airwave/fm_channel.h"
#include "drivers/airwave/fm_chip_tables.h"
#include "drivers/airwave/fm_i2c.h"

namespace {

constexpr ce::DWORD kGpioPowerOffset = 0x70;
constexpr ce::DWORD kGpioEnableOffset = 0x74;

// The transmitter's power pins: bits 29..28 of 0x70 become 01, bit 14 of 0x74 is set.
void PowerPins(const FmChipSettings& s) {
  // The size must reach past the higher register: 0x74 + 4 = 0x78 bytes.
  volatile ce::DWORD* block = ce::KernelAddressToPointer(s.gpioAddress, kGpioEnableOffset + 4);
  if (block == nullptr) return;
  // Offsets are in bytes but the pointer counts 4-byte words, so 0x70 becomes index 28.
  volatile ce::DWORD* power = block + kGpioPowerOffset / 4;
  volatile ce::DWORD* enable = block + kGpioEnableOffset / 4;
  *power = *power & ~(3u << 28);
  *power = *power | (1u << 28);
  *enable = *enable | (1u << 14);
}

// Bit 6 is always set, current fills bits 4 and 5, and power bits 0 to 3. Current 0 with power
// 0x45 gives 0x40 | 0x05 = 0x45.
uint8_t RfPowerRegister(int32_t current, int32_t power) {
  return static_cast<uint8_t>(0x40 | ((current & 3) << 4) | (power & 0x0F));
}

}  // namespace

int Fm_Start(FmChipSettings& s) {
  PowerPins(s);
  Airwave_Debug("FMT_Init,%d\r\n", static_cast<int>(ce::GetTickCount()));
  if (!Fm_I2c_Open(s)) return 0;
  // Writes no value; it creates the key for the reads in the setters below.
  Fm_Registry_Write(s, 0);
  for (const FmRegisterValue& w : kFmStartTable) {
    if (!Fm_Register_Write(s, w.reg, w.value)) return 0;
  }
  // The arguments are taken before the setters read the registry, so the power and bandwidth sent
  // are those already in the settings; only current follows the registry.
  return Fm_Set_Rf_Power(s, s.power) && Fm_Set_Bandwidth(s, s.bandwidth & 0xFF) ? 1 : 0;
}

// Opens the bus if necessary and leaves the handle open afterwards; Detach closes it.
int Fm_Stop(FmChipSettings& s) {
  PowerPins(s);
  Airwave_Debug("FMT_Uninit,%d\r\n", static_cast<int>(ce::GetTickCount()));
  if (!Fm_I2c_Open(s)) return 0;
  return Fm_Register_Write(s, kFmRegControl, kFmStandby) ? 1 : 0;
}

int Fm_Set_Frequency(FmChipSettings& s, double mhz) {
  uint32_t channel = 0;
  const bool valid = Fm_Channel_Of(mhz, &channel);
  Airwave_Debug("FMT_SetFrq, %f, %d\r\n", mhz, valid ? static_cast<int>(channel) : -1);
  // An out-of-band frequency is refused before the bus is touched and is logged as channel -1.
  if (!valid) return 0;
  if (!Fm_I2c_Open(s)) return 0;
  if (!Fm_Register_Write(s, kFmRegChannelLow, Fm_Channel_Low_Register(channel)) ||
      !Fm_Register_Write(s, kFmRegChannelHigh, Fm_Channel_High_Register(channel))) {
    return 0;
  }
  // Stored only after both halves of the channel are written, so QLM_InitFMT never retunes to a
  // frequency that failed.
  s.frequencyMhz = mhz;
  return 1;
}

int Fm_Set_Mode(FmChipSettings& s, int32_t digital) {
  Airwave_Debug("FMT_SetDA, %d, %d\r\n", digital, s.digital);
  if (!Fm_I2c_Open(s)) return 0;
  // The value read here lasts only if a write below fails; otherwise the argument replaces it.
  Fm_Registry_Read(s, kFmtDigitalBit);
  for (const FmModeRow& row : kFmModeTable) {
    if (!Fm_Register_Write(s, row.reg, digital == 1 ? row.digital : row.analogue)) return 0;
  }
  s.digital = digital;
  Fm_Registry_Write(s, kFmtDigitalBit);
  return 1;
}

int Fm_Set_Rf_Power(FmChipSettings& s, int32_t power) {
  Airwave_Debug("FMT_SetRFPwr, %d, %d\r\n", power, s.current);
  if (!Fm_I2c_Open(s)) return 0;
  // Current shares the register with power, so it must be fresh before the byte is built. The
  // power read here is replaced below on success.
  Fm_Registry_Read(s, kFmtPowerBit | kFmtCurrentBit);
  if (!Fm_Register_Write(s, kFmRegRfPower, RfPowerRegister(s.current, power))) return 0;
  // Keeps eight bits although the chip gets four, so QLM_GetFMTRFPower returns 0x45 after 0x45 was
  // set, not 5.
  s.power = power & 0xFF;
  Fm_Registry_Write(s, kFmtPowerBit | kFmtCurrentBit);
  return 1;
}

int Fm_Set_Bandwidth(FmChipSettings& s, int32_t bandwidth) {
  Airwave_Debug("FMT_SetRFBW, %d, %d\r\n", bandwidth, s.bandwidth);
  if (!Fm_I2c_Open(s)) return 0;
  Fm_Registry_Read(s, kFmtBandwidthBit);
  // Bit 6 is forced on in the chip only: 0xB9 goes out as 0xF9 while the settings keep 0xB9.
  if (!Fm_Register_Write(s, kFmRegBandwidth, static_cast<uint8_t>(bandwidth | 0x40))) return 0;
  s.bandwidth = bandwidth;
  Fm_Registry_Write(s, kFmtBandwidthBit);
  return 1;
}

int Fm_Set_Region(FmChipSettings& s, uint8_t region) {
  const FmRegionRow& row = Fm_Region_Row(region);
  Airwave_Debug("FMT_SetDefault, %d, %d, %d, %d\r\n", region, row.power, row.current, row.bandwidth);
  Fm_Registry_Read(s, kFmtPowerBit | kFmtBandwidthBit | kFmtCurrentBit);
  if (!Fm_I2c_Open(s)) return 0;
  // The USA row gives 0x40 | 6 = 0x46 for power; its bandwidth of -71 is cast back to 0xB9.
  if (!Fm_Register_Write(s, kFmRegRfPower, RfPowerRegister(row.current, row.power)) ||
      !Fm_Register_Write(s, kFmRegBandwidth, static_cast<uint8_t>(row.bandwidth))) {
    return 0;
  }
  // Reached only when both writes succeeded, so the three fields change together.
  s.power = row.power;
  s.current = row.current;
  s.bandwidth = row.bandwidth;
  Fm_Registry_Write(s, kFmtPowerBit | kFmtBandwidthBit | kFmtCurrentBit);
  return 1;
}

int Fm_Set_Mute(FmChipSettings& s, int32_t mute) {
  Airwave_Debug("FMT_SetMute, %d,%d\r\n", mute, s.mute);
  if (!Fm_I2c_Open(s)) return 0;
  if (!Fm_Register_Write(s, kFmRegMute, mute != 0 ? kFmMuteOn : kFmMuteOff)) return 0;
  // Keeps the caller's number as given, in memory only; any nonzero value mutes.
  s.mute = mute;
  return 1;
}
