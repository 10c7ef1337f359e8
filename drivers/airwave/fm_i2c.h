// Single-register writes to the chip through the I2C driver's write control.
#pragma once

#include <array>
#include <cstdint>

#include "drivers/airwave/fm_chip_settings.h"

inline constexpr uint32_t kFmSlaveAddress = 0x56;
inline constexpr uint32_t kIoctlI2cWrite = 0x40004;

// The 16-byte input of the write control: slave address, register (and 3 padding bytes),
// the 32-bit name of the value buffer, the number of value bytes; little-endian.
inline constexpr size_t kI2cWriteRecordSize = 16;
using I2cWriteRecord = std::array<uint8_t, kI2cWriteRecordSize>;
static_assert(sizeof(I2cWriteRecord) == 16);
I2cWriteRecord I2c_Write_Record(uint8_t reg, uint32_t valueBuffer, uint32_t count);

// Opens "I2C0:" when the handle is not open yet; false when that fails.
bool Fm_I2c_Open(FmChipSettings& s);
// One register; false when the bus is not open or the write fails.
bool Fm_Register_Write(FmChipSettings& s, uint8_t reg, uint8_t value);
