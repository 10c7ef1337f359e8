/*
 * Turns a picture file into a 24-bit DIB that fits a box, trying several decoders in turn.
 * LoadPictureBitmap starts with the JPEG loader; if that yields nothing it asks the imaging
 * factory for the size, fits it and calls DecodeWithImagingFactory, which itself tries the direct
 * BMP reader first. Running out of memory there is signalled through the shared outOfMemory flag
 * and leads to a last attempt by way of a thumbnail. The caller receives the bitmap handle and
 * must delete it.
 */
#include "media/pictarn/picture/picture_loader.h"

#include <exception>
#include <memory>

#include "ce/kernel.h"
#include "media/pictarn/jpeg/jpeg_file_stream.h"
#include "media/pictarn/jpeg/jpeg_loader.h"
#include "media/pictarn/picture/bmp24_reader.h"
#include "media/pictarn/picture/dib24.h"
#include "media/pictarn/picture/picture_process.h"

namespace pictarn {

namespace {

struct ProgressThread {
  CDecodeProgress* progress;
};

// The percentages are simulated, not measured: 0 to 95 in steps of 5, one about every 100 ms, so a
// sweep lasts about two seconds and then starts again. The flag is tested before each report, so
// the loop ends soon after it is set.
ce::DWORD ProgressLoop(ce::LPVOID parameter) {
  auto* p = static_cast<ProgressThread*>(parameter);
  PictureProcess& process = Picture_Process();
  while (!process.progressStop) {
    for (int percent = 0; percent < 100; percent += 5) {
      if (process.progressStop) return 0;
      p->progress->CheckCancel(percent);
      ce::Sleep(100);
    }
  }
  return 0;
}

// The image drawn into a fresh DIB at the rectangle's size on white, under the drawing lock.
ce::HBITMAP DrawIntoDib(const imaging::Image& image, const ce::RECT& rect, bool white, ce::HRESULT* result) {
  const int32_t w = rect.right - rect.left;
  const int32_t h = rect.bottom - rect.top;
  uint8_t* bits = nullptr;
  // An empty rectangle gives no DIB and is reported as out of memory as well, so callers see a
  // single kind of failure.
  const ce::HBITMAP dib = w > 0 && h > 0 ? CreateDib24(w, h, &bits) : ce::HBITMAP{};
  if (!dib) {
    *result = ce::E_OUTOFMEMORY;
    return dib;
  }
  PictureProcess& process = Picture_Process();
  DrawLock lock;
  const bool ownDc = !process.selectionDc;
  const ce::HDC dc = ownDc ? ce::CreateCompatibleDC(ce::HDC{}) : process.selectionDc;
  const ce::HGDIOBJ old = ce::SelectObject(dc, dib);
  const ce::RECT area{0, 0, w, h};
  // Without the white fill, parts the image does not cover stay black, as the new DIB is zeroed.
  if (white) {
    const ce::HBRUSH brush = ce::CreateSolidBrush(ce::RGB(255, 255, 255));
    ce::FillRect(dc, &area, brush);
    ce::DeleteObject(brush);
  }
  *result = image.Draw(dc, &area, nullptr);
  // Deselected before it is returned, because a bitmap can be selected into only one DC at a time
  // and the caller may want to draw with it.
  ce::SelectObject(dc, old);
  if (ownDc) ce::DeleteDC(dc);
  return dib;
}

}  // namespace

// Works like FitBmp24 on 16-bit sides, updating them in place: 3000 x 4000 in an 800 x 480 box
// becomes 800 x 1066, then 360 x 480, and the rectangle is (0, 0, 360, 480).
void FitSizeInBox(int16_t* width, int16_t* height, int32_t boxWidth, int32_t boxHeight, ce::RECT* rect) {
  if (*width > boxWidth) {
    *height =
        static_cast<int16_t>(static_cast<float>(boxWidth) / static_cast<float>(*width) * static_cast<float>(*height));
    *width = static_cast<int16_t>(boxWidth);
  }
  if (*height > boxHeight) {
    *width =
        static_cast<int16_t>(static_cast<float>(boxHeight) / static_cast<float>(*height) * static_cast<float>(*width));
    *height = static_cast<int16_t>(boxHeight);
  }
  *rect = ce::RECT{0, 0, *width, *height};
}

bool GetImageSize(const char16_t* path, int32_t* width, int32_t* height) {
  std::unique_ptr<imaging::Image> image;
  if (ce::FAILED(CreatePictureImage(path, &image))) return false;
  imaging::ImageInfo info;
  image->GetImageInfo(&info);
  *width = static_cast<int32_t>(info.Width);
  *height = static_cast<int32_t>(info.Height);
  return true;
}

ce::HBITMAP DecodeWithImagingFactory(const char16_t* path, const ce::RECT& rect, CDecodeProgress* progress) {
  PictureProcess& process = Picture_Process();
  ProgressThread context{progress};
  ce::HANDLE thread{};
  if (progress != nullptr) {
    // Reset before the thread starts; a value left true by the previous decode would end
    // ProgressLoop at once.
    process.progressStop = false;
    thread = ce::CreateThread(nullptr, 0, &ProgressLoop, &context, 0, nullptr);
    if (thread) ce::SetThreadPriority(thread, ce::THREAD_PRIORITY_ABOVE_NORMAL);
  }
  // Null here usually just means the file is not a large plain BMP, so the imaging factory takes
  // over.
  ce::HBITMAP dib = ReadBmp24(path, rect.right - rect.left, rect.bottom - rect.top);
  if (!dib) {
    std::unique_ptr<imaging::Image> image;
    if (ce::SUCCEEDED(CreatePictureImage(path, &image))) {
      ce::HRESULT drawn = ce::S_OK;
      dib = DrawIntoDib(*image, rect, true, &drawn);
      if (drawn == ce::E_OUTOFMEMORY) {
        process.outOfMemory = true;
        if (dib) ce::DeleteObject(dib);
        dib = ce::HBITMAP{};
      }
    }
  }
  // Reached with or without a bitmap, so a failed decode also ends the progress reports.
  if (thread) {
    process.progressStop = true;
    ce::WaitForSingleObject(thread, 2000);
    ce::CloseHandle(thread);
  }
  return dib;
}

// Has the imaging factory scale the picture down first, then draws only that small image. No white
// is laid under it.
ce::HBITMAP DecodeThumbnailFallback(const char16_t* path, const ce::RECT& rect) {
  std::unique_ptr<imaging::Image> image;
  if (ce::FAILED(CreatePictureImage(path, &image))) return ce::HBITMAP{};
  std::unique_ptr<imaging::Image> thumbnail;
  const int32_t w = rect.right - rect.left;
  const int32_t h = rect.bottom - rect.top;
  if (w <= 0 || h <= 0 ||
      ce::FAILED(image->GetThumbnail(static_cast<ce::UINT>(w), static_cast<ce::UINT>(h), &thumbnail))) {
    return ce::HBITMAP{};
  }
  ce::HRESULT drawn = ce::S_OK;
  return DrawIntoDib(*thumbnail, rect, false, &drawn);
}

ce::HBITMAP LoadPictureBitmap(const char16_t* path, int16_t* width, int16_t* height, int32_t boxWidth,
                              int32_t boxHeight, CDecodeProgress* progress) {
  {
    // The inner block destroys the stream and loader before the same path is opened again below. A
    // refused Open, a null Decode and a std::exception all continue with the imaging factory.
    CJpegFileStream stream(path);
    CJpegLoader loader(progress);
    ce::HBITMAP dib{};
    try {
      if (loader.Open(&stream)) {
        int32_t w = 0;
        int32_t h = 0;
        dib = loader.Decode(&stream, &w, &h, boxWidth, boxHeight);
        if (dib) {
          *width = static_cast<int16_t>(w);
          *height = static_cast<int16_t>(h);
          return dib;
        }
      }
    } catch (const std::exception&) {
      if (dib) ce::DeleteObject(dib);
    }
  }
  int32_t w = 0;
  int32_t h = 0;
  if (!GetImageSize(path, &w, &h)) return ce::HBITMAP{};
  // Without this step a width of 40000 would turn into -25536 in the 16-bit casts below, and
  // FitSizeInBox would take it as already fitting.
  if (w > 0x7FFF || h > 0x7FFF) {
    // Sides that the 16-bit sizes cannot hold are brought into range with their aspect.
    int32_t fw = 0;
    int32_t fh = 0;
    FitBmp24(w, h, boxWidth, boxHeight, &fw, &fh);
    w = fw;
    h = fh;
  }
  auto fittedWidth = static_cast<int16_t>(w);
  auto fittedHeight = static_cast<int16_t>(h);
  ce::RECT rect{};
  FitSizeInBox(&fittedWidth, &fittedHeight, boxWidth, boxHeight, &rect);
  *width = fittedWidth;
  *height = fittedHeight;
  PictureProcess& process = Picture_Process();
  ce::HBITMAP dib = DecodeWithImagingFactory(path, rect, progress);
  // When DecodeWithImagingFactory sets the flag it has already deleted its bitmap, so dib can be
  // overwritten. The flag is shared by the process and is cleared so that the next picture does
  // not go straight to the fallback result.
  if (process.outOfMemory) {
    dib = DecodeThumbnailFallback(path, rect);
    process.outOfMemory = false;
  }
  return dib;
}

}  // namespace pictarn
