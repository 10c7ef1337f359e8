// Airwave loaded by name in guest processes, driving the simulated FM chip on "I2C0:".
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/registry.h"
#include "ce/sim/device.h"
#include "ce/sim/hardware.h"
#include "ce/sim/power.h"
#include "drivers/airwave/airwave.h"
#include "drivers/airwave/airwave_module.h"
#include "drivers/airwave/fm_i2c.h"

namespace {

using ce::sim::FmChipState;

// Gives each test a fresh simulated device with Airwave installed and one guest process, app_.
// Test bodies reach the driver through In and Call, and then check the chip from outside with
// Chip.
class AirwaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep roots apart when several test programs run at once.
    root_ = std::filesystem::temp_directory_path() / ("airwave_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears whatever an earlier run with the same id and name left behind, so no stored settings
    // leak in.
    std::filesystem::remove_all(root_);
    ce::sim::DeviceOptions opt;
    opt.root = root_;
    opt.clock = ce::sim::ClockMode::Virtual;
    device_ = std::make_unique<ce::sim::Device>(opt);
    ASSERT_TRUE(Airwave_Install(*device_));
    app_ = device_->NewProcess(u"Warden.exe");
  }
  void TearDown() override {
    // The process ends before its device is destroyed, and the directory goes last because the
    // device is rooted in it.
    app_->Terminate(0);
    device_.reset();
    std::filesystem::remove_all(root_);
  }

  // Loads "Airwave.dll" in the process (once) and calls an export bound by name.
  template <class Fn, class... Args>
  static auto Call(const char* name, Args... args) {
    // Looking for a loaded module first means repeated calls take one load reference, not one per
    // call.
    ce::HMODULE module = ce::GetModuleHandle(u"Airwave.dll");
    if (!module) module = ce::LoadLibrary(u"Airwave.dll");
    EXPECT_TRUE(module);
    auto fn = reinterpret_cast<Fn>(ce::GetProcAddress(module, name));
    EXPECT_NE(fn, nullptr) << name;
    return fn(args...);
  }

  // Creates the key when it is absent, so a test can seed settings before the driver has run.
  static void SetFmt(const char16_t* name, uint32_t value) {
    ce::HKEY key;
    ce::DWORD disposition = 0;
    ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\FMT", 0, nullptr, 0, ce::KEY_ALL_ACCESS,
                                 nullptr, &key, &disposition),
              0);
    ce::RegSetValueEx(key, name, 0, ce::REG_DWORD, reinterpret_cast<const ce::BYTE*>(&value), 4);
    ce::RegCloseKey(key);
  }

  // Returns -1 when the key or the value is missing. The 64-bit result keeps that apart from a
  // stored 0xFFFFFFFF, which comes back as 4294967295.
  static int64_t GetFmt(const char16_t* name) {
    ce::HKEY key;
    if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\FMT", 0, ce::KEY_ALL_ACCESS, &key) != 0) return -1;
    uint32_t value = 0;
    ce::DWORD size = 4;
    const ce::LONG r = ce::RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<ce::BYTE*>(&value), &size);
    ce::RegCloseKey(key);
    return r == 0 ? static_cast<int64_t>(value) : -1;
  }

  // Runs fn inside app_, so module handles and the driver's per-process settings are that
  // process's own. An ASSERT inside fn leaves only fn, and the test body goes on.
  void In(std::function<void()> fn) { app_->Run(std::move(fn)); }
  FmChipState Chip() { return ce::sim::GetFmChipState(*device_); }

  std::filesystem::path root_;
  std::unique_ptr<ce::sim::Device> device_;
  std::shared_ptr<ce::sim::Process> app_;
};

