// What the album keeps once per process: the imaging factory, the selection DC, the item
// bitmaps and the frame and highlight surfaces, the thumbnail layout, and the locks that keep
// the threads that draw through them from interleaving.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "imaging/imaging.h"
#include "media/pictarn/picture/memory_dc.h"

namespace pictarn {

// Thumbnail geometry of a screen width (480 or 320). Boxes are (x, y, width, height).
struct ThumbLayout {
  int32_t thumbWidth = 77;
  int32_t thumbHeight = 68;
  int32_t marginX = 4;
  int32_t marginY = 4;
  int32_t frameWidth = 85;
  int32_t frameHeight = 76;
  int32_t highlightWidth = 107;
  int32_t highlightHeight = 95;
  ce::RECT highlightBox{7, 6, 93, 82};  // x, y, width, height
};
ThumbLayout ThumbLayoutFor(int32_t screenWidth);

struct PictureProcess {
  PictureProcess();
  ~PictureProcess();
  PictureProcess(const PictureProcess&) = delete;
  PictureProcess& operator=(const PictureProcess&) = delete;

  std::unique_ptr<imaging::ImagingFactory> factory;
  ce::HDC selectionDc{};
  ce::HBITMAP frame{};
  ce::HBITMAP highlight{};
  ce::HBITMAP unreadable{};
  CMemoryDC frameSurface;
  CMemoryDC highlightSurface;
  ThumbLayout layout;
  std::atomic<bool> outOfMemory{false};
  std::atomic<bool> progressStop{false};
  // Guards the selection DC, the surfaces, the item bitmaps and every drawing on the album's
  // canvas; the factory has a lock of its own.
  ce::CRITICAL_SECTION drawLock{};
  ce::CRITICAL_SECTION factoryLock{};
};

// The calling process's state, built on first use.
PictureProcess& Picture_Process();

// Starts the process's imaging factory and selection DC (program start) and ends them.
void StartPictureServices();
void StopPictureServices();

class DrawLock {
 public:
  DrawLock() { ce::EnterCriticalSection(&Picture_Process().drawLock); }
  ~DrawLock() { ce::LeaveCriticalSection(&Picture_Process().drawLock); }
  DrawLock(const DrawLock&) = delete;
  DrawLock& operator=(const DrawLock&) = delete;
};

class FactoryLock {
 public:
  FactoryLock() { ce::EnterCriticalSection(&Picture_Process().factoryLock); }
  ~FactoryLock() { ce::LeaveCriticalSection(&Picture_Process().factoryLock); }
  FactoryLock(const FactoryLock&) = delete;
  FactoryLock& operator=(const FactoryLock&) = delete;
};

// Loads an image with the process's factory (a factory of its own when none was started).
ce::HRESULT CreatePictureImage(std::u16string_view path, std::unique_ptr<imaging::Image>* image);

}  // namespace pictarn
