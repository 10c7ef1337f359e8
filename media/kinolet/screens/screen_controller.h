// What the player screen asks of the application object that owns the screens.
#pragma once

#include <cstdint>

#include "ce/types.h"

namespace kinolet {

class CDialogSkin;
class CMediaItem;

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
  // The explorer's calls. Open: photo viewer for photos, player for the rest (the queue refilled
  // from the item's list, all of it with flag set). Play: the item (single) or the checked items
  // of its list queued and played; photos refused. The defaults refuse (no screens to open).
  virtual bool OpenItem(CMediaItem* /*item*/, bool /*flag*/) { return false; }
  virtual bool PlayItems(CMediaItem* /*item*/, bool /*single*/) { return false; }
  // The settings screen, modal, on a page (1 general, 2 music, 3 photo); none by default.
  virtual void RunSettings(int32_t /*page*/) {}
};

}  // namespace kinolet
