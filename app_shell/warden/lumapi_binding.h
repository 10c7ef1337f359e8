// LumApi bound by name at run time: loaded once at program start, each entry point resolved
// at the moment of use. The four boot entry points report a missing library or entry in a
// message box; the FM entry points are skipped silently.
#pragma once

#include "ce/loader.h"
#include "ce/types.h"

namespace warden {

class LumApiBinding {
 public:
  void Load();
  ce::HMODULE Module() const { return module_; }

  // Boot entry points: false (after the message box) when they could not be called.
  bool RestoreRegistry();
  bool LcdLightSetValue(int level, ce::DWORD mode);
  bool SetVolumeRate(ce::BYTE step);
  bool AudioUpdateFromRegistry();

  // FM entry points: nothing when missing. InitFm reports whether it ran.
  bool InitFm();
  void SetFmFreq(ce::BYTE mhz, ce::BYTE tenths);
  void SetMute(ce::BYTE mute);
  void DisableFm();

 private:
  ce::FARPROC Resolve(const char* name, const char16_t* failText);
  ce::FARPROC ResolveQuiet(const char* name) const;
  ce::HMODULE module_{};
};

}  // namespace warden
