// JPEG through libjpeg-turbo; any warning (a truncated or damaged stream) fails the image.
#include <turbojpeg.h>

#include <memory>

#include "imaging/imaging.h"
#include "platform/src/imaging/decoders.h"

namespace imaging::detail {

namespace {

struct TjCloser {
  void operator()(void* handle) const { tjDestroy(handle); }
};

}  // namespace

bool LooksLikeJpeg(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

std::optional<Decoded> DecodeJpeg(std::span<const uint8_t> bytes, std::string* error) {
  auto fail = [&](const std::string& why) -> std::optional<Decoded> {
    if (error != nullptr) *error = "JPEG: " + why;
    return std::nullopt;
  };
  if (bytes.empty()) return fail("no data");
  std::unique_ptr<void, TjCloser> tj(tjInitDecompress());
  if (!tj) return fail("no decoder");
  // The library takes a non-const pointer but does not write through it.
  unsigned char* data = const_cast<unsigned char*>(bytes.data());
  const auto size = static_cast<unsigned long>(bytes.size());
  int width = 0, height = 0, subsampling = 0, colorspace = 0;
  if (tjDecompressHeader3(tj.get(), data, size, &width, &height, &subsampling, &colorspace) != 0) {
    return fail(tjGetErrorStr2(tj.get()));
  }
  if (width <= 0 || height <= 0 || !SizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height))) {
    return fail("unsupported size");
  }
  Decoded out;
  out.width = width;
  out.height = height;
  out.pixelFormat = PixelFormat24bppRGB;
  out.argb.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (tjDecompress2(tj.get(), data, size, reinterpret_cast<unsigned char*>(out.argb.data()), width, 0, height,
                    TJPF_BGRA, TJFLAG_STOPONWARNING) != 0) {
    return fail(tjGetErrorStr2(tj.get()));
  }
  return out;
}

}  // namespace imaging::detail
