// Object creation: a class is served by the catalogue module that registers it ("quartz.dll"
// for the filter graph and the audio renderers), found only while the module's file is present,
// loaded by name and kept for the rest of the process. Modules hand out class factories through
// their "DllGetClassObject" export.
#include "ce/loader.h"
#include "ce/media.h"
#include "ce/media_filters.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/media.h"
#include "platform/src/media/audio_render_filter.h"
#include "platform/src/media/filter_base.h"
#include "platform/src/media/filter_graph.h"

namespace ce {
namespace {

using GetClassObjectProc = HRESULT (*)(REFCLSID clsid, REFIID iid, LPVOID* object);

HRESULT QuartzGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid == CLSID_FilterGraph) return media::GetFilterClassObject<media::FilterGraph>(clsid, clsid, iid, object);
  if (clsid == CLSID_AudioRender || clsid == CLSID_DSoundRender) {
    return media::GetFilterClassObject<media::AudioRenderFilter>(clsid, clsid, iid, object);
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

// The classes the device's catalogue serves, with the module file that serves each.
struct ClassModule {
  const CLSID* clsid;
  const char16_t* module;
};
constexpr ClassModule kClasses[] = {
    {&CLSID_FilterGraph, sim::kQuartzModule},
    {&CLSID_AudioRender, sim::kQuartzModule},
    {&CLSID_DSoundRender, sim::kQuartzModule},
};

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, LPVOID outer, DWORD context, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return E_INVALIDARG;
  if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
  const char16_t* moduleName = nullptr;
  for (const ClassModule& c : kClasses) {
    if (*c.clsid == clsid) moduleName = c.module;
  }
  if (moduleName == nullptr) return REGDB_E_CLASSNOTREG;
  // Fails when the module's file is gone from the device.
  const HMODULE module = LoadLibrary(moduleName);
  if (!module) return REGDB_E_CLASSNOTREG;
  auto proc = reinterpret_cast<GetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
  if (proc == nullptr) return REGDB_E_CLASSNOTREG;
  IClassFactory* factory = nullptr;
  HRESULT hr = proc(clsid, IID_IClassFactory, reinterpret_cast<LPVOID*>(&factory));
  if (FAILED(hr)) return hr;
  hr = factory->CreateInstance(nullptr, iid, object);
  factory->Release();
  return hr;
}

namespace sim {

ModuleSpec QuartzModuleSpec() {
  return ModuleSpec{
      "quartz.dll", nullptr, {ModuleExport{"DllGetClassObject", reinterpret_cast<FARPROC>(&QuartzGetClassObject)}}};
}

bool InstallQuartz(Device& device, std::u16string_view devicePath) {
  return InstallModule(device, devicePath, QuartzModuleSpec());
}

}  // namespace sim
}  // namespace ce