TEST_F(AirwaveTest, FirstStartWritesTheStartTableStoredCurrentAndInitialPowerAndBandwidth) {
  In([] {
    SetFmt(u"FMTCurrent", 2);
    SetFmt(u"FMTPower", 9);         // ignored: the step's own argument wins
    SetFmt(u"FMTBandWidth", 0x10);  // ignored as well
    EXPECT_EQ(Call<decltype(&QLM_InitFMT)>("QLM_InitFMT"), 1);
  });
  const FmChipState chip = Chip();
  // Current 2 sits in bits 5..4 and the low four bits of power 0x45 below it: 0x40 | 0x20 | 0x05 =
  // 0x65.
  EXPECT_EQ(chip.registers[90], 0x40 | (2 << 4) | 0x05);
  // Here bit 6 is set on top of the stored 0xB9. After QLM_SetLocate the register equals the low
  // byte of the stored value.
  EXPECT_EQ(chip.registers[14], 0xF9);
  // 92.1 MHz is channel (92.1 - 76) * 20 = 322 = 0x142. The low byte 0x42 goes to register 8, and
  // the high bit joins 0x60 in register 11.
  EXPECT_EQ(chip.registers[8], 0x42);  // 92.1 MHz
  EXPECT_EQ(chip.registers[11], 0x61);
  EXPECT_EQ(chip.frequencyKHz(), 92100u);
  // The start table, then the digital column of the mode registers (register 0 ends at 0x45).
  for (auto [reg, value] : {std::pair{5, 0x01},
                            {6, 0x10},
                            {85, 0x56},
                            {1, 0x09},
                            {74, 0x3D},
                            {56, 0x74},
                            {66, 0xBD},
                            {64, 0x7F},
                            {0, 0x45},
                            {7, 0x61},
                            {13, 0x11},
                            {26, 0x25},
                            {28, 0x42}}) {
    EXPECT_EQ(chip.registers[static_cast<size_t>(reg)], value) << "register " << reg;
  }
  // Twenty writes in all. The 2 are the channel registers 8 and 11, the 5 are the mode registers
  // 0, 7, 13, 26 and 28. A step run twice would leave the same register values but show up in this
  // count.
  EXPECT_EQ(chip.writeCount, 11u + 1 + 1 + 2 + 5);
  EXPECT_TRUE(chip.digitalInput());
  // Power pins: bits 29..28 of 0x70 are 01, bit 14 of 0x74 is set.
  EXPECT_EQ((ce::sim::ReadGpioRegister(*device_, 0x70) >> 28) & 3u, 1u);
  EXPECT_NE(ce::sim::ReadGpioRegister(*device_, 0x74) & (1u << 14), 0u);
  In([] {
    // The seeded 9 and 0x10 have been replaced, so a start also overwrites the stored power and
    // bandwidth, while the current keeps its seeded 2.
    EXPECT_EQ(GetFmt(u"FMTPower"), 0x45);
    EXPECT_EQ(GetFmt(u"FMTBandWidth"), 0xB9);
    EXPECT_EQ(GetFmt(u"FMTCurrent"), 2);
    EXPECT_EQ(GetFmt(u"FMTDigital"), 1);
    EXPECT_EQ(GetFmt(u"FMTTransmitMode"), -1);  // never written
    EXPECT_EQ(Call<decltype(&QLM_GetFMTRFPower)>("QLM_GetFMTRFPower"), 0x45);
  });
}

// Loading the module does not open the bus. Each of these calls then returns 0, which for the
// power getter means "not open" and not a power level.
TEST_F(AirwaveTest, CallsThatNeedTheBusDoNothingBeforeItIsOpen) {
  In([] {
    EXPECT_EQ(Call<decltype(&QLM_GetFMTRFPower)>("QLM_GetFMTRFPower"), 0);
    EXPECT_EQ(Call<decltype(&QLM_SetFMTMode)>("QLM_SetFMTMode", 1), 0);
    EXPECT_EQ(Call<decltype(&QLM_SetFMTRFPower)>("QLM_SetFMTRFPower", ce::BYTE{5}), 0);
    EXPECT_EQ(Call<decltype(&QLM_SetFMTFrequency)>("QLM_SetFMTFrequency", ce::BYTE{92}, ce::BYTE{1}), 0);
  });
  EXPECT_EQ(Chip().writeCount, 0u);
}

