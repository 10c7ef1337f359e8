// The busy cursor: eight PNG frames of the program folder drawn by a thread of the library
// in the middle of the screen, over every window, one every 300 ms.
#include <array>
#include <atomic>
#include <memory>

#include "app_shell/lumapilib/lumapi.h"
#include "ce/gdi.h"
#include "ce/hresult.h"
#include "ce/kernel.h"
#include "ce/sim/process_local.h"
#include "ce/windows.h"
#include "imaging/imaging.h"

namespace {

constexpr int kFrames = 8;
constexpr const char16_t* kFrameFiles[kFrames] = {
    u"ZOVORad\\Cursor\\1.png", u"ZOVORad\\Cursor\\2.png", u"ZOVORad\\Cursor\\3.png", u"ZOVORad\\Cursor\\4.png",
    u"ZOVORad\\Cursor\\5.png", u"ZOVORad\\Cursor\\6.png", u"ZOVORad\\Cursor\\7.png", u"ZOVORad\\Cursor\\8.png",
};
constexpr ce::DWORD kFrameMs = 300;
// The thread looks at the stop flag once per frame, so an ordinary stop takes about 300 ms; this
// limit is for a thread held up in drawing.
constexpr ce::DWORD kStopWaitMs = 10000;

// Shared by the callers and the drawing thread, with only stop atomic. The rest relies on order:
// LumStartCursor fills it in before the thread exists, and LumStopCursor frees the frames only
// after the thread has ended.
struct BusyCursor {
  std::array<std::unique_ptr<imaging::Image>, kFrames> frames;
  ce::HANDLE thread;
  std::atomic<uint8_t> stop{0};
  int32_t frameIndex = 0;
};
ce::sim::ProcessLocal<BusyCursor> g_cursor;

ce::DWORD CursorThread(ce::LPVOID param) {
  auto& cursor = *static_cast<BusyCursor*>(param);
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  imaging::ImageInfo info;
  // Frame 0 sets the size for the whole run, and LumStartCursor creates no thread without it. The
  // other frames are drawn into the same rectangle.
  cursor.frames[0]->GetImageInfo(&info);
  const int w = static_cast<int>(info.Width);
  const int h = static_cast<int>(info.Height);
  // Centres the sign: a 64-pixel frame on an 800-pixel screen starts at 400 - 32 = 368.
  const int x = ce::GetSystemMetrics(ce::SM_CXSCREEN) / 2 - w / 2;
  const int y = ce::GetSystemMetrics(ce::SM_CYSCREEN) / 2 - h / 2;
  const ce::HDC saved = ce::CreateCompatibleDC(screen);
  const ce::HBITMAP savedBitmap = ce::CreateCompatibleBitmap(screen, w, h);
  const ce::HGDIOBJ oldSaved = ce::SelectObject(saved, savedBitmap);
  // The screen under the sign is saved once, before anything is drawn. Each frame is laid on a
  // fresh copy of it; otherwise see-through parts would show the frames before.
  ce::BitBlt(saved, 0, 0, w, h, screen, x, y, ce::SRCCOPY);
  const ce::HDC frame = ce::CreateCompatibleDC(screen);
  const ce::HBITMAP frameBitmap = ce::CreateCompatibleBitmap(screen, w, h);
  const ce::HGDIOBJ oldFrame = ce::SelectObject(frame, frameBitmap);
  const ce::RECT area{0, 0, w, h};
  while (cursor.stop == 0) {
    const auto& image = cursor.frames[static_cast<size_t>(cursor.frameIndex)];
    // A frame that failed to load is skipped, and the one before it stays up for another 300 ms.
    if (image) {
      // Composed off the screen, shown in one copy.
      ce::BitBlt(frame, 0, 0, w, h, saved, 0, 0, ce::SRCCOPY);
      image->Draw(frame, &area, nullptr);
      ce::BitBlt(screen, x, y, w, h, frame, 0, 0, ce::SRCCOPY);
    }
    ce::Sleep(kFrameMs);
    cursor.frameIndex = (cursor.frameIndex + 1) % kFrames;
  }
  // The old objects go back first, because GDI does not delete a bitmap that is still selected
  // into a DC.
  ce::SelectObject(frame, oldFrame);
  ce::SelectObject(saved, oldSaved);
  ce::DeleteObject(frameBitmap);
  ce::DeleteObject(savedBitmap);
  ce::DeleteDC(frame);
  ce::DeleteDC(saved);
  ce::ReleaseDC(ce::HWND{}, screen);
  return 0;
}

}  // namespace

ce::BOOL LumStartCursor() {
  BusyCursor& cursor = g_cursor.Get();
  // An existing thread handle means the cursor is already up, so a second call starts nothing and
  // loads no files.
  if (cursor.thread) return ce::TRUE;
  mfc::CString folder;
  LumCurrentDir(folder, ce::HMODULE{});
  for (int i = 0; i < kFrames; ++i) {
    const std::u16string path = folder.str() + kFrameFiles[i];
    imaging::ImagingFactory factory;
    std::unique_ptr<imaging::Image> image;
    // A picture that can't be loaded leaves its place as it was; only the first one is required.
    if (factory.CreateImageFromFile(path, &image) == ce::S_OK) cursor.frames[static_cast<size_t>(i)] = std::move(image);
  }
  if (!cursor.frames[0]) {
    // The first frame gives the sign its size: without it there is no cursor.
    for (auto& f : cursor.frames) f.reset();
    return ce::TRUE;
  }
  cursor.frameIndex = 0;
  // Cleared before the thread is created: LumStopCursor leaves the flag at 1, and the new thread
  // would otherwise quit without drawing.
  cursor.stop = 0;
  cursor.thread = ce::CreateThread(nullptr, 0, &CursorThread, &cursor, 0, nullptr);
  return ce::TRUE;
}

ce::BOOL LumStopCursor() {
  BusyCursor& cursor = g_cursor.Get();
  cursor.stop = 1;
  // Stays FALSE when no thread was running, so FALSE alone does not mean that the wait timed out.
  ce::BOOL ended = ce::FALSE;
  if (cursor.thread) {
    ended = ce::WaitForSingleObject(cursor.thread, kStopWaitMs) == ce::WAIT_OBJECT_0 ? ce::TRUE : ce::FALSE;
    // A thread that still draws keeps its frames and handle; the next stop tries again.
    if (!ended) return ce::FALSE;
    ce::CloseHandle(cursor.thread);
    cursor.thread = ce::HANDLE{};
  }
  for (auto& f : cursor.frames) f.reset();
  return ended;
}
