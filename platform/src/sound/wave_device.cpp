// "WAV1:": the wave driver's messages (loudspeaker, line-in, mute).
#include "ce/devices.h"
#include "ce/kernel.h"
#include "platform/src/hardware/builtin_devices.h"
#include "platform/src/sound/audio_model.h"

namespace ce::sim {
namespace {

class WaveDeviceHandle final : public IoObject {
 public:
  explicit WaveDeviceHandle(DeviceState& device) : device_(device) {}

  BOOL IoControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD* returned) override {
    // Cleared up front so that every failure reports zero bytes.
    if (returned) *returned = 0;
    if (code != IOCTL_WAV_MESSAGE) {
      SetLastError(ERROR_NOT_SUPPORTED);
      return FALSE;
    }
    // The whole record must be present, which covers the reads at offsets 4 and 16 below.
    if (!CheckBuffer(in, inSize, sizeof(WAVE_CONTROL_RECORD))) return FALSE;
    const auto* bytes = static_cast<const uint8_t*>(in);
    const DWORD command = LoadLe32(bytes + 4);
    const DWORD parameter = LoadLe32(bytes + 16);
    // Only this command writes to out, so the others may come without a buffer. Checking here also
    // means that a bad one fails before any state is touched.
    if (command == WAV_GET_MUTE && !CheckBuffer(out, outSize, sizeof(DWORD))) return FALSE;
    AudioModel& audio = Audio(device_);
    std::lock_guard lock(audio.mu);
    AudioState& s = audio.state;
    switch (command) {
      case WAV_SPEAKER:
        // The sense is inverted: parameter 0 switches the speaker on and any other value switches
        // it off.
        s.speakerOn = parameter == 0;
        break;
      case WAV_LINE_IN_HANDSFREE:
        s.lineIn = AudioState::LineIn::HandsFree;
        break;
      case WAV_LINE_IN_OFF:
        s.lineIn = AudioState::LineIn::Off;
        break;
      case WAV_LINE_IN_A2DP:
        s.lineIn = AudioState::LineIn::A2dp;
        break;
      case WAV_SET_MUTE:
        s.muted = parameter != 0;
        break;
      case WAV_GET_MUTE: {
        // Reports the flag set by WAV_SET_MUTE; the mute value loaded from the registry is a
        // separate field.
        const DWORD muted = s.muted ? 1 : 0;
        auto* o = static_cast<uint8_t*>(out);
        for (int i = 0; i < 4; ++i) o[i] = static_cast<uint8_t>(muted >> (8 * i));
        if (returned) *returned = sizeof(DWORD);
        break;
      }
      default:
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    // Reached only by commands handled above, so unsupported ones are not recorded.
    s.commands.push_back(command);
    return TRUE;
  }

 private:
  // A reference, so the device must outlive each handle.
  DeviceState& device_;
};

}  // namespace

std::shared_ptr<IoObject> NewWaveDeviceHandle(DeviceState& device) {
  return std::make_shared<WaveDeviceHandle>(device);
}

}  // namespace ce::sim
