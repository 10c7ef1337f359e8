// The "ksJpegDec.dll" stand-in on libturbojpeg: reads the file through the device's file
// system and hands out the decoded planes in their native subsampling.
#include "plugins/ks_jpeg_dec.h"

#include <turbojpeg.h>

#include <memory>
#include <string>
#include <vector>

#include "ce/kernel.h"
#include "platform/src/files/whole_file.h"

namespace ksjpeg {

namespace {

// Wraps one libturbojpeg decompressor per handle behind exported functions that return zero on
// success and a negative code on failure. Init makes the instance that the other calls take as an
// opaque handle, and Uninit frees it together with its plane buffers. Process parses the header
// first, sizes the planes from it, then decodes straight into vectors owned by the instance. The
// pointers it returns therefore last only until a later Process on the same handle resizes the
// planes, or until Uninit.
constexpr size_t kMaxFileBytes = 64u << 20;
constexpr int kMaxSide = 16384;

struct Instance {
  tjhandle tj = nullptr;
  int32_t outputPlanes = 1;
  std::vector<uint8_t> planes[3];
};

int32_t Init(void** handle) {
  if (handle == nullptr) return -1;
  // The unique_ptr frees the instance if tjInitDecompress fails; release() passes ownership to the
  // caller only on success.
  auto instance = std::make_unique<Instance>();
  instance->tj = tjInitDecompress();
  if (instance->tj == nullptr) return -1;
  *handle = instance.release();
  return 0;
}

int32_t Uninit(void* handle) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr) return -1;
  tjDestroy(instance->tj);
  delete instance;
  return 0;
}

int32_t SetParameter(void* handle, int32_t id, int32_t value) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr || id != kParamOutputPlanes) return -1;
  instance->outputPlanes = value;
  return 0;
}

int32_t GetParameter(void* handle, int32_t id, int32_t* value) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr || value == nullptr || id != kParamOutputPlanes) return -1;
  *value = instance->outputPlanes;
  return 0;
}

int32_t Process(void* handle, const KsJpegInput* input, KsJpegOutput* output, KsJpegPictureInfo* info) {
  auto* instance = static_cast<Instance*>(handle);
  if (instance == nullptr || input == nullptr || output == nullptr || info == nullptr || input->path == nullptr ||
      input->pathBytes <= 0) {
    return -1;
  }
  // The length counts bytes, so 28 bytes give 14 UTF-16 units and no terminator is needed.
  const std::u16string path(input->path, static_cast<size_t>(input->pathBytes / 2));
  const auto read = ce::files::ReadWholeFile(path.c_str(), kMaxFileBytes, nullptr);
  if (!read || read->empty()) return -2;
  const std::vector<uint8_t>& jpeg = *read;
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourspace = 0;
  if (tjDecompressHeader3(instance->tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), &width, &height,
                          &subsampling, &colourspace) != 0) {
    return -3;
  }
  // Checked before the planes are allocated, which bounds each one at 16384 x 16384 samples.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return -3;
  int32_t layout;
  switch (subsampling) {
    case TJSAMP_444:
      layout = kChroma444;
      break;
    case TJSAMP_422:
      layout = kChroma422;
      break;
    case TJSAMP_440:
      layout = kChroma440;
      break;
    case TJSAMP_420:
      layout = kChroma420;
      break;
    case TJSAMP_GRAY:
      // Grey has no chroma of its own; it goes out as 4:4:4 because the filler planes made below
      // are full-size.
      layout = kChroma444;
      break;
    default:
      return -4;  // 4:1:1 and others are not offered
  }
  // Decoding to planes converts no colours, so an RGB or CMYK file would not yield Y, U and V.
  if (colourspace != TJCS_YCbCr && colourspace != TJCS_GRAY) return -4;
  const int components = subsampling == TJSAMP_GRAY ? 1 : 3;
  int strides[3] = {0, 0, 0};
  unsigned char* planes[3] = {nullptr, nullptr, nullptr};
  for (int c = 0; c < components; ++c) {
    // Sizes are rounded up to whole chroma samples: 9 x 7 at 4:2:0 gives 10 x 8 luma and 5 x 4
    // chroma.
    const int pw = tjPlaneWidth(c, width, subsampling);
    const int ph = tjPlaneHeight(c, height, subsampling);
    if (pw <= 0 || ph <= 0) return -3;
    strides[c] = pw;
    instance->planes[c].assign(static_cast<size_t>(pw) * static_cast<size_t>(ph), 0);
    planes[c] = instance->planes[c].data();
  }
  if (tjDecompressToYUVPlanes(instance->tj, jpeg.data(), static_cast<unsigned long>(jpeg.size()), planes, width,
                              strides, height, 0) != 0) {
    return -5;
  }
  if (components == 1) {
    // Grey: full-size neutral chroma.
    for (int c = 1; c < 3; ++c) {
      // assign also overwrites chroma left by an earlier colour picture on this handle.
      instance->planes[c].assign(static_cast<size_t>(width) * static_cast<size_t>(height), 128);
      strides[c] = width;
    }
  }
  *output = KsJpegOutput{instance->planes[0].data(),
                         instance->planes[1].data(),
                         instance->planes[2].data(),
                         strides[0],
                         strides[1],
                         strides[2],
                         layout};
  // The true picture size, without the padding: a width of 9 can come with a luma stride of 10.
  // For grey, components is 1 although three planes are handed out.
  info->width = width;
  info->height = height;
  info->components = components;
  info->reserved = 0;
  return 0;
}

ce::BOOL Entry(ce::HINSTANCE, ce::DWORD, ce::LPVOID) { return ce::TRUE; }

}  // namespace

ce::sim::ModuleSpec KsJpegDecModule() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "ksJpegDec.dll";
  spec.entry = &Entry;
  spec.exports = {
      {"ksJPEGDecInit", reinterpret_cast<ce::FARPROC>(&Init)},
      {"ksJPEGDecProcess", reinterpret_cast<ce::FARPROC>(&Process)},
      {"ksJPEGDecUninit", reinterpret_cast<ce::FARPROC>(&Uninit)},
      {"ksJPEGDecSetParameter", reinterpret_cast<ce::FARPROC>(&SetParameter)},
      {"ksJPEGDecGetParameter", reinterpret_cast<ce::FARPROC>(&GetParameter)},
  };
  return spec;
}

}  // namespace ksjpeg