// Each row's power shows in the low bits of register 90 over 0x40. Region 7 falls back to row 0,
// and it runs after region 3, whose zeros make sure the fallback is really written and not left
// over from an earlier case.
TEST_F(AirwaveTest, RegionsSetPowerAndBandwidthFromTheirRow) {
  struct Case {
    uint8_t region;
    uint8_t reg90;
    uint8_t reg14;
    int64_t storedBandwidth;
  };
  const Case cases[] = {
      {0, 0x44, 0xB9, 0xFFFFFFB9}, {1, 0x46, 0xB9, 0xFFFFFFB9}, {2, 0x47, 0xB9, 0xFFFFFFB9},
      {3, 0x40, 0x00, 0},          {7, 0x44, 0xB9, 0xFFFFFFB9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.region});
    In([&] { EXPECT_EQ(Call<decltype(&QLM_SetLocate)>("QLM_SetLocate", ce::BYTE{c.region}), 1); });
    EXPECT_EQ(Chip().registers[90], c.reg90);
    EXPECT_EQ(Chip().registers[14], c.reg14);
    In([&] { EXPECT_EQ(GetFmt(u"FMTBandWidth"), c.storedBandwidth); });
  }
}

TEST_F(AirwaveTest, FrequencyModeMuteAndStopDriveTheirRegisters) {
  In([] {
    // Mute takes nonzero values other than 1 too: 5 gives the muted pattern 0xE3, and 0 later
    // gives 0x18.
    ASSERT_EQ(Call<decltype(&QLM_SetMute)>("QLM_SetMute", 5), 1);  // opens the bus itself
  });
  EXPECT_EQ(Chip().registers[40], 0xE3);
  EXPECT_TRUE(Chip().muted());
  // Tenths count modulo ten, so 88 and 12 mean 88.2 MHz: channel 244 = 0xF4, with no high bits to
  // add to 0x60.
  In([] { EXPECT_EQ(Call<decltype(&QLM_SetFMTFrequency)>("QLM_SetFMTFrequency", ce::BYTE{88}, ce::BYTE{12}), 1); });
  EXPECT_EQ(Chip().registers[8], 0xF4);
  EXPECT_EQ(Chip().registers[11], 0x60);
  // Taken after the accepted frequency, so that the refused ones can be shown to reach neither the
  // chip nor its tuned channel.
  const uint32_t writes = Chip().writeCount;
  In([] {
    // Below 76 MHz: refused, nothing written.
    EXPECT_EQ(Call<decltype(&QLM_SetFMTFrequency)>("QLM_SetFMTFrequency", ce::BYTE{75}, ce::BYTE{9}), 0);
    EXPECT_EQ(Call<decltype(&QLM_SetFMTFrequency)>("QLM_SetFMTFrequency", ce::BYTE{0}, ce::BYTE{0}), 0);
  });
  EXPECT_EQ(Chip().writeCount, writes);
  EXPECT_EQ(Chip().frequencyKHz(), 88200u);
  // Mode 2 selects the other column of the mode registers, not the digital one, and is stored as
  // 0.
  In([] { EXPECT_EQ(Call<decltype(&QLM_SetFMTMode)>("QLM_SetFMTMode", 2), 1); });
  for (auto [reg, value] : {std::pair{0, 0x41}, {7, 0x71}, {13, 0x00}, {26, 0x05}, {28, 0x39}}) {
    EXPECT_EQ(Chip().registers[static_cast<size_t>(reg)], value) << "register " << reg;
  }
  In([] {
    EXPECT_EQ(GetFmt(u"FMTDigital"), 0);
    // The getter returns the whole 0x1F, but the register gets only its low four bits. Bit 4 would
    // otherwise land in the current field.
    EXPECT_EQ(Call<decltype(&QLM_SetFMTRFPower)>("QLM_SetFMTRFPower", ce::BYTE{0x1F}), 1);
    EXPECT_EQ(Call<decltype(&QLM_GetFMTRFPower)>("QLM_GetFMTRFPower"), 0x1F);
    EXPECT_EQ(Call<decltype(&QLM_SetMute)>("QLM_SetMute", 0), 1);
    EXPECT_EQ(Call<decltype(&QLM_UnInitFMT)>("QLM_UnInitFMT"), 1);
  });
  // Read after the stop: standby leaves the power and mute registers as they were.
  EXPECT_EQ(Chip().registers[90], 0x4F);  // power bits 0x0F of 0x1F
  EXPECT_EQ(Chip().registers[40], 0x18);
  EXPECT_TRUE(Chip().standby());
}

