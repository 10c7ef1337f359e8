/*
 * Builds and ends the drawing state that Picture_Process hands to the threads of one process.
 * StartPictureServices fills in the factory and the selection DC, and CreatePictureImage loads
 * through that factory until StopPictureServices ends both.
 */
#include "media/pictarn/picture/picture_process.h"

#include "ce/sim/process_local.h"

namespace pictarn {

namespace {

ce::sim::ProcessLocal<PictureProcess> g_process;

}  // namespace

// Any width but 320 keeps the defaults. A frame is the thumbnail plus its margin on both sides: 68
// + 2 x 3 = 74 wide, 60 + 2 x 3 = 66 high.
ThumbLayout ThumbLayoutFor(int32_t screenWidth) {
  ThumbLayout l;
  if (screenWidth == 320) {
    l.thumbWidth = 68;
    l.thumbHeight = 60;
    l.marginX = 3;
    l.marginY = 3;
    l.frameWidth = 74;
    l.frameHeight = 66;
    l.highlightWidth = 103;
    l.highlightHeight = 93;
    l.highlightBox = ce::RECT{7, 7, 93, 82};
  }
  return l;
}

PictureProcess::PictureProcess() {
  ce::InitializeCriticalSection(&drawLock);
  ce::InitializeCriticalSection(&factoryLock);
}

PictureProcess::~PictureProcess() {
  for (ce::HBITMAP b : {frame, highlight, unreadable}) {
    if (b) ce::DeleteObject(b);
  }
  if (selectionDc) ce::DeleteDC(selectionDc);
  ce::DeleteCriticalSection(&factoryLock);
  ce::DeleteCriticalSection(&drawLock);
}

PictureProcess& Picture_Process() { return g_process.Get(); }

void StartPictureServices() {
  PictureProcess& p = Picture_Process();
  if (!p.factory) p.factory = std::make_unique<imaging::ImagingFactory>();
  if (!p.selectionDc) p.selectionDc = ce::CreateCompatibleDC(ce::HDC{});
}

void StopPictureServices() {
  PictureProcess& p = Picture_Process();
  {
    // Taking the lock waits for a CreatePictureImage in progress, which still uses the factory.
    // The inner scope gives it back before the draw lock is taken.
    FactoryLock lock;
    p.factory.reset();
  }
  DrawLock lock;
  if (p.selectionDc) ce::DeleteDC(p.selectionDc);
  // The cleared handle keeps the destructor from deleting the DC again and lets a later start
  // create a new one.
  p.selectionDc = ce::HDC{};
}

ce::HRESULT CreatePictureImage(std::u16string_view path, std::unique_ptr<imaging::Image>* image) {
  PictureProcess& p = Picture_Process();
  FactoryLock lock;
  if (p.factory) return p.factory->CreateImageFromFile(path, image);
  imaging::ImagingFactory own;
  return own.CreateImageFromFile(path, image);
}

}  // namespace pictarn
