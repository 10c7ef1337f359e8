// CFilterWrapper: one filter loaded from a plug-in file through "DllGetClassObject" (or made
// by the platform's component creation), and its pins.
#pragma once

#include <string>

#include "ce/media_filters.h"
#include "ce/types.h"
#include "media/kinolet/engine/interface_ptr.h"

namespace kinolet {

class CPinWrapper;

class CFilterWrapper {
 public:
  // An empty file name makes the filter through component creation only.
  CFilterWrapper(std::u16string_view fileName, const ce::CLSID& clsid);
  virtual ~CFilterWrapper();
  CFilterWrapper(const CFilterWrapper&) = delete;
  CFilterWrapper& operator=(const CFilterWrapper&) = delete;

  virtual bool Load();
  virtual CPinWrapper* GetVideoPin();
  virtual CPinWrapper* GetAudioPin();
  virtual CPinWrapper* GetInputPin();
  virtual CPinWrapper* GetOutputPin();

  bool LoadFile(const char16_t* path);
  ce::IBaseFilter* GetFilter() const { return filter_.Get(); }
  const std::u16string& GetFileName() const { return fileName_; }
  ce::HMODULE GetModule() const { return module_; }

 protected:
  void UnloadModule();

 private:
  // The first output pin offering the major type, or the first pin of the direction.
  ce::IPin* FindPin(const ce::GUID* major, ce::PIN_DIRECTION dir);

  std::u16string fileName_;  // at most 260 characters
  ce::CLSID clsid_;
  CInterfacePtr<ce::IBaseFilter> filter_;
  CPinWrapper* input_ = nullptr;
  CPinWrapper* output_ = nullptr;
  CPinWrapper* video_ = nullptr;
  CPinWrapper* audio_ = nullptr;
  ce::HMODULE module_{};
};

// The program's folder with its last backslash ("\ShellDisk\VideoPlayer\").
std::u16string ProgramFolder();

}  // namespace kinolet
