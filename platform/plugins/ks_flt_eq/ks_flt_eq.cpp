// The module of the equalizer filter.
#include "platform/plugins/ks_flt_eq/ks_flt_eq.h"

#include "platform/plugins/ks_flt_eq/equalizer_filter.h"

namespace ks {
namespace {

// Describes the equalizer's module, whose one export passes class and interface requests to the
// shared class-object helper for EqualizerFilter, and installs that module on a device under the
// given path.
ce::HRESULT DllGetClassObject(ce::REFCLSID clsid, ce::REFIID iid, ce::LPVOID* object) {
  return ce::media::GetFilterClassObject<EqualizerFilter>(clsid, CLSID_KsEqualizer, iid, object);
}

}  // namespace

ce::sim::ModuleSpec KsFltEqModule() {
  return ce::sim::ModuleSpec{"ksFltEQ.dll", nullptr, {CE_EXPORT(DllGetClassObject)}};
}

bool InstallKsFltEq(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, KsFltEqModule());
}

}  // namespace ks
