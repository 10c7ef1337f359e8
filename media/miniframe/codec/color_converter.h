// CColorConverter: the media maker's colour-converter plug-in ("ksCCRRR.Dll", "ksCCRRRS.Dll",
// or the name under HKCU\Software\Kestova\Filters\VideoRender "CCRRDll").
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"
#include "plugins/ks_ccrr.h"

namespace miniframe {

// Owns one loaded plug-in. Copying is deleted because two objects would otherwise release the same
// handle and module.
class CColorConverter {
 public:
  // Reported by InputType while handle_ is null. After Open but before a successful Configure the
  // value is 0 instead.
  static constexpr uint32_t kNoInputType = 0x81E00001u;
  static constexpr uint32_t kNoOutputType = 0x81E00002u;

  CColorConverter() = default;
  virtual ~CColorConverter();
  CColorConverter(const CColorConverter&) = delete;
  CColorConverter& operator=(const CColorConverter&) = delete;

  // 1 when a converter is bound and initialised (the flag prefers "ksCCRRRS.Dll").
  virtual int32_t Open(bool preferScaler);
  virtual uint32_t InputType() const { return handle_ != nullptr ? inputType_ : kNoInputType; }
  virtual uint32_t OutputType() const { return handle_ != nullptr ? outputType_ : kNoOutputType; }
  virtual int32_t Configure(int32_t inputType, int32_t inW, int32_t inH, int32_t displayW, int32_t displayH,
                            int32_t outputType, int32_t outW, int32_t outH, int32_t rotation);
  // Returns 1 on success, and 0 when no converter is open or the plug-in reports an error.
  virtual int32_t Process(const ksccrr::InputPlanes& input, ksccrr::OutputPicture& output);
  bool IsOpen() const { return handle_ != nullptr; }

 private:
  // Drops the current plug-in first, even if the new one then fails to load.
  bool TryLoad(const std::u16string& name);
  void Unload();

  ce::HMODULE module_ = nullptr;
  void* handle_ = nullptr;
  uint32_t inputType_ = 0;
  uint32_t outputType_ = 0;
  // Both setters may be null although the converter is open.
  ksccrr::SetVideoTypeProc setVideoType_ = nullptr;
  ksccrr::SetVideoSizeProc setVideoSize_ = nullptr;
  ksccrr::ProcessProc process_ = nullptr;
  ksccrr::HandleProc waitDone_ = nullptr;
  ksccrr::HandleProc uninit_ = nullptr;
};

}  // namespace miniframe
