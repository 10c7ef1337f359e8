// The module of the video renderer filter.
#include "platform/plugins/ks_flt_vr/ks_flt_vr.h"

#include "platform/plugins/ks_flt_vr/video_render_filter.h"

namespace ks {
namespace {

// Packs the video renderer filter as a module for the simulated device: the installer places a
// module whose one export hands out the class object of VideoRenderFilter for its class id.
ce::HRESULT DllGetClassObject(ce::REFCLSID clsid, ce::REFIID iid, ce::LPVOID* object) {
  return ce::media::GetFilterClassObject<VideoRenderFilter>(clsid, CLSID_KsVideoRenderer, iid, object);
}

}  // namespace

ce::sim::ModuleSpec KsFltVrModule() {
  return ce::sim::ModuleSpec{"ksFltVR.dll", nullptr, {CE_EXPORT(DllGetClassObject)}};
}

bool InstallKsFltVr(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, KsFltVrModule());
}

}  // namespace ks
