// Binding and calls of the preview plug-in.
#include "media/kinolet/io/media_preview.h"

#include "ce/loader.h"
#include "media/kinolet/services/app_path.h"

namespace kinolet {

// The first folder whose library loads wins. An entry missing from it stays null and is tested
// before use, so GetFileProperty can work even when the four preview entries are incomplete.
CMediaPreview::CMediaPreview() {
  const std::u16string dir = CAppPath::GetAppDir();
  for (const std::u16string& path : {dir + u"\\ksPreview.dll", dir + u"\\Filters\\ksPreview.dll"}) {
    module_ = ce::LoadLibrary(reinterpret_cast<ce::LPCWSTR>(path.c_str()));
    if (module_ != ce::HMODULE{}) break;
  }
  if (module_ == ce::HMODULE{}) return;
  init_ = reinterpret_cast<InitProc>(ce::GetProcAddress(module_, "kspInit"));
  start_ = reinterpret_cast<HandleProc>(ce::GetProcAddress(module_, "kspStart"));
  stop_ = reinterpret_cast<HandleProc>(ce::GetProcAddress(module_, "kspStop"));
  release_ = reinterpret_cast<HandleProc>(ce::GetProcAddress(module_, "kspRelease"));
  property_ = reinterpret_cast<PropertyProc>(ce::GetProcAddress(module_, "kspGetFileProperty"));
}

CMediaPreview::~CMediaPreview() {
  // The preview must end before the library is freed, because stop_ and release_ point into it.
  Stop();
  if (module_ != ce::HMODULE{}) ce::FreeLibrary(module_);
}

bool CMediaPreview::Start(const char16_t* path, ce::HWND window) {
  if (init_ == nullptr || start_ == nullptr || stop_ == nullptr || release_ == nullptr) return false;
  if (path == nullptr) return false;  // refused instead of raised
  // The comparison is exact, so the same file written in other letter case is stopped and started
  // again.
  if (path_ == path) return true;
  Stop();
  void* handle = nullptr;
  // In this plug-in zero means failure, the reverse of the tag plug-in's calls.
  if (init_(path, window, &handle) == 0 || handle == nullptr) return false;
  if (start_(handle) == 0) {
    // A handle that did not start is released without a stop call and is not stored, so Stop will
    // not release it again.
    release_(handle);
    return false;
  }
  // Only a preview that runs is remembered: a file refused once is tried again next time.
  path_ = path;
  handle_ = handle;
  return true;
}

bool CMediaPreview::Stop() {
  // Cleared before the check of the entries, so that a later Start with the same path is not taken
  // for the running preview.
  path_.clear();
  if (init_ == nullptr || start_ == nullptr || stop_ == nullptr || release_ == nullptr) return false;
  if (handle_ != nullptr) {
    stop_(handle_);
    release_(handle_);
    // Without this reset a second Stop, or the destructor, would release the same handle twice.
    handle_ = nullptr;
  }
  return true;
}

bool CMediaPreview::GetFileProperty(const char16_t* path, void* record) {
  return property_ != nullptr && path != nullptr && record != nullptr && property_(path, record) != 0;
}

}  // namespace kinolet
