// Loading a filter from its plug-in file, and finding its pins.
#include "media/kinolet/engine/filter_wrapper.h"

#include "ce/loader.h"
#include "media/kinolet/engine/pin_wrapper.h"

namespace kinolet {
namespace {

// Gets a filter straight out of a plug-in DLL through its class factory, or through component
// creation when that yields nothing, then finds its pins. Load comes first, because every pin
// search needs the filter. Pins found are wrapped once, kept, and deleted with this object, so
// callers only borrow them.
constexpr size_t kMaxFileName = 260;
constexpr ce::DWORD kAllContexts =
    ce::CLSCTX_INPROC_SERVER | ce::CLSCTX_INPROC_HANDLER | ce::CLSCTX_LOCAL_SERVER | ce::CLSCTX_REMOTE_SERVER;

using GetClassObjectProc = ce::HRESULT (*)(ce::REFCLSID clsid, ce::REFIID iid, ce::LPVOID* object);

}  // namespace

// With the program at "\App\play.exe" the last backslash is at 4 and the result is "\App\". A
// failed call gives length 0 and so an empty folder.
std::u16string ProgramFolder() {
  char16_t path[ce::MAX_PATH] = {};
  const ce::DWORD n = ce::GetModuleFileName(ce::HMODULE{}, reinterpret_cast<ce::LPWSTR>(path), ce::MAX_PATH);
  std::u16string folder(path, n);
  const size_t slash = folder.rfind(u'\\');
  return slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash + 1);
}

CFilterWrapper::CFilterWrapper(std::u16string_view fileName, const ce::CLSID& clsid)
    : fileName_(fileName.substr(0, kMaxFileName - 1)), clsid_(clsid) {}

// The order matters: pins and filter run code from the DLL, so their references go before the
// module is freed.
CFilterWrapper::~CFilterWrapper() {
  delete input_;
  delete output_;
  delete video_;
  delete audio_;
  filter_.Reset();
  UnloadModule();
}

void CFilterWrapper::UnloadModule() {
  if (module_ != ce::HMODULE{}) ce::FreeLibrary(module_);
  module_ = {};
}

bool CFilterWrapper::Load() {
  if (!fileName_.empty()) {
    UnloadModule();
    const std::u16string folder = ProgramFolder();
    // For "a.dll" and folder "\App\" this tries "\App\a.dll", "\App\Filters\a.dll",
    // "\windows\a.dll", then the bare name, which leaves the search to the loader.
    const std::u16string tries[] = {folder + fileName_, folder + u"Filters\\" + fileName_, u"\\windows\\" + fileName_,
                                    fileName_};
    for (const std::u16string& path : tries) {
      module_ = ce::LoadLibrary(reinterpret_cast<ce::LPCWSTR>(path.c_str()));
      if (module_ != ce::HMODULE{}) break;
    }
    if (module_ != ce::HMODULE{}) {
      auto proc = reinterpret_cast<GetClassObjectProc>(ce::GetProcAddress(module_, "DllGetClassObject"));
      CInterfacePtr<ce::IClassFactory> factory;
      if (proc != nullptr && ce::SUCCEEDED(proc(clsid_, ce::IID_IClassFactory, factory.Out())) && factory) {
        factory->CreateInstance(nullptr, ce::IID_IBaseFilter, filter_.Out());
      }
      if (!filter_) UnloadModule();
    }
  }
  // Reached with an empty file name too; a class id of all zeros rules this route out.
  if (!filter_ && !(clsid_ == ce::CLSID{})) {
    ce::CoCreateInstance(clsid_, nullptr, kAllContexts, ce::IID_IBaseFilter, filter_.Out());
  }
  return static_cast<bool>(filter_);
}

bool CFilterWrapper::LoadFile(const char16_t* path) {
  CInterfacePtr<ce::IFileSourceFilter> source;
  if (path == nullptr || !source.QueryFrom(filter_.Get(), ce::IID_IFileSourceFilter)) return false;
  return ce::SUCCEEDED(source->Load(reinterpret_cast<ce::LPCWSTR>(path), nullptr));
}

// The returned pin carries a reference that the caller must take over or release.
ce::IPin* CFilterWrapper::FindPin(const ce::GUID* major, ce::PIN_DIRECTION dir) {
  if (!filter_) return nullptr;
  CInterfacePtr<ce::IEnumPins> pins;
  if (ce::FAILED(filter_->EnumPins(reinterpret_cast<ce::IEnumPins**>(pins.Out())))) return nullptr;
  ce::IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == ce::S_OK) {
    ce::PIN_DIRECTION d = ce::PINDIR_INPUT;
    bool match = ce::SUCCEEDED(pin->QueryDirection(&d)) && d == dir;
    if (match && major != nullptr) {
      CPinWrapper probe(this, pin);
      // The enumerator's reference makes one and this makes two; the probe drops one at the end of
      // the block, leaving one for the caller or for the Release below.
      pin->AddRef();  // the probe releases its own
      match = probe.HasMediaType(0, *major);
    }
    if (match) return pin;
    pin->Release();
  }
  return nullptr;
}

// A miss is not remembered, so a later call searches again.
CPinWrapper* CFilterWrapper::GetVideoPin() {
  if (video_ == nullptr) {
    ce::IPin* pin = FindPin(&ce::MEDIATYPE_Video, ce::PINDIR_OUTPUT);
    if (pin != nullptr) video_ = new CPinWrapper(this, pin);
  }
  return video_;
}

CPinWrapper* CFilterWrapper::GetAudioPin() {
  if (audio_ == nullptr) {
    ce::IPin* pin = FindPin(&ce::MEDIATYPE_Audio, ce::PINDIR_OUTPUT);
    if (pin != nullptr) audio_ = new CPinWrapper(this, pin);
  }
  return audio_;
}

// Never null, unlike the video and audio getters: without a matching pin, the wrapper is kept and
// its GetPin gives null.
CPinWrapper* CFilterWrapper::GetInputPin() {
  if (input_ == nullptr) input_ = new CPinWrapper(this, FindPin(nullptr, ce::PINDIR_INPUT));
  return input_;
}

CPinWrapper* CFilterWrapper::GetOutputPin() {
  if (output_ == nullptr) output_ = new CPinWrapper(this, FindPin(nullptr, ce::PINDIR_OUTPUT));
  return output_;
}

}  // namespace kinolet
