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

class GraphFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, LPVOID* object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory)) return E_NOINTERFACE;
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs_; }
  ULONG Release() override {
    const ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, LPVOID* object) override {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return E_INVALIDARG;
    auto* graph = new media::FilterGraph();
    const HRESULT hr = graph->QueryInterface(iid, object);
    graph->Release();
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }

 private:
  ~GraphFactory() = default;
  std::atomic<ULONG> refs_{1};
};

HRESULT QuartzGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (clsid == CLSID_FilterGraph) {
    auto* factory = new GraphFactory();
    const HRESULT hr = factory->QueryInterface(iid, object);
    factory->Release();
    return hr;
  }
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
  return ModuleSpec{"quartz.dll", nullptr, {ModuleExport{"DllGetClassObject", reinterpret_cast<FARPROC>(&QuartzGetClassObject)}}};
}

bool InstallQuartz(Device& device, std::u16string_view devicePath) {
  return InstallModule(device, devicePath, QuartzModuleSpec());
}

}  // namespace sim
}  // namespace ce