TEST_F(AirwaveTest, AFailedWriteStopsTheStepAndIsReported) {
  // Opens the bus first, so that the injected failure hits the frequency step and not the opening.
  In([] { ASSERT_EQ(Call<decltype(&QLM_SetMute)>("QLM_SetMute", 1), 1); });
  // Only one write fails. A second one would succeed, so an untouched register 11 proves that the
  // step stopped at the first.
  ce::sim::FailNextI2cWrites(*device_, 1);
  In([] { EXPECT_EQ(Call<decltype(&QLM_SetFMTFrequency)>("QLM_SetFMTFrequency", ce::BYTE{100}, ce::BYTE{0}), 0); });
  EXPECT_EQ(Chip().registers[8], 0);  // the first write failed, the second was not tried
  // The written flag tells "never written" from "written with 0", which the register value alone
  // could not.
  EXPECT_FALSE(Chip().written[11]);
  bool reported = false;
  bool entered = false;
  for (const std::string& line : device_->DebugLog()) {
    reported = reported || line.find("I2C_Write::IOCTL_I2C_WRITE ERROR: 0x1f") != std::string::npos;
    // Matches only lines that begin with the entry's name, not lines that mention it further on.
    entered = entered || line.find("QLM_SetFMTFrequency") == 0;
  }
  EXPECT_TRUE(reported);
  EXPECT_TRUE(entered);
  ce::sim::FailNextI2cWrites(*device_, 3);
  In([] { EXPECT_EQ(Call<decltype(&QLM_InitFMT)>("QLM_InitFMT"), 0); });
}

// The chip is shared but the settings are not: a second process gets 0 from the getter although
// the first has just started the chip.
TEST_F(AirwaveTest, EachProcessHasItsOwnSettingsAndBus) {
  In([] { ASSERT_EQ(Call<decltype(&QLM_InitFMT)>("QLM_InitFMT"), 1); });
  auto other = device_->NewProcess(u"Volume.exe");
  other->Run([] {
    EXPECT_EQ(Call<decltype(&QLM_GetFMTRFPower)>("QLM_GetFMTRFPower"), 0);  // its bus is not open
  });
  other->Terminate(0);
}

TEST_F(AirwaveTest, ResumeNotificationsAreTakenAndUnloadEndsTheThread) {
  In([] {
    // Loaded directly and once, so the single FreeLibrary below drops the last reference and
    // really unloads the module.
    ce::HMODULE module = ce::LoadLibrary(u"Airwave.dll");
    ASSERT_TRUE(module);
    EXPECT_EQ(std::u16string(
                  reinterpret_cast<decltype(&QLM_FMTGetVersion)>(ce::GetProcAddress(module, "QLM_FMTGetVersion"))()),
              u"v1.0.0.14");
    // This export is a variable, so the address is read as data and not called.
    const auto* n = reinterpret_cast<const int32_t*>(ce::GetProcAddress(module, "nAirwave"));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(*n, 0);
  });
  ce::sim::SuspendAndWake(*device_);
  ce::sim::SuspendAndWake(*device_);
  In([] {
    // GetModuleHandle adds no reference, so it does not keep the module loaded past FreeLibrary.
    ce::HMODULE module = ce::GetModuleHandle(u"Airwave.dll");
    EXPECT_TRUE(ce::FreeLibrary(module));  // returns once the thread has ended
    EXPECT_FALSE(ce::GetModuleHandle(u"Airwave.dll"));
    EXPECT_TRUE(ce::LoadLibrary(u"Airwave.dll"));  // and loads again
  });
}

// Four 32-bit words: 0x56, the register, the value and the last argument. The value's four bytes
// all differ, so a wrong byte order would show.
TEST(I2cWriteRecord, IsSixteenLittleEndianBytes) {
  const I2cWriteRecord r = I2c_Write_Record(90, 0x11223344, 1);
  const I2cWriteRecord expected = {0x56, 0, 0, 0, 90, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 1, 0, 0, 0};
  EXPECT_EQ(r, expected);
}

}  // namespace
