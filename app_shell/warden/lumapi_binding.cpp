/*
 * Calls functions of LumApi.dll through pointers looked up by name. Load fills module_, which the
 * later calls share; each wrapper resolves its entry, casts it to the expected signature and calls
 * it. While module_ is null, before Load or after it failed, the wrappers make no call.
 */
#include "app_shell/warden/lumapi_binding.h"

#include "ce/dialogs.h"

namespace warden {

void LumApiBinding::Load() { module_ = ce::LoadLibrary(u"LumApi.dll"); }

// Nothing is remembered between calls, so a missing library shows its box on each attempt.
// `failText` appears only when the library is there but the entry is not.
ce::FARPROC LumApiBinding::Resolve(const char* name, const char16_t* failText) {
  if (!module_) {
    ce::MessageBox(nullptr, u"LumApi DLL load Fail", nullptr, ce::MB_OK);
    return nullptr;
  }
  ce::FARPROC proc = ce::GetProcAddress(module_, name);
  if (proc == nullptr) ce::MessageBox(nullptr, failText, nullptr, ce::MB_OK);
  return proc;
}

ce::FARPROC LumApiBinding::ResolveQuiet(const char* name) const {
  return module_ ? ce::GetProcAddress(module_, name) : nullptr;
}

bool LumApiBinding::RestoreRegistry() {
  auto fn = reinterpret_cast<ce::BOOL (*)()>(Resolve("LumRestoreRegistry", u"LumRestoreRegistry function load Fail"));
  if (fn == nullptr) return false;
  // The library's own result is dropped: true means the function was called, not that it
  // succeeded.
  fn();
  return true;
}

bool LumApiBinding::LcdLightSetValue(int level, ce::DWORD mode) {
  // The cast must match the exported function exactly; GetProcAddress checks the name only.
  auto fn = reinterpret_cast<int (*)(int, ce::DWORD)>(
      Resolve("LumLcdLightSetValue", u"LumLcdLightSetValue function load Fail"));
  if (fn == nullptr) return false;
  fn(level, mode);
  return true;
}

bool LumApiBinding::SetVolumeRate(ce::BYTE step) {
  auto fn =
      reinterpret_cast<ce::BOOL (*)(ce::BYTE)>(Resolve("LumSetVolumeRate", u"LumSetVolumeRate function load Fail"));
  if (fn == nullptr) return false;
  fn(step);
  return true;
}

bool LumApiBinding::AudioUpdateFromRegistry() {
  auto fn = reinterpret_cast<void (*)()>(
      Resolve("LumAudioUpdateFromRegistry", u"LumAudioUpdateFromRegistry function load Fail"));
  if (fn == nullptr) return false;
  fn();
  return true;
}

bool LumApiBinding::InitFm() {
  auto fn = reinterpret_cast<void (*)()>(ResolveQuiet("LumInitFM"));
  if (fn == nullptr) return false;
  fn();
  return true;
}

void LumApiBinding::SetFmFreq(ce::BYTE mhz, ce::BYTE tenths) {
  if (auto fn = reinterpret_cast<void (*)(ce::BYTE, ce::BYTE)>(ResolveQuiet("LumSetFMFreq"))) fn(mhz, tenths);
}

void LumApiBinding::SetMute(ce::BYTE mute) {
  if (auto fn = reinterpret_cast<int (*)(ce::BYTE)>(ResolveQuiet("LumSetMute"))) fn(mute);
}

void LumApiBinding::DisableFm() {
  if (auto fn = reinterpret_cast<void (*)()>(ResolveQuiet("LumDisableFM"))) fn();
}

}  // namespace warden
