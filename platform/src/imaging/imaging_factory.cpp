/*
 * Turns a picture file or a memory buffer into an Image. The file route reads everything into
 * memory and then joins the buffer route, which picks a decoder by the leading bytes rather than
 * by the file name. The reason for a decoding failure is left in error_, which the buffer route
 * clears at its start.
 */
#include "imaging/imaging.h"
#include "platform/src/files/whole_file.h"
#include "platform/src/imaging/decoders.h"

namespace imaging {

namespace {

constexpr size_t kMaxFileBytes = 64u << 20;

}  // namespace

HRESULT ImagingFactory::CreateImageFromFile(std::u16string_view devicePath, std::unique_ptr<Image>* image) {
  if (image == nullptr) return ce::E_POINTER;
  // The result is emptied first, so a caller never keeps an older image after a failure.
  image->reset();
  const auto bytes = ce::files::ReadWholeFile(devicePath, kMaxFileBytes, &error_);
  if (!bytes) return ce::E_FAIL;
  return CreateImageFromBuffer(bytes->data(), bytes->size(), image);
}

HRESULT ImagingFactory::CreateImageFromBuffer(const void* data, size_t size, std::unique_ptr<Image>* image) {
  if (image == nullptr) return ce::E_POINTER;
  image->reset();
  error_.clear();
  // A null pointer with size 0 is let through; it matches no format and ends in E_FAIL with a
  // message.
  if (data == nullptr && size != 0) return ce::E_POINTER;
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), size);
  std::optional<detail::Decoded> decoded;
  if (detail::LooksLikePng(bytes)) {
    decoded = detail::DecodePng(bytes, &error_);
  } else if (detail::LooksLikeJpeg(bytes)) {
    decoded = detail::DecodeJpeg(bytes, &error_);
  } else if (detail::LooksLikeBmp(bytes)) {
    decoded = detail::DecodeBmp(bytes, &error_);
  } else {
    error_ = "not a PNG, JPEG or BMP image";
  }
  if (!decoded) return ce::E_FAIL;
  *image = std::make_unique<Image>(decoded->width, decoded->height, decoded->pixelFormat, std::move(decoded->argb));
  return ce::S_OK;
}

}  // namespace imaging
