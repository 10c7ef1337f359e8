#include "app_shell/lumapilib/lumapi_process.h"

#include <new>

#include "ce/loader.h"
#include "ce/sim/process_local.h"

namespace {
ce::sim::ProcessLocal<LumApiProcess> g_process;
}

LumApiProcess& Lum_Process() { return g_process.Get(); }

CFMTx& Lum_Fm_Object() {
  LumApiProcess& p = Lum_Process();
  if (!p.fmBuilt) {
    new (p.fmStorage) CFMTx();
    p.fmBuilt = true;
  }
  return *std::launder(reinterpret_cast<CFMTx*>(p.fmStorage));
}

void Lum_Fm_Object_Destroy() {
  LumApiProcess& p = Lum_Process();
  if (!p.fmBuilt) return;
  std::launder(reinterpret_cast<CFMTx*>(p.fmStorage))->~CFMTx();
  p.fmBuilt = false;
}

XmlResource& Lum_Strings() {
  LumApiProcess& p = Lum_Process();
  if (!p.strings) p.strings.reset(new XmlResource());
  return *p.strings;
}

ce::HINSTANCE Lum_Module() {
  LumApiProcess& p = Lum_Process();
  if (p.module) return p.module;
  const ce::HMODULE loaded = ce::GetModuleHandle(u"LumApi.dll");
  if (loaded) return loaded;
  // A program that links the library reaches its resources through its module file, loaded
  // once for the rest of the process.
  return ce::LoadLibrary(u"LumApi.dll");
}
