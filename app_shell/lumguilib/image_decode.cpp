/*
 * Loads an image file through the imaging library and draws it at full size into a new bitmap,
 * which the caller then owns and must delete.
 */
#include <memory>

#include "app_shell/lumguilib/image_table.h"
#include "imaging/imaging.h"

ce::HBITMAP DecodeImageBitmap(const char16_t* devicePath) {
  imaging::ImagingFactory factory;
  std::unique_ptr<imaging::Image> image;
  if (ce::FAILED(factory.CreateImageFromFile(devicePath, &image)) || !image) return nullptr;
  imaging::ImageInfo info;
  if (ce::FAILED(image->GetImageInfo(&info)) || info.Width == 0 || info.Height == 0) return nullptr;
  // The first depth whose value, moved into the format's depth byte, shares a bit with it.
  ce::UINT depth = 32;
  // A depth byte of 24 (16 + 8) shares no bit with 64 or 32, so the search stops at 24. With no
  // match at all, 32 stays.
  for (const ce::UINT candidate : {64u, 32u, 24u, 16u, 8u, 4u, 1u}) {
    if (((candidate << 8) & info.PixelFormat) != 0) {
      depth = candidate;
      break;
    }
  }
  const int width = static_cast<int>(info.Width), height = static_cast<int>(info.Height);
  const ce::HBITMAP bitmap = ce::CreateBitmap(width, height, 1, depth, nullptr);
  if (!bitmap) return nullptr;
  const ce::HDC memory = ce::CreateCompatibleDC(nullptr);
  bool drawn = false;
  if (memory) {
    const ce::HGDIOBJ previous = ce::SelectObject(memory, bitmap);
    if (previous) {
      const ce::RECT all{0, 0, width, height};
      drawn = ce::SUCCEEDED(image->Draw(memory, &all, nullptr));
      // The bitmap must leave the context before it is deleted below or handed to the caller, who
      // may select it elsewhere.
      ce::SelectObject(memory, previous);
    }
    ce::DeleteDC(memory);
  }
  if (!drawn) {
    ce::DeleteObject(bitmap);
    return nullptr;
  }
  return bitmap;
}
