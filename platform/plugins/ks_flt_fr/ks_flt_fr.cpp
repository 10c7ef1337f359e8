// The module of the file reader filter.
#include "platform/plugins/ks_flt_fr/ks_flt_fr.h"

#include "platform/plugins/ks_flt_fr/file_reader_filter.h"

namespace ks {
namespace {

// Packs the file reader filter as a module for the simulated device: the installer places a module
// whose one export hands out the class object of FileReaderFilter for its class id.
ce::HRESULT DllGetClassObject(ce::REFCLSID clsid, ce::REFIID iid, ce::LPVOID* object) {
  return ce::media::GetFilterClassObject<FileReaderFilter>(clsid, CLSID_KsFileReader, iid, object);
}

}  // namespace

ce::sim::ModuleSpec KsFltFrModule() {
  return ce::sim::ModuleSpec{"ksFltFR.dll", nullptr, {CE_EXPORT(DllGetClassObject)}};
}

bool InstallKsFltFr(ce::sim::Device& device, std::u16string_view devicePath) {
  return ce::sim::InstallModule(device, devicePath, KsFltFrModule());
}

}  // namespace ks
