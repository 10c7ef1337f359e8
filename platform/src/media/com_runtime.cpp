// Object creation: a class is served by the module that registers it ("quartz.dll" for the
// filter graph), loaded by name and kept for the rest of the process.
#include "ce/loader.h"
#include "ce/media.h"
#include "ce/sim/catalogue.h"
#include "ce/sim/media.h"
#include "platform/src/media/filter_graph.h"

namespace ce {
namespace {

using GetClassObjectProc = HRESULT (*)(REFCLSID clsid, REFIID iid, LPVOID* object);

HRESULT QuartzGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(clsid == CLSID_FilterGraph)) return REGDB_E_CLASSNOTREG;
  auto* graph = new media::FilterGraph();
  const HRESULT hr = graph->QueryInterface(iid, object);
  graph->Release();
  return hr;
}

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateInstance(REFCLSID clsid, LPVOID outer, DWORD context, REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (outer != nullptr) return E_INVALIDARG;
  if ((context & CLSCTX_INPROC_SERVER) == 0 || !(clsid == CLSID_FilterGraph)) return REGDB_E_CLASSNOTREG;
  const HMODULE module = LoadLibrary(sim::kQuartzModule);
  if (!module) return REGDB_E_CLASSNOTREG;
  auto proc = reinterpret_cast<GetClassObjectProc>(GetProcAddress(module, "DllGetClassObject"));
  if (proc == nullptr) return REGDB_E_CLASSNOTREG;
  return proc(clsid, iid, object);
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
