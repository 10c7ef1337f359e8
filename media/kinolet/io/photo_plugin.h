// CPhotoPlugin: the binding of the photo plug-in "ksPV.dll", loaded from the program's folder,
// its "Filters" folder or by bare name. Every call passes the engine handle first; without the
// library, the init entry or the called entry each call returns its failure value.
#pragma once

#include <cstdint>

#include "ce/gdi.h"
#include "ce/types.h"
#include "plugins/ks_pv.h"

namespace kinolet {

class CPhotoPlugin {
 public:
  CPhotoPlugin();
  ~CPhotoPlugin();
  CPhotoPlugin(const CPhotoPlugin&) = delete;
  CPhotoPlugin& operator=(const CPhotoPlugin&) = delete;

  // A library loaded and its engine made.
  bool IsReady() const { return m_engine != nullptr; }

  // The view handle, 0 on failure.
  intptr_t CreateView(ce::HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, ce::COLORREF key);
  // 0: the photo is shown; -1 without the plug-in, else the plug-in's failure.
  int32_t OpenFile(const char16_t* path);
  int32_t SliderShow(const char16_t* const* paths, int32_t count, int32_t first);
  int32_t Zoom(bool zoomIn);
  int32_t Rotate(int32_t degrees);
  int32_t SetEffect(int32_t effect);
  int32_t EffectDemo(ce::HWND preview, const char16_t* pathA, const char16_t* pathB, int32_t effect);
  int32_t EffectStop();
  int32_t SetSliderTime(int32_t milliseconds);
  int32_t GetPhotoSize(int32_t* width, int32_t* height);
  bool CanZoomIn();
  bool CanZoomOut();
  // A bitmap the caller owns, null on failure.
  ce::HBITMAP GetThumbNail(const char16_t* path, int32_t width, int32_t height);
  int32_t GetFileInfo(const char16_t* path, int32_t* width, int32_t* height);

 private:
  void Load();

  ce::HMODULE m_module{};
  kspv::PvHandle m_engine = nullptr;
  kspv::KsPVInit m_init = nullptr;
  kspv::KsPVCreateView m_createView = nullptr;
  kspv::KsPVOpenFile m_openFile = nullptr;
  kspv::KsPVSliderShow m_sliderShow = nullptr;
  kspv::KsPVZoom m_zoom = nullptr;
  kspv::KsPVZoom10 m_zoom10 = nullptr;
  kspv::KsPVRotate m_rotate = nullptr;
  kspv::KsPVGetEffectNum m_getEffectNum = nullptr;
  kspv::KsPVSetEffect m_setEffect = nullptr;
  kspv::KsPVEffectDemo m_effectDemo = nullptr;
  kspv::KsPVEffectStop m_effectStop = nullptr;
  kspv::KsPVSetSliderTime m_setSliderTime = nullptr;
  kspv::KsPVGetPhotoSize m_getPhotoSize = nullptr;
  kspv::KsPVGetPosInfo m_getPosInfo = nullptr;
  kspv::KsCanZoomIn m_canZoomIn = nullptr;
  kspv::KsCanZoomOut m_canZoomOut = nullptr;
  kspv::KsPVGetThumbNail m_getThumbNail = nullptr;
  kspv::KsPVGetFileInfo m_getFileInfo = nullptr;
  kspv::KsPVUnInit m_unInit = nullptr;
};

}  // namespace kinolet
