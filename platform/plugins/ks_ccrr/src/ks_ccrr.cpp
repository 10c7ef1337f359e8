// The colour-converter stand-in on libswscale (no rotation: only the 0-degree flag is taken).
#include "plugins/ks_ccrr.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <memory>

namespace ksccrr {
namespace {

// Converts planar YUV 4:2:0 pictures to 16-bit RGB565, scaling by nearest point through
// libswscale. The caller holds an opaque handle: Init allocates a Converter, SetVideoSize builds
// its scaler, Process sends one picture through it and Uninit frees both. Process is refused until
// SetVideoSize has succeeded. Results are 0 for success, -1 for refused arguments and -2 for a
// libswscale failure. KsCcrrModule publishes the functions by name.
constexpr int32_t kMaxSide = 4096;

struct Converter {
  int32_t input = 0;
  int32_t output = 0;
  int32_t inW = 0, inH = 0, outW = 0, outH = 0;
  SwsContext* scaler = nullptr;
  ~Converter() { sws_freeContext(scaler); }
};

int32_t Init(void** handle) {
  if (handle == nullptr) return -1;
  *handle = new Converter();
  return 0;
}
int32_t Uninit(void* handle) {
  delete static_cast<Converter*>(handle);
  return handle != nullptr ? 0 : -1;
}
int32_t SetVideoType(void* handle, int32_t input, int32_t output) {
  auto* c = static_cast<Converter*>(handle);
  if (c == nullptr || input != kTypeYuv420 || output != kTypeRgb565) return -1;
  c->input = input;
  c->output = output;
  return 0;
}
bool SideOk(int32_t v) { return v > 0 && v <= kMaxSide; }
int32_t SetVideoSize(void* handle, int32_t inW, int32_t inH, int32_t, int32_t, int32_t outW, int32_t outH,
                     int32_t rotation) {
  auto* c = static_cast<Converter*>(handle);
  if (c == nullptr || rotation != kRotate0 || !SideOk(inW) || !SideOk(inH) || !SideOk(outW) || !SideOk(outH)) return -1;
  // Keeps the present context when all settings match, otherwise frees it and makes a new one. The
  // result must replace c->scaler even when null, because the old pointer is then gone; Process
  // refuses a null scaler.
  c->scaler = sws_getCachedContext(c->scaler, inW, inH, AV_PIX_FMT_YUV420P, outW, outH, AV_PIX_FMT_RGB565LE, SWS_POINT,
                                   nullptr, nullptr, nullptr);
  if (c->scaler == nullptr) return -2;
  c->inW = inW;
  c->inH = inH;
  c->outW = outW;
  c->outH = outH;
  return 0;
}
int32_t Process(void* handle, const InputPlanes* in, OutputPicture* out, int32_t) {
  auto* c = static_cast<Converter*>(handle);
  // RGB565 takes two bytes per pixel, so a 240-pixel row needs a stride of at least 480.
  if (c == nullptr || c->scaler == nullptr || in == nullptr || out == nullptr || in->y == nullptr || in->u == nullptr ||
      in->v == nullptr || out->buffer == nullptr || out->stride < 2 * c->outW) {
    return -1;
  }
  const uint8_t* src[4] = {in->y, in->u, in->v, nullptr};
  const int srcStride[4] = {in->yStride, in->uStride, in->vStride, 0};
  uint8_t* dst[4] = {out->buffer, nullptr, nullptr, nullptr};
  const int dstStride[4] = {out->stride, 0, 0, 0};
  // The whole picture goes in as one slice from row 0, so anything but outH finished rows is a
  // failure.
  return sws_scale(c->scaler, src, srcStride, 0, c->inH, dst, dstStride) == c->outH ? 0 : -2;
}
// Process converts before it returns, so there is nothing left to wait for.
int32_t WaitDone(void* handle) { return handle != nullptr ? 0 : -1; }
int32_t Parameter(void*, int32_t, void*) { return -1; }

ce::BOOL Entry(ce::HINSTANCE, ce::DWORD, ce::LPVOID) { return ce::TRUE; }

}  // namespace

ce::sim::ModuleSpec KsCcrrModule(const char* fileName) {
  ce::sim::ModuleSpec spec;
  spec.fileName = fileName;
  spec.entry = &Entry;
  spec.exports = {
      {"ksCCRRInit", reinterpret_cast<ce::FARPROC>(&Init)},
      {"ksCCRRSetVideoType", reinterpret_cast<ce::FARPROC>(&SetVideoType)},
      {"ksCCRRSetVideoSize", reinterpret_cast<ce::FARPROC>(&SetVideoSize)},
      {"ksCCRRProcess", reinterpret_cast<ce::FARPROC>(&Process)},
      {"ksCCRRWaitDone", reinterpret_cast<ce::FARPROC>(&WaitDone)},
      {"ksCCRRSetParameter", reinterpret_cast<ce::FARPROC>(&Parameter)},
      {"ksCCRRGetParameter", reinterpret_cast<ce::FARPROC>(&Parameter)},
      {"ksCCRRUninit", reinterpret_cast<ce::FARPROC>(&Uninit)},
  };
  return spec;
}

}  // namespace ksccrr
