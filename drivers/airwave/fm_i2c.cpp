/*
 * Sends one register byte per call over a bus handle kept in the settings. Fm_I2c_Open must have
 * succeeded first, because a write does not open the bus. The record names the value byte by a
 * 32-bit token instead of a pointer, and that token is mapped just for the duration of the call.
 */
#include "drivers/airwave/fm_i2c.h"

#include "ce/devices.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "drivers/airwave/airwave_debug.h"

namespace {

void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

// These stop the build if the header's own code or size differs from the driver's.
static_assert(kIoctlI2cWrite == ce::IOCTL_I2C_WRITE);
static_assert(sizeof(ce::I2C_WRITE_RECORD) == kI2cWriteRecordSize);

I2cWriteRecord I2c_Write_Record(uint8_t reg, uint32_t valueBuffer, uint32_t count) {
  I2cWriteRecord r{};
  StoreLe32(&r[0], kFmSlaveAddress);
  // Bytes 5 to 7 keep the zeros of the initialiser.
  r[4] = reg;
  StoreLe32(&r[8], valueBuffer);
  StoreLe32(&r[12], count);
  return r;
}

bool Fm_I2c_Open(FmChipSettings& s) {
  // An open handle is reused; a failed open leaves the invalid value, so the next call tries
  // again.
  if (s.i2c != ce::INVALID_HANDLE_VALUE) return true;
  s.i2c = ce::CreateFile(u"I2C0:", ce::GENERIC_READ | ce::GENERIC_WRITE, ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE,
                         nullptr, ce::OPEN_EXISTING, 0, nullptr);
  return s.i2c != ce::INVALID_HANDLE_VALUE;
}

bool Fm_Register_Write(FmChipSettings& s, uint8_t reg, uint8_t value) {
  if (s.i2c == ce::INVALID_HANDLE_VALUE) return false;
  uint8_t byte = value;
  const ce::DWORD token = ce::MapCallerBuffer(&byte, 1);
  I2cWriteRecord record = I2c_Write_Record(reg, token, 1);
  ce::DWORD bytes = 0;
  // A token of 0 counts as a failed write and the driver is not called.
  const ce::BOOL ok = token != 0 && ce::DeviceIoControl(s.i2c, kIoctlI2cWrite, record.data(), kI2cWriteRecordSize,
                                                        nullptr, 0, &bytes, nullptr);
  // Taken before the unmapping, which could replace the last error.
  const ce::DWORD error = ce::GetLastError();
  if (token != 0) ce::UnmapCallerBuffer(token);
  if (!ok) {
    Airwave_Debug("I2C_Write::IOCTL_I2C_WRITE ERROR: 0x%x dwBytes %d \r\n", error, static_cast<int>(bytes));
    return false;
  }
  Airwave_Debug("I2C_Write::0x%x: 0x%x \r\n", reg, value);
  return true;
}
