// What the player screen asks of the application object that owns the screens.
#pragma once

#include <cstdint>

#include "ce/types.h"

namespace kinolet {

class CDialogSkin;

class IScreenController {
 public:
  virtual ~IScreenController() = default;
  virtual int32_t ReturnToExplorer(CDialogSkin* screen) = 0;
  virtual int32_t BrowseForPlayList(CDialogSkin* screen) = 0;
  virtual int32_t CloseScreen(CDialogSkin* screen) = 0;
  virtual int32_t HideScreen(CDialogSkin* screen) = 0;
  virtual int32_t OnStorageRemoved(CDialogSkin* screen) = 0;
  virtual int32_t OnStorageInserted(CDialogSkin* screen) = 0;
  virtual int32_t UpdateLanguage(CDialogSkin* screen, ce::WPARAM wParam) = 0;
  virtual bool IsBackgroundPlay() const = 0;
  virtual int32_t MessageBox(ce::HWND owner, const char16_t* text) = 0;
};

}  // namespace kinolet
