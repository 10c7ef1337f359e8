// Kernel controls with their answers from the device's identity, "BKL1:", "WAV1:", the
// touch calibration and the display escape.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ce/audio.h"
#include "ce/devices.h"
#include "ce/registry.h"
#include "ce/sim/audio.h"
#include "ce/sim/hardware.h"
#include "ce/sim/power.h"
#include "platform/tests/hardware/hardware_test_support.h"

namespace {

using ce::test::OpenDevice;
using ce::test::RunGuest;

// These tests set up a simulated device from the host side, call the device API inside a guest
// process, and compare what the guest gets with what the simulator records. Configuration such as
// identity, battery script or line state goes in before the guest code that depends on it. State
// belongs to the device and outlives the guest process, so many checks run after RunGuest has
// returned. An ASSERT inside a guest lambda leaves only that lambda, and the host-side checks
// below it still run.
TEST(KernelControls, IdentityCodesAnswerFromTheConfiguration) {
  ce::test::TempDevice device;
  ce::sim::HardwareIdentity id;
  id.serialNumber = "NV123456789";
  id.romVersion = u"5.0.7";
  // The word comes back least significant byte first, so 0x04030201 puts 1 in word[0] and 4 in
  // word[3].
  id.bootLoaderWord = 0x04030201;
  id.stepLoaderVersion = u"STEP 2.1";
  id.sku = 2;
  id.bluetoothFitted = false;
  ce::sim::SetHardwareIdentity(*device, id);
  RunGuest(*device, [&] {
    char serial[36] = {};
    DWORD returned = 0;
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_SERIAL_NUMBER, nullptr, 0, serial, sizeof serial, &returned));
    EXPECT_STREQ(serial, "NV123456789");
    // The returned size counts the terminating null: 11 characters plus 1 makes 12.
    EXPECT_EQ(returned, 12u);

    char16_t rom[80] = {};
    // Sizes are in bytes, not characters, so this passes 160 for 80 UTF-16 units.
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_ROM_VERSION, nullptr, 0, rom, sizeof rom, &returned));
    EXPECT_EQ(std::u16string(rom), u"5.0.7");

    uint8_t word[4] = {};
    // This control chooses its answer by the output size: exactly 4 bytes gets the boot loader
    // word, while the 160-byte buffer below gets the step loader string.
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_BOOT_LOADER, nullptr, 0, word, 4, &returned));
    EXPECT_EQ(word[0], 1);
    EXPECT_EQ(word[3], 4);
    char16_t step[80] = {};
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_BOOT_LOADER, nullptr, 0, step, sizeof step, &returned));
    EXPECT_EQ(std::u16string(step), u"STEP 2.1");

    uint32_t sku[8] = {};
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_HARDWARE_SKU, nullptr, 0, sku, sizeof sku, &returned));
    EXPECT_EQ(sku[0], 2u);
    EXPECT_EQ(sku[2], 0u);
  });
}

TEST(KernelControls, ShortOrMissingBuffersAndUnknownCodesFail) {
  ce::test::TempDevice device;
  RunGuest(*device, [&] {
    // The buffer is filled beforehand so that a partial write of the serial number would show.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_FALSE(ce::KernelIoControl(ce::IOCTL_HAL_SERIAL_NUMBER, nullptr, 0, small, sizeof small, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    EXPECT_EQ(small[0], 'x');  // nothing written into a short buffer
    // The size claims 32 bytes but the pointer is null, so the pointer has to be checked as well
    // as the length.
    EXPECT_FALSE(ce::KernelIoControl(ce::IOCTL_HAL_HARDWARE_SKU, nullptr, 0, nullptr, 32, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    // This control takes its switch value as input, so a call without an input buffer is a
    // parameter error.
    EXPECT_FALSE(ce::KernelIoControl(ce::IOCTL_HAL_BT_POWER, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    // An unknown code has its own error, which lets a caller tell an unsupported control from a
    // badly called one.
    EXPECT_FALSE(ce::KernelIoControl(0x01019999, nullptr, 0, nullptr, 0, nullptr));
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_NOT_SUPPORTED);
  });
}

TEST(KernelControls, GpsAndBluetoothSwitchesReadBack) {
  ce::test::TempDevice device;
  // The line state comes from the host side; the guest only reads it back further down.
  ce::sim::SetDialUpLineUp(*device, true);
  RunGuest(*device, [&] {
    uint32_t on = 1;
    ASSERT_TRUE(ce::KernelIoControl(0x01012030, &on, 4, nullptr, 0, nullptr));
    char16_t state[10] = {};
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_GPS_POWER_STATE, nullptr, 0, state, sizeof state, nullptr));
    EXPECT_EQ(std::u16string(state), u"ON");
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_BT_POWER, &on, 4, nullptr, 0, nullptr));
    uint8_t answer[100] = {};
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_BT_POWER_STATE, nullptr, 0, answer, sizeof answer, nullptr));
    EXPECT_EQ(answer[0], 1);
    ASSERT_TRUE(ce::KernelIoControl(ce::IOCTL_HAL_DUN_LINE_STATE, nullptr, 0, answer, 1, nullptr));
    EXPECT_EQ(answer[0], 1);
  });
  // The guest process has ended by now, so the Bluetooth switch must be kept by the device and not
  // by the process that set it.
  EXPECT_TRUE(ce::sim::GetRadioState(*device).bluetoothPower);
}

