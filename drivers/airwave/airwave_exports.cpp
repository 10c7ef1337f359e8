// The library's exports: entry text on the debug output, then the step under the library
// lock (except start and version).
#include "ce/kernel.h"
#include "drivers/airwave/airwave.h"
#include "drivers/airwave/airwave_debug.h"
#include "drivers/airwave/fm_channel.h"
#include "drivers/airwave/fm_steps.h"

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this file.
const int32_t nAirwave = 0;

namespace {

// Holds the library mutex for one scope. The handle is copied at construction, so the destructor
// releases the same mutex that was waited on; while the settings hold no mutex, both ends do
// nothing.
class LibraryLock {
 public:
  explicit LibraryLock(const FmChipSettings& s) : lock_(s.lock) {
    if (lock_ != ce::INVALID_HANDLE_VALUE) ce::WaitForSingleObject(lock_, ce::INFINITE);
  }
  ~LibraryLock() {
    if (lock_ != ce::INVALID_HANDLE_VALUE) ce::ReleaseMutex(lock_);
  }
  // A copy would release the mutex a second time.
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;

 private:
  ce::HANDLE lock_;
};

bool BusOpen(const FmChipSettings& s) { return s.i2c != ce::INVALID_HANDLE_VALUE; }

}  // namespace

int QLM_InitFMT() {
  Airwave_Debug("QLM_InitFMT\r\n");
  FmChipSettings& s = Fm_Settings();
  // The first step that fails ends the chain and gives 0. Fm_Start opens the bus itself, so
  // BusOpen is not asked here, and the frequency is 92.1 until another one has been set
  // successfully.
  return Fm_Start(s) && Fm_Set_Frequency(s, s.frequencyMhz) && Fm_Set_Mode(s, 1) ? 1 : 0;
}

int QLM_UnInitFMT() {
  Airwave_Debug("QLM_UnInitFMT\r\n");
  FmChipSettings& s = Fm_Settings();
  LibraryLock lock(s);
  // Needs no BusOpen test, since Fm_Stop opens the bus when necessary.
  return Fm_Stop(s);
}

int QLM_SetFMTMode(int mode) {
  Airwave_Debug("QLM_SetFMTMode\r\n");
  FmChipSettings& s = Fm_Settings();
  LibraryLock lock(s);
  if (!BusOpen(s)) return 0;
  return Fm_Set_Mode(s, mode == 1 ? 1 : 0);
}

int QLM_SetFMTRFPower(ce::BYTE power) {
  Airwave_Debug("QLM_SetFMTRFPower\r\n");
  FmChipSettings& s = Fm_Settings();
  LibraryLock lock(s);
  if (!BusOpen(s)) return 0;
  return Fm_Set_Rf_Power(s, power);
}

int QLM_GetFMTRFPower() {
  Airwave_Debug("QLM_GetFMTRFPower\r\n");
  FmChipSettings& s = Fm_Settings();
  LibraryLock lock(s);
  if (!BusOpen(s)) return 0;
  // Answered from the settings without reading the chip; the mask drops higher bits that a
  // registry value may have brought in.
  return s.power & 0xFF;
}

int QLM_SetFMTFrequency(ce::BYTE mhz, ce::BYTE tenths) {
  Airwave_Debug("QLM_SetFMTFrequency\r\n");
  FmChipSettings& s = Fm_Settings();
  LibraryLock lock(s);
  if (!BusOpen(s)) return 0;
  // Tenths of 13 count as 3, so 98 and 13 ask for 98.3 MHz.
  return Fm_Set_Frequency(s, Fm_Frequency_Of(mhz, tenths));
}

int QLM_SetLocate(ce::BYTE region) {
  Airwave_Debug("QLM_SetLocate\r\n");
  FmChipSettings& s = Fm_Settings();
  LibraryLock lock(s);
  return Fm_Set_Region(s, region);
}

int QLM_SetMute(int mute) {
  Airwave_Debug("QLM_SetMute\r\n");
  FmChipSettings& s = Fm_Settings();
  LibraryLock lock(s);
  return Fm_Set_Mute(s, mute);
}

const ce::WCHAR* QLM_FMTGetVersion() { return u"v1.0.0.14"; }
