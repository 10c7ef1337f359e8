// Fake hardware of a device: what KernelIoControl switches, recorded for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ce::sim {

class Device;

// Platform control codes the system uses.
inline constexpr uint32_t kIoctlGpsPower = 0x01012030;         // 1 on, 0 off
inline constexpr uint32_t kIoctlGpsReset = 0x01012040;         // 1 releases the receiver from reset
inline constexpr uint32_t kIoctlVirtualPortOpen = 0x01012044;  // 1 an application opened the port, 0 closed

struct HardwareCall {
  uint32_t code = 0;
  uint32_t value = 0;         // first input word (0 when no input)
  uint64_t deviceMicros = 0;  // device time of the call
};

struct HardwareState {
  bool gpsPower = false;
  bool gpsResetReleased = false;
  uint32_t gpsResetCount = 0;  // calls of kIoctlGpsReset with 1
  bool virtualPortOpen = false;
  std::vector<HardwareCall> calls;  // every accepted call in order
};

// A copy of the device's hardware state (safe to call from any thread).
HardwareState GetHardwareState(Device& device);
// Forget the recorded calls (the switch states stay).
void ClearHardwareCalls(Device& device);

// What the identity controls answer; set from the device's configuration.
struct HardwareIdentity {
  std::string productId = "NAV-PRODUCT-0001";
  std::string serialNumber = "SN000000000001";
  std::u16string romVersion = u"5.0.1.2";
  uint32_t bootLoaderWord = 0x01020304;
  std::u16string stepLoaderVersion = u"1.0.0";
  std::u16string ebootVersion = u"1.0.0";
  std::u16string modelName = u"Navigator";
  uint32_t atpVersion = 0x01000000;
  std::vector<uint8_t> uuid = std::vector<uint8_t>(16, 0);
  std::vector<uint8_t> processorInfo = std::vector<uint8_t>(64, 0);
  uint32_t sku = 1;
  bool bluetoothFitted = true;
  // Touch calibration: the text stored in CalibrationData and the call's result.
  std::u16string calibrationData = u"512,512 200,200 824,200 824,824 200,824";
  bool calibrationSucceeds = true;
  // The calibration screen: "\windows\b.bmp" with a cross on each of five targets (the middle,
  // then the corners clockwise from the top left, 200/1024 of the screen in from its edges),
  // waiting for a tap on each in turn; Escape ends it unsuccessful. False: it succeeds at once.
  bool calibrationByTaps = false;
};
void SetHardwareIdentity(Device& device, HardwareIdentity identity);

// Scripted line states of the Bluetooth module and its dial-up line.
void SetDialUpLineUp(Device& device, bool up);
struct RadioState {
  bool bluetoothPower = false;
  bool dialUpLineUp = false;
  uint32_t dunReleaseLine = 0;  // last value written
};
RadioState GetRadioState(Device& device);

// The FM transmitter chip on "I2C0:" (slave 0x56): its 256 registers and what they mean.
inline constexpr uint32_t kFmChipAddress = 0x56;
struct FmChipState {
  std::vector<uint8_t> registers = std::vector<uint8_t>(256, 0);
  std::vector<uint8_t> written = std::vector<uint8_t>(256, 0);  // 1 when a register was ever written
  uint32_t writeCount = 0;
  // Decoded from the registers.
  bool standby() const { return registers[0] == 0x01; }
  bool transmitting() const { return (registers[0] & 0x40) != 0; }
  bool digitalInput() const { return (registers[0] & 0x04) != 0; }
  uint32_t channel() const { return registers[8] | ((registers[11] & 0x07u) << 8); }
  uint32_t frequencyKHz() const { return 76000 + channel() * 50; }  // channel 0 is 76.0 MHz, 50 kHz steps
  uint32_t rfPower() const { return registers[90] & 0x0Fu; }
  uint32_t driveCurrent() const { return (registers[90] >> 4) & 0x03u; }
  uint8_t bandwidth() const { return registers[14]; }
  bool muted() const { return registers[40] == 0xE3; }
};
FmChipState GetFmChipState(Device& device);
// The next `count` I2C writes fail (ERROR_GEN_FAILURE), as a chip that does not answer.
void FailNextI2cWrites(Device& device, uint32_t count);

// The GPIO block and the key lock as the device's code left them.
uint32_t ReadGpioRegister(Device& device, uint32_t offset);  // offset within the block, 4-aligned
uint32_t ReadKeyLock(Device& device);

// "BKL1:": the last mode sent and the brightness applied (HKCU\ControlPanel\Backlight
// ACBrightness on external power, BattBrightness on battery), at each mode control and after
// each signal of "BackLightChangeEvent" (the driver holds that event from the device's start).
struct BacklightState {
  uint32_t mode = 0;
  uint32_t brightness = 0;
  uint32_t setCount = 0;
  uint32_t changeSignals = 0;
};
BacklightState GetBacklightState(Device& device);

// Display driver escapes (escape number and the input bytes), in order.
struct DisplayEscapeCall {
  int escape = 0;
  std::vector<uint8_t> input;
};
std::vector<DisplayEscapeCall> DisplayEscapes(Device& device);
// The display driver's side of ExtEscape: escape 101 takes a 4-byte value and returns 1;
// other escapes return 0 (not supported), a short input -1.
int DisplayDriverEscape(Device& device, int escape, const void* input, int inputSize);

// Touch calibration runs so far.
uint32_t TouchCalibrationCount(Device& device);

}  // namespace ce::sim

namespace ce::sim {
// Power events of the device: every activated stream driver's _PowerDown / _PowerUp runs in
// the device manager's process (host side or guest side).
void SimulatePowerDown(Device& device);
void SimulatePowerUp(Device& device);
// Names of the activated stream devices ("COM9:").
std::vector<std::string> ActiveDeviceNames(Device& device);
}  // namespace ce::sim