TEST(Backlight, ModeControlAppliesTheBrightnessOfThePowerSource) {
  ce::test::TempDevice device;
  // The device is on external power at 100 % from 0 ms and on battery at 90 % from 1000 ms.
  ce::sim::SetBatteryScript(*device, {{0, 1, 100, false, {}}, {1000, 0, 90, false, {}}});
  // Both runs write the same two registry values and the same mode, so only the power source can
  // change the resulting brightness.
  auto setMode = [&] {
    RunGuest(*device, [&] {
      ce::HKEY key;
      ASSERT_EQ(ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", 0, nullptr, 0, 0, nullptr, &key,
                                   nullptr),
                ce::ERROR_SUCCESS);
      const DWORD ac = 70, batt = 25;
      ce::RegSetValueEx(key, u"ACBrightness", 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&ac), 4);
      ce::RegSetValueEx(key, u"BattBrightness", 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&batt), 4);
      ce::RegCloseKey(key);
      ce::HANDLE bkl =
          ce::CreateFile(u"BKL1:", ce::GENERIC_READ | ce::GENERIC_WRITE, 0, nullptr, ce::OPEN_ALWAYS, 0, nullptr);
      ASSERT_NE(bkl, ce::INVALID_HANDLE_VALUE);
      DWORD mode = 2;
      EXPECT_TRUE(ce::DeviceIoControl(bkl, ce::IOCTL_BKL_SET_MODE, &mode, 4, nullptr, 0, nullptr, nullptr));
      // Two bytes are too few for the DWORD mode. The refused call must not count as a set, which
      // the setCount check at the end relies on.
      EXPECT_FALSE(ce::DeviceIoControl(bkl, ce::IOCTL_BKL_SET_MODE, &mode, 2, nullptr, 0, nullptr, nullptr));
      EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
      ce::CloseHandle(bkl);
    });
  };
  setMode();
  EXPECT_EQ(ce::sim::GetBacklightState(*device).brightness, 70u);
  // Sleeping 1500 ms carries device time past the 1000 ms script entry, so the second run picks
  // BattBrightness, 25, in place of ACBrightness, 70.
  RunGuest(*device, [] { ce::Sleep(1500); });
  setMode();
  const auto state = ce::sim::GetBacklightState(*device);
  EXPECT_EQ(state.brightness, 25u);
  EXPECT_EQ(state.mode, 2u);
  // Two runs with one accepted and one refused call each give 2.
  EXPECT_EQ(state.setCount, 2u);
}

TEST(Backlight, ChangeEventMakesTheDriverReadTheRegistryAgain) {
  ce::test::TempDevice device;
  RunGuest(*device, [&] {
    ce::HKEY key;
    ce::RegCreateKeyEx(ce::HKEY_CURRENT_USER, u"ControlPanel\\Backlight", 0, nullptr, 0, 0, nullptr, &key, nullptr);
    const DWORD ac = 90;
    ce::RegSetValueEx(key, u"ACBrightness", 0, ce::REG_DWORD, reinterpret_cast<const BYTE*>(&ac), 4);
    ce::RegCloseKey(key);
    // As the settings code does it: create (it exists already), signal, close.
    ce::HANDLE event = ce::CreateEvent(nullptr, FALSE, FALSE, u"BackLightChangeEvent");
    // This error shows that the guest got the event that was already there, not a new one nobody
    // waits on. It has to be read before another call can replace it.
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_ALREADY_EXISTS);
    ce::SetEvent(event);
    ce::CloseHandle(event);
  });
  // No mode control was sent here, so the 90 can only have arrived through the event.
  const auto state = ce::sim::GetBacklightState(*device);
  EXPECT_EQ(state.brightness, 90u);
  EXPECT_EQ(state.changeSignals, 1u);
  EXPECT_EQ(ce::sim::GetBacklightState(*device).changeSignals, 1u);  // one signal, taken once
}

