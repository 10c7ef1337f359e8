// The wrappers of the media maker's filter plug-ins: the file reader "ksFltFR.dll", the
// equalizer "ksFltEQ.dll" and the video renderer "ksFltVR.dll". Each loads its filter and its
// private interface; the private calls are the player's only way to the plug-in's own features.
#pragma once

#include <cstdint>

#include "media/kinolet/engine/filter_wrapper.h"
#include "plugins/ks_filter_interfaces.h"

namespace kinolet {

class CFileReaderFilter : public CFilterWrapper {
 public:
  CFileReaderFilter();
  ~CFileReaderFilter() override;
  bool Load() override;

  // (1, 1) normal; (2, n) forward n times; (3, -n) backward n times.
  bool SetPlaySpeed(int32_t direction, int32_t speed);
  bool GetCurrentPosition(int64_t& position);
  bool SetPosition(int64_t position);
  bool EnableTrickPlay(bool on);
  bool OnPause();

 private:
  CInterfacePtr<ks::IKsFileReader> private_;
};

class CEqualizerFilter : public CFilterWrapper {
 public:
  CEqualizerFilter();
  ~CEqualizerFilter() override;
  bool Load() override;

  bool SetValues(int32_t a, int32_t b);
  // Ten band levels (0..100) of what played last.
  bool GetBandLevels(int32_t* levels);

 private:
  CInterfacePtr<ks::IKsEqualizer> private_;
};

class CVideoRenderFilter : public CFilterWrapper {
 public:
  CVideoRenderFilter();
  ~CVideoRenderFilter() override;
  // Also passes the stored brightness (parameter 2001) to the renderer.
  bool Load() override;

  bool StopRender(int32_t how);
  bool StartRender();
  bool SetBrightness(int32_t brightness);
  bool ShowOsdText(uint32_t& handle, const char16_t* text);
  bool HideOsdText(uint32_t handle);
  bool SetZoomMode(int32_t mode);

 private:
  CInterfacePtr<ks::IKsVideoRenderer> private_;
};

}  // namespace kinolet
