// CLumUiLibrary: the player's binding of the system API library "LumApi.dll" for its confirm box.
#pragma once

#include "ce/types.h"

namespace kinolet {

class CLumUiLibrary {
 public:
  static constexpr const char16_t* kPath = u"\\ShellDisk\\Shell\\LumApi.dll";

  CLumUiLibrary() = default;
  virtual ~CLumUiLibrary();
  CLumUiLibrary(const CLumUiLibrary&) = delete;
  CLumUiLibrary& operator=(const CLumUiLibrary&) = delete;

  // Shows the text in the confirm box (no buttons, gone after 2 s); false without the library
  // or its entry.
  virtual bool ShowMessage(const char16_t* text);
  virtual bool Load();

 private:
  using ConfirmProc = int (*)(const char16_t*, int, int);
  ce::HMODULE module_{};
  ConfirmProc confirm_ = nullptr;
};

}  // namespace kinolet