TEST(WaveDriver, LoudspeakerLineInAndMuteMessages) {
  ce::test::TempDevice device;
  RunGuest(*device, [&] {
    ce::HANDLE wav = OpenDevice(u"WAV1:");
    ASSERT_NE(wav, ce::INVALID_HANDLE_VALUE);
    // Packs one message into the driver's record, with the command in the second field and the
    // parameter in the last. Messages without an answer leave the output empty.
    auto send = [&](DWORD command, DWORD parameter, void* out = nullptr, DWORD outSize = 0) {
      ce::WAVE_CONTROL_RECORD r{0, command, 0, 0, parameter};
      return ce::DeviceIoControl(wav, ce::IOCTL_WAV_MESSAGE, &r, sizeof r, out, outSize, nullptr, nullptr);
    };
    EXPECT_TRUE(send(ce::WAV_SPEAKER, 1));
    EXPECT_TRUE(send(ce::WAV_LINE_IN_A2DP, 0));
    EXPECT_TRUE(send(ce::WAV_SET_MUTE, 1));
    DWORD muted = 0;
    EXPECT_TRUE(send(ce::WAV_GET_MUTE, 0, &muted, 4));
    EXPECT_EQ(muted, 1u);
    EXPECT_FALSE(send(ce::WAV_GET_MUTE, 0, nullptr, 0));  // no room for the answer
    EXPECT_EQ(ce::GetLastError(), ce::ERROR_INVALID_PARAMETER);
    ce::CloseHandle(wav);
  });
  const auto audio = ce::sim::GetAudioState(*device);
  // Parameter 1 of WAV_SPEAKER leaves the loudspeaker off, so the value must not be read as "on".
  EXPECT_FALSE(audio.speakerOn);
  EXPECT_EQ(audio.lineIn, ce::sim::AudioState::LineIn::A2dp);
  EXPECT_TRUE(audio.muted);
}

TEST(TouchAndDisplay, CalibrationWritesItsDataAndEscape101IsRecorded) {
  ce::test::TempDevice device;
  RunGuest(*device, [&] {
    EXPECT_TRUE(ce::TouchCalibrate());
    ce::HKEY key;
    ASSERT_EQ(ce::RegOpenKeyEx(ce::HKEY_LOCAL_MACHINE, u"HARDWARE\\DEVICEMAP\\TOUCH", 0, 0, &key), ce::ERROR_SUCCESS);
    DWORD size = 0;
    // A null data pointer asks only for the size of the value.
    EXPECT_EQ(ce::RegQueryValueEx(key, u"CalibrationData", nullptr, nullptr, nullptr, &size), ce::ERROR_SUCCESS);
    // A lone UTF-16 terminator takes 2 bytes, so a larger size rules out an empty string.
    EXPECT_GT(size, 2u);
    ce::RegCloseKey(key);
  });
  EXPECT_EQ(ce::sim::TouchCalibrationCount(*device), 1u);
  const int32_t value = 4;
  // The escape returns 1 when handled, -1 when the input is too short, and 0 for a code it does
  // not know.
  EXPECT_EQ(ce::sim::DisplayDriverEscape(*device, 101, &value, 4), 1);
  EXPECT_EQ(ce::sim::DisplayDriverEscape(*device, 101, &value, 2), -1);
  EXPECT_EQ(ce::sim::DisplayDriverEscape(*device, 7, &value, 4), 0);
  // Only the accepted call is recorded. This is an ASSERT because the next line indexes the first
  // entry.
  ASSERT_EQ(ce::sim::DisplayEscapes(*device).size(), 1u);
  EXPECT_EQ(ce::sim::DisplayEscapes(*device)[0].input[0], 4);
}

}  // namespace
