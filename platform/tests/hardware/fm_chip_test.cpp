// The FM transmitter chip behind "I2C0:": frequencies, register meanings, bus errors.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "ce/devices.h"
#include "ce/sim/hardware.h"
#include "platform/tests/hardware/hardware_test_support.h"
#include "tools/testsupport/row_sample.h"

namespace {

using ce::test::OpenDevice;
using ce::test::RunGuest;

// One register write as the FM library does it: the 16-byte record with a buffer token.
BOOL WriteRegister(ce::HANDLE bus, uint8_t reg, uint8_t value, uint32_t slave = 0x56) {
  ce::I2C_WRITE_RECORD record{};
  record.slaveAddress = slave;
  record.registerNumber = reg;
  // The mapping points at this function's own parameter, so the token is good only until the
  // function returns.
  record.bufferToken = ce::MapCallerBuffer(&value, 1);
  record.byteCount = 1;
  DWORD returned = 0;
  // The result is kept so that the buffer is unmapped on failure too.
  const BOOL ok = ce::DeviceIoControl(bus, ce::IOCTL_I2C_WRITE, &record, sizeof record, nullptr, 0, &returned, nullptr);
  // Callers read GetLastError after a failed write, so unmapping must leave the driver's error in
  // place.
  ce::UnmapCallerBuffer(record.bufferToken);
  return ok;
}

// The FM library's frequency step: channel = f x 20 - 1520, register 8 low byte, 11 = 0x60 | high.
void SetFrequency(ce::HANDLE bus, uint8_t mhz, uint8_t tenths) {
  // Only the last digit of tenths counts, so 88 and 12 give 88.2.
  const double f = mhz + (tenths % 10) * 0.1;
  // For 92.1 this is 1842 - 1520 = 322, or 0x142, which puts 0x42 in register 8 and 0x61 in
  // register 11. The cast truncates, so a product just below a whole number would lose a channel
  // step; the frequency sweep below can show that.
  const auto channel = static_cast<uint32_t>(static_cast<int64_t>(f * 20.0 - 1520.0));
  // A failed ASSERT returns from this helper only: register 11 is then not written, but the caller
  // carries on.
  ASSERT_TRUE(WriteRegister(bus, 8, static_cast<uint8_t>(channel & 0xFF)));
  ASSERT_TRUE(WriteRegister(bus, 11, static_cast<uint8_t>(0x60 | ((channel >> 8) & 0xFF))));
}

TEST(FmChip, EveryTenthFrom76To108MhzTunesTheChip) {
  std::vector<uint32_t> frequencies;
  // Counting in whole tenths keeps rounding errors from building up over the 321 frequencies.
  for (uint32_t tenths = 760; tenths <= 1080; ++tenths) frequencies.push_back(tenths);
  // The sanitizer builds: every tenth digit and every value of register 11's channel bits.
  frequencies = rowsample::Sample(frequencies, [](uint32_t tenths) {
    // The channel is worked out in integers here. It runs from 0 at 76.0 MHz to 640 at 108.0 MHz,
    // so the shift yields 0, 1 or 2.
    return rowsample::Classes{std::to_string(tenths % 10), std::to_string((tenths * 2 - 1520) >> 8)};
  });
  ce::test::TempDevice device;
  for (uint32_t tenths : frequencies) {
    RunGuest(*device, [&] {
      ce::HANDLE bus = OpenDevice(u"I2C0:");
      ASSERT_NE(bus, ce::INVALID_HANDLE_VALUE) << ce::GetLastError();
      // 921 splits into 92 and 1; both parts fit a byte over the whole range.
      SetFrequency(bus, static_cast<uint8_t>(tenths / 10), static_cast<uint8_t>(tenths % 10));
      ce::CloseHandle(bus);
    });
    // One tenth of a MHz is 100 kHz, so 921 must read back as 92100.
    EXPECT_EQ(ce::sim::GetFmChipState(*device).frequencyKHz(), tenths * 100) << tenths;
  }
}

TEST(FmChip, ChannelRegistersMatchTheChipsTable) {
  struct Case {
    uint8_t mhz, tenths, reg8, reg11;
  };
  // 108.0 gives channel 640, or 0x280, the highest one here. The last row passes 12 tenths and
  // must give the same registers as 88.2.
  const Case cases[] = {
      {92, 1, 0x42, 0x61}, {76, 0, 0x00, 0x60}, {108, 0, 0x80, 0x62}, {88, 2, 0xF4, 0x60}, {88, 12, 0xF4, 0x60}};
  ce::test::TempDevice device;
  for (const Case& c : cases) {
    RunGuest(*device, [&] {
      ce::HANDLE bus = OpenDevice(u"I2C0:");
      SetFrequency(bus, c.mhz, c.tenths);
      ce::CloseHandle(bus);
    });
    const auto chip = ce::sim::GetFmChipState(*device);
    // The casts to int make the message print numbers, since a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(chip.registers[8], c.reg8) << int(c.mhz) << "." << int(c.tenths);
    EXPECT_EQ(chip.registers[11], c.reg11) << int(c.mhz) << "." << int(c.tenths);
  }
}

TEST(FmChip, PowerMuteAndInputRegistersDecode) {
  ce::test::TempDevice device;
  RunGuest(*device, [&] {
    ce::HANDLE bus = OpenDevice(u"I2C0:");
    WriteRegister(bus, 0, 0x45);                     // on, digital input
    // The byte is 0x67: the drive current sits in the bits from 4 upwards and the RF power in the
    // low bits.
    WriteRegister(bus, 90, 0x40 | (2 << 4) | 0x07);  // current 2, RF power 7
    WriteRegister(bus, 14, 0xB9);
    WriteRegister(bus, 40, 0xE3);  // mute
    ce::CloseHandle(bus);
  });
  auto chip = ce::sim::GetFmChipState(*device);
  EXPECT_TRUE(chip.transmitting());
  EXPECT_TRUE(chip.digitalInput());
  EXPECT_EQ(chip.rfPower(), 7u);
  EXPECT_EQ(chip.driveCurrent(), 2u);
  EXPECT_EQ(chip.bandwidth(), 0xB9);
  EXPECT_TRUE(chip.muted());
  // A second guest process rewrites only registers 0 and 40, so the power and mute states must
  // follow the latest write.
  RunGuest(*device, [&] {
    ce::HANDLE bus = OpenDevice(u"I2C0:");
    WriteRegister(bus, 0, 0x01);  // standby
    WriteRegister(bus, 40, 0x18);
    ce::CloseHandle(bus);
  });
  chip = ce::sim::GetFmChipState(*device);
  EXPECT_TRUE(chip.standby());
  EXPECT_FALSE(chip.transmitting());
  EXPECT_FALSE(chip.muted());
}

TEST(FmChip, BadRecordsFailWithoutTouchingTheChip) {
  ce::test::TempDevice device;
  RunGuest(*device, [&] {
    ce::HANDLE bus = OpenDevice(u"I2C0:");
    uint8_t value = 0x33;
    // The record is valid as built, so each refusal below comes from the one thing changed for
    // that call.
    ce::I2C_WRITE_RECORD record{0x56, 8, {}, ce::MapCallerBuffer(&value, 1), 1};
    DWORD returned = 0;
    // Short record and null record.
    EXPECT_FALSE(ce::DeviceIoControl(bus, ce::IOCTL_I2C_WRITE, &record, 15, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(ce::DeviceIoControl(bus, ce::IOCTL_I2C_WRITE, nullptr, 16, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    // More bytes than the mapped buffer holds, and a token that names nothing.
    record.byteCount = 2;
    EXPECT_FALSE(ce::DeviceIoControl(bus, ce::IOCTL_I2C_WRITE, &record, 16, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    // The count goes back to 1 so that only the token is wrong in the next call.
    record.byteCount = 1;
    record.bufferToken = 0xDEAD;
    EXPECT_FALSE(ce::DeviceIoControl(bus, ce::IOCTL_I2C_WRITE, &record, 16, nullptr, 0, &returned, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    // No chip at another address.
    EXPECT_FALSE(WriteRegister(bus, 8, 1, 0x57));
    // A missing chip is reported as a bus failure, not as a parameter error, because the record
    // itself was well formed.
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_GEN_FAILURE);
    ce::CloseHandle(bus);
  });
  // Not even the well-formed write to address 0x57 may count as a write to this chip.
  EXPECT_EQ(ce::sim::GetFmChipState(*device).writeCount, 0u);
}

TEST(FmChip, AnotherProcessesTokenDoesNotResolve) {
  ce::test::TempDevice device;
  uint8_t value = 0x12;
  DWORD token = 0;
  // The token is made in one guest process and used in the next. The byte itself lives in the test
  // body, so it still exists when the second process tries.
  RunGuest(*device, [&] { token = ce::MapCallerBuffer(&value, 1); });
  RunGuest(*device, [&] {
    ce::HANDLE bus = OpenDevice(u"I2C0:");
    ce::I2C_WRITE_RECORD record{0x56, 8, {}, token, 1};
    EXPECT_FALSE(ce::DeviceIoControl(bus, ce::IOCTL_I2C_WRITE, &record, 16, nullptr, 0, nullptr, nullptr));
    ce::CloseHandle(bus);
  });
  EXPECT_EQ(ce::sim::GetFmChipState(*device).writeCount, 0u);
}

TEST(FmChip, ScriptedBusFailureFailsTheNextWrites) {
  ce::test::TempDevice device;
  // A count of 1 uses up the failure on the first write, and the second goes through.
  ce::sim::FailNextI2cWrites(*device, 1);
  RunGuest(*device, [&] {
    ce::HANDLE bus = OpenDevice(u"I2C0:");
    EXPECT_FALSE(WriteRegister(bus, 8, 1));
    EXPECT_TRUE(WriteRegister(bus, 8, 2));
    ce::CloseHandle(bus);
  });
  EXPECT_EQ(ce::sim::GetFmChipState(*device).registers[8], 2);
}

TEST(RegisterBlocks, GpioAndKeyLockAreDeviceMemory) {
  ce::test::TempDevice device;
  RunGuest(*device, [&] {
    // The length is in bytes: 0x78 just covers the registers at 0x70 and 0x74. Indexing is by
    // DWORD, hence the division of the offsets by 4.
    volatile DWORD* gpio = ce::KernelAddressToPointer(ce::kGpioBlockAddress, 0x78);
    ASSERT_NE(gpio, nullptr);
    // Clears bits 28 and 29, then sets bit 28, and keeps the other bits as they were.
    gpio[0x70 / 4] = (gpio[0x70 / 4] & ~0x30000000u) | 0x10000000u;
    gpio[0x74 / 4] = gpio[0x74 / 4] | 0x4000u;
    volatile DWORD* lock = ce::KernelAddressToPointer(ce::kKeyLockAddress, 4);
    ASSERT_NE(lock, nullptr);
    *lock = 1;
    // An address that belongs to no known block yields null, not a pointer to something else.
    EXPECT_EQ(ce::KernelAddressToPointer(0x80000000u, 4), nullptr);
    EXPECT_EQ(ce::KernelAddressToPointer(ce::kGpioBlockAddress + 0xFC, 8), nullptr);  // runs past the block
  });
  // The exact match also requires the remaining bits to be zero on a new device, since the guest
  // kept them.
  EXPECT_EQ(ce::sim::ReadGpioRegister(*device, 0x70), 0x10000000u);
  EXPECT_EQ(ce::sim::ReadGpioRegister(*device, 0x74), 0x4000u);
  EXPECT_EQ(ce::sim::ReadKeyLock(*device), 1u);
}

}  // namespace
