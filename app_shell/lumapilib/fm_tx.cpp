/*
 * Passes FM transmitter calls on to functions exported by "Airwave.dll" and switches the
 * loudspeaker through the wave driver. The library and driver handles belong to the process, not
 * to an object: the constructor loads the library only when the shared handle is empty, and the
 * destructor releases both handles and resets them. The loudspeaker switch needs neither, as it
 * opens and closes "WAV1:" on each call.
 */
#include "app_shell/lumapilib/fm_tx.h"

#include "app_shell/lumapilib/lum_registry.h"
#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/sim/process_local.h"

namespace {

struct FmTxStatics {
  ce::HMODULE library{};
  ce::HANDLE driver = ce::INVALID_HANDLE_VALUE;
};
ce::sim::ProcessLocal<FmTxStatics> g_statics;

constexpr ce::DWORD kIoctlWaveMessage = 0x1D000C;
constexpr uint32_t kWaveSpeaker = 111;

// Null stands for a missing library as well as a missing export, so callers need a single test.
// The cast is unchecked: Fn must match the export's real signature.
template <class Fn>
Fn Export(const char* name) {
  const ce::HMODULE library = CFMTx::_hFMTLib();
  if (!library) return nullptr;
  return reinterpret_cast<Fn>(ce::GetProcAddress(library, name));
}

}  // namespace

WaveControlRecord Wave_Control_Record(uint32_t command, uint32_t parameter) {
  // The record starts zeroed and only two fields are filled, the command at byte 4 and the
  // parameter at byte 16.
  WaveControlRecord r{};
  Lum_Store_Le32(&r[4], command);
  Lum_Store_Le32(&r[16], parameter);
  return r;
}

ce::HMODULE& CFMTx::_hFMTLib() { return g_statics->library; }
ce::HANDLE& CFMTx::_hFMDriver() { return g_statics->driver; }

CFMTx::CFMTx() {
  if (!_hFMTLib()) _hFMTLib() = ce::LoadLibrary(u"Airwave.dll");
}

CFMTx::~CFMTx() {
  // Compared with INVALID_HANDLE_VALUE, the value FmTxStatics starts with; setting it again after
  // the close keeps a later destructor from closing the handle twice.
  if (_hFMDriver() != ce::INVALID_HANDLE_VALUE) {
    ce::CloseHandle(_hFMDriver());
    _hFMDriver() = ce::INVALID_HANDLE_VALUE;
  }
  if (_hFMTLib()) ce::FreeLibrary(_hFMTLib());
  _hFMTLib() = ce::HMODULE{};
}

int CFMTx::SetMute(int mute) {
  auto fn = Export<int (*)(int)>("QLM_SetMute");
  return fn ? fn(mute) : 0;
}

int CFMTx::SetFMTxEnable() {
  auto fn = Export<int (*)()>("QLM_InitFMT");
  return fn ? fn() : 0;
}

int CFMTx::SetFMTxDisable() {
  auto fn = Export<int (*)()>("QLM_UnInitFMT");
  const int result = fn ? fn() : 0;
  SetSpeakerOnOff(1);
  return result;
}

int CFMTx::SetFMTxMode(FMTX_MODE mode) {
  auto fn = Export<int (*)(int)>("QLM_SetFMTMode");
  return fn ? fn(mode) : 0;
}

int CFMTx::SetFMTxRFPower(uint8_t power) {
  auto fn = Export<int (*)(ce::BYTE)>("QLM_SetFMTRFPower");
  return fn ? fn(power) : 0;
}

uint8_t CFMTx::GetFMTxRFPower() {
  auto fn = Export<int (*)()>("QLM_GetFMTRFPower");
  // Only the low byte is kept. A result of 0 can also mean that the export was not found.
  return fn ? static_cast<uint8_t>(fn() & 0xFF) : 0;
}

int CFMTx::SetFMTxFrequency(uint8_t mhz, uint8_t tenths) {
  auto fn = Export<int (*)(ce::BYTE, ce::BYTE)>("QLM_SetFMTFrequency");
  return fn ? fn(mhz, tenths) : 0;
}

int CFMTx::SetLocate(uint8_t region) {
  auto fn = Export<int (*)(ce::BYTE)>("QLM_SetLocate");
  return fn ? fn(region) : 0;
}

void CFMTx::SetSpeakerOnOff(int on) {
  const ce::HANDLE wave =
      ce::CreateFile(u"WAV1:", ce::GENERIC_READ | ce::GENERIC_WRITE, ce::FILE_SHARE_READ | ce::FILE_SHARE_WRITE,
                     nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (wave == ce::INVALID_HANDLE_VALUE) return;
  // The driver's parameter runs opposite to the argument: on = 1 sends 0, and on = 0 sends 1.
  WaveControlRecord record = Wave_Control_Record(kWaveSpeaker, on != 0 ? 0 : 1);
  ce::DeviceIoControl(wave, kIoctlWaveMessage, record.data(), kWaveControlRecordSize, nullptr, 0, nullptr, nullptr);
  ce::CloseHandle(wave);
}

// Tells about the library only; a single export can still be missing, and its method then returns
// 0.
bool CFMTx::IsValid() const { return static_cast<bool>(_hFMTLib()); }
