// CMediaPreview: a live preview of a media file inside a window, and the file's properties,
// from the preview plug-in "ksPreview.dll". Without the plug-in the preview is unavailable.
#pragma once

#include <cstdint>
#include <string>

#include "ce/types.h"

namespace kinolet {

class CMediaPreview {
 public:
  CMediaPreview();
  ~CMediaPreview();
  CMediaPreview(const CMediaPreview&) = delete;
  CMediaPreview& operator=(const CMediaPreview&) = delete;

  bool IsAvailable() const { return module_ != ce::HMODULE{}; }
  // Starts the preview of `path` in `window`; the path of the running preview again does nothing
  // and is true.
  // A null path is refused (false).
  bool Start(const char16_t* path, ce::HWND window);
  // Forgets the path and ends the preview; true with the entries bound.
  bool Stop();
  // The plug-in's property record of the file into `record` (its first word holds its size).
  bool GetFileProperty(const char16_t* path, void* record);
  const std::u16string& GetPath() const { return path_; }

 private:
  ce::HMODULE module_{};
  using InitProc = int32_t (*)(const char16_t*, ce::HWND, void**);
  using HandleProc = int32_t (*)(void*);
  using PropertyProc = int32_t (*)(const char16_t*, void*);
  InitProc init_ = nullptr;
  HandleProc start_ = nullptr;
  HandleProc stop_ = nullptr;
  HandleProc release_ = nullptr;
  PropertyProc property_ = nullptr;
  void* handle_ = nullptr;
  std::u16string path_;
};

}  // namespace kinolet
