/*
 * Loads a colour-converter plug-in, binds its entries and passes pictures through it. Open tries
 * the configured name and then the built-in ones with TryLoad, Configure sets types, sizes and
 * rotation, and Process converts one picture. A non-null handle_ marks an initialised converter;
 * until then Configure and Process return 0. The object owns module and handle, and Unload
 * releases both.
 */
#include "media/miniframe/codec/color_converter.h"

#include "ce/loader.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/miniframe/plugin_loader.h"

namespace miniframe {

CColorConverter::~CColorConverter() { Unload(); }

void CColorConverter::Unload() {
  // The handle goes first, because the code of uninit_ lies in the module freed below.
  if (handle_ != nullptr && uninit_ != nullptr) uninit_(handle_);
  handle_ = nullptr;
  if (module_) ce::FreeLibrary(module_);
  module_ = nullptr;
}

bool CColorConverter::TryLoad(const std::u16string& name) {
  Unload();
  module_ = LoadPlugin(PluginSearch::kColorConverter, name);
  if (!module_) return false;
  auto init = reinterpret_cast<ksccrr::InitProc>(ce::GetProcAddress(module_, "ksCCRRInit"));
  setVideoType_ = reinterpret_cast<ksccrr::SetVideoTypeProc>(ce::GetProcAddress(module_, "ksCCRRSetVideoType"));
  setVideoSize_ = reinterpret_cast<ksccrr::SetVideoSizeProc>(ce::GetProcAddress(module_, "ksCCRRSetVideoSize"));
  process_ = reinterpret_cast<ksccrr::ProcessProc>(ce::GetProcAddress(module_, "ksCCRRProcess"));
  waitDone_ = reinterpret_cast<ksccrr::HandleProc>(ce::GetProcAddress(module_, "ksCCRRWaitDone"));
  uninit_ = reinterpret_cast<ksccrr::HandleProc>(ce::GetProcAddress(module_, "ksCCRRUninit"));
  // The two setters are not part of this test; Configure checks them itself.
  const bool bound = init != nullptr && process_ != nullptr && waitDone_ != nullptr && uninit_ != nullptr &&
                     ce::GetProcAddress(module_, "ksCCRRSetParameter") != nullptr &&
                     ce::GetProcAddress(module_, "ksCCRRGetParameter") != nullptr;
  void* handle = nullptr;
  if (!bound || init(&handle) != 0 || handle == nullptr) {
    uninit_ = nullptr;
    Unload();
    return false;
  }
  handle_ = handle;
  return true;
}

int32_t CColorConverter::Open(bool preferScaler) {
  if (handle_ != nullptr) return 1;
  char16_t configured[260] = {};
  CRegMng reg;
  // A missing, empty or unloadable configured name falls through to the built-in names.
  if (reg.GetRegValueByKey(u"HKCU\\Software\\Kestova\\Filters\\VideoRender", u"CCRRDll",
                           reinterpret_cast<uint8_t*>(configured), sizeof configured) == 1 &&
      configured[0] != 0 && TryLoad(configured)) {
    return 1;
  }
  // The flag changes the order and excludes nothing: the other DLL remains the fallback.
  const std::u16string first = preferScaler ? u"ksCCRRRS.Dll" : u"ksCCRRR.Dll";
  for (const std::u16string& name : {first, first, std::u16string(u"ksCCRRRS.Dll"), std::u16string(u"ksCCRRR.Dll")}) {
    if (TryLoad(name)) return 1;
  }
  return 0;
}

int32_t CColorConverter::Configure(int32_t inputType, int32_t inW, int32_t inH, int32_t displayW, int32_t displayH,
                                   int32_t outputType, int32_t outW, int32_t outH, int32_t rotation) {
  if (handle_ == nullptr || setVideoType_ == nullptr || setVideoSize_ == nullptr) return 0;
  int32_t flag;
  // Other angles, such as 360 or -90, are refused before the plug-in is called.
  switch (rotation) {
    case 0:
      flag = ksccrr::kRotate0;
      break;
    case 90:
      flag = ksccrr::kRotate90;
      break;
    case 180:
      flag = ksccrr::kRotate180;
      break;
    case 270:
      flag = ksccrr::kRotate270;
      break;
    default:
      return 0;
  }
  if (setVideoType_(handle_, inputType, outputType) != 0) return 0;
  if (setVideoSize_(handle_, inW, inH, displayW, displayH, outW, outH, flag) != 0) return 0;
  // Recorded after both calls succeeded, so a refused set-up leaves the reported types as they
  // were.
  inputType_ = static_cast<uint32_t>(inputType);
  outputType_ = static_cast<uint32_t>(outputType);
  return 1;
}

int32_t CColorConverter::Process(const ksccrr::InputPlanes& input, ksccrr::OutputPicture& output) {
  // This one check is enough, since TryLoad sets handle_ only when process_ and waitDone_ are
  // bound.
  if (handle_ == nullptr) return 0;
  waitDone_(handle_);
  return process_(handle_, &input, &output, 0) == 0 ? 1 : 0;
}

}  // namespace miniframe
