/*
 * Decodes a picture file through the imaging factory and draws it at its own pixel size into a new
 * 32-bit bitmap, using a temporary memory DC.
 */
#include "app_shell/pngkit/png_bitmap.h"

#include <memory>

#include "ce/gdi.h"
#include "imaging/imaging.h"

ce::HBITMAP LoadPngBitmap(const char16_t* path) {
  if (path == nullptr) return nullptr;
  imaging::ImagingFactory factory;
  std::unique_ptr<imaging::Image> image;
  if (ce::FAILED(factory.CreateImageFromFile(path, &image)) || !image) return nullptr;
  imaging::ImageInfo info;
  if (ce::FAILED(image->GetImageInfo(&info))) return nullptr;
  const int width = static_cast<int>(info.Width);
  const int height = static_cast<int>(info.Height);
  const ce::HDC screen = ce::GetDC(ce::HWND{});
  const ce::HDC memory = ce::CreateCompatibleDC(screen);
  const ce::HBITMAP bitmap = ce::CreateBitmap(width, height, 1, 32, nullptr);
  if (bitmap && memory) {
    const ce::HGDIOBJ previous = ce::SelectObject(memory, bitmap);
    const ce::RECT all{0, 0, width, height};
    image->Draw(memory, &all, nullptr);
    // Deselects the bitmap before the DC is deleted, because the caller has to select it into
    // another DC and a bitmap can be in only one at a time.
    ce::SelectObject(memory, previous);
  }
  if (memory) ce::DeleteDC(memory);
  ce::ReleaseDC(ce::HWND{}, screen);
  return bitmap;
}
