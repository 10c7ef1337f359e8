// LoadBitmap: a module's bitmap resource, read from its file in the device image (BMP or PNG)
// into a DIB section of the file's depth (24-bit, or 32-bit with alpha).
#include "ce/dibfile.h"
#include "ce/kernel.h"
#include "ce/resources.h"
#include "imaging/imaging.h"
#include "platform/src/imaging/decoders.h"

namespace imaging::detail {

std::unique_ptr<Image> LoadResourceImage(std::u16string_view path) {
  ImagingFactory factory;
  std::unique_ptr<Image> image;
  if (ce::FAILED(factory.CreateImageFromFile(path, &image))) {
    ce::SetLastError(ce::ERROR_INVALID_DATA);
    return nullptr;
  }
  return image;
}

}  // namespace imaging::detail

namespace ce {

HBITMAP LoadBitmap(HINSTANCE module, UINT id) {
  const std::u16string_view path = FindBitmapResource(module, id);
  if (path.empty()) return nullptr;
  const std::unique_ptr<imaging::Image> image = imaging::detail::LoadResourceImage(path);
  if (!image) return nullptr;
  return imaging::detail::DibSectionFromArgb(image->width(), image->height(), image->argb().data(), image->hasAlpha(),
                                             false);
}

}  // namespace ce
