// The "ksPV.dll" stand-in: the nineteen entries over one engine per handle.
#include "plugins/ks_pv.h"

#include "pv_engine.h"

namespace kspv {
namespace {

// A handle is nothing but the engine's address from `Init`. The cast checks nothing, so a handle
// that has been through `UnInit` must not come back; the entries test only for null.
PvEngine* EngineOf(PvHandle h) { return static_cast<PvEngine*>(h); }

// The caller owns the engine until it passes the handle to `UnInit`.
PvHandle Init() { return new PvEngine(); }

intptr_t CreateView(PvHandle h, ce::HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, ce::COLORREF key) {
  if (h == nullptr) return 0;
  return static_cast<intptr_t>(EngineOf(h)->CreateView(owner, x, y, width, height, key).value);
}

int32_t OpenFile(PvHandle h, const char16_t* path) { return h ? EngineOf(h)->OpenFile(path) : kPvBadArgument; }

int32_t SliderShow(PvHandle h, const char16_t* const* paths, int32_t count, int32_t first) {
  return h ? EngineOf(h)->SlideShow(paths, count, first) : kPvBadArgument;
}

// Any nonzero `in` zooms one step in, 0 one step out.
int32_t Zoom(PvHandle h, int32_t in) { return h ? EngineOf(h)->Zoom(in != 0) : kPvBadArgument; }
int32_t Zoom10(PvHandle, int32_t) { return kPvBadArgument; }  // free zoom factors are not offered
int32_t RotateTo(PvHandle h, int32_t degrees) { return h ? EngineOf(h)->Rotate(degrees) : kPvBadArgument; }
// The count is a constant, but a null handle still gets the error. Effects 0 to 12 are valid for
// `SetEffect` and `EffectDemo`.
int32_t GetEffectNum(PvHandle h) { return h ? kEffectCount : kPvBadArgument; }
int32_t SetEffect(PvHandle h, int32_t effect) { return h ? EngineOf(h)->SetEffect(effect) : kPvBadArgument; }

int32_t EffectDemo(PvHandle h, ce::HWND preview, const char16_t* a, const char16_t* b, int32_t effect) {
  return h ? EngineOf(h)->EffectDemo(preview, a, b, effect) : kPvBadArgument;
}

int32_t EffectStop(PvHandle h) { return h ? EngineOf(h)->EffectStop() : kPvBadArgument; }
int32_t SetSliderTime(PvHandle h, int32_t ms) { return h ? EngineOf(h)->SetSlideTime(ms) : kPvBadArgument; }

int32_t GetPhotoSize(PvHandle h, int32_t* width, int32_t* height) {
  return h ? EngineOf(h)->PhotoSize(width, height) : kPvBadArgument;
}

int32_t GetPosInfo(PvHandle h, int32_t* left, int32_t* top) {
  return h ? EngineOf(h)->PositionInfo(left, top) : kPvBadArgument;
}

// A null handle gives 0 here and not `kPvBadArgument`: callers read the result as yes or no, and
// -1 would count as yes.
int32_t CanZoomIn(PvHandle h) { return h && EngineOf(h)->CanZoomIn() ? 1 : 0; }
int32_t CanZoomOut(PvHandle h) { return h && EngineOf(h)->CanZoomOut() ? 1 : 0; }

// The handle is only tested for null. The work is static, so the open photo, its zoom and its
// angle play no part.
ce::HBITMAP GetThumbNail(PvHandle h, const char16_t* path, int32_t width, int32_t height) {
  return h ? PvEngine::Thumbnail(path, width, height) : ce::HBITMAP{};
}

int32_t GetFileInfo(PvHandle h, const char16_t* path, int32_t* width, int32_t* height) {
  return h ? PvEngine::FileInfo(path, width, height) : kPvBadArgument;
}

// Deleting the engine also destroys its view and demo windows and frees the paths sent with
// `WM_PV_SLIDE_CHANGED`, so neither may be used afterwards.
int32_t UnInit(PvHandle h) {
  if (h == nullptr) return kPvBadArgument;
  delete EngineOf(h);
  return kPvOk;
}

ce::BOOL Entry(ce::HINSTANCE, ce::DWORD, ce::LPVOID) { return ce::TRUE; }

// The cast drops the function's type, so the compiler no longer checks it against the pointer
// types in ks_pv.h. A changed entry signature has to be changed there too, or callers will pass
// the wrong arguments.
template <typename F>
ce::sim::ModuleExport Export(const char* name, F* fn) {
  return {name, reinterpret_cast<ce::FARPROC>(fn)};
}

}  // namespace

ce::sim::ModuleSpec KsPvModule() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "ksPV.dll";
  spec.entry = &Entry;
  spec.exports = {
      Export("ksPVInit", &Init),
      Export("ksPVCreateView", &CreateView),
      Export("ksPVOpenFile", &OpenFile),
      Export("ksPVSliderShow", &SliderShow),
      Export("ksPVZoom", &Zoom),
      Export("ksPVZoom10", &Zoom10),
      Export("ksPVRotate", &RotateTo),
      Export("ksPVGetEffectNum", &GetEffectNum),
      Export("ksPVSetEffect", &SetEffect),
      Export("ksPVEffectDemo", &EffectDemo),
      Export("ksPVEffectStop", &EffectStop),
      Export("ksPVSetSliderTime", &SetSliderTime),
      Export("ksPVGetPhotoSize", &GetPhotoSize),
      Export("ksPVGetPosInfo", &GetPosInfo),
      Export("ksCanZoomIn", &CanZoomIn),
      Export("ksCanZoomOut", &CanZoomOut),
      Export("ksPVGetThumbNail", &GetThumbNail),
      Export("ksPVGetFileInfo", &GetFileInfo),
      Export("ksPVUnInit", &UnInit),
  };
  return spec;
}

}  // namespace kspv
