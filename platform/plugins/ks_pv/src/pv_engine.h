// One engine of the photo plug-in: the view window it owns, the photo shown with its rotation
// and zoom step, the slide show and the effect demonstration.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "ce/gdi.h"
#include "photo_image.h"
#include "photo_layout.h"

namespace kspv {

class PictureWindow;

class PvEngine {
 public:
  PvEngine() = default;
  ~PvEngine();
  PvEngine(const PvEngine&) = delete;
  PvEngine& operator=(const PvEngine&) = delete;

  ce::HWND CreateView(ce::HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, ce::COLORREF key);
  int32_t OpenFile(const char16_t* path);
  int32_t SlideShow(const char16_t* const* paths, int32_t count, int32_t first);
  int32_t Zoom(bool in);
  int32_t Rotate(int32_t degrees);
  int32_t SetEffect(int32_t effect);
  int32_t SetSlideTime(int32_t ms);
  int32_t PhotoSize(int32_t* width, int32_t* height) const;
  int32_t PositionInfo(int32_t* left, int32_t* top) const;
  bool CanZoomIn() const;
  bool CanZoomOut() const;
  int32_t EffectDemo(ce::HWND preview, const char16_t* pathA, const char16_t* pathB, int32_t effect);
  int32_t EffectStop();
  static ce::HBITMAP Thumbnail(const char16_t* path, int32_t width, int32_t height);
  static int32_t FileInfo(const char16_t* path, int32_t* width, int32_t* height);

  int32_t Effect() const { return m_effect; }
  bool SlideShowRunning() const { return m_sliding; }

 private:
  void Post(ce::UINT msg, ce::WPARAM wParam = 0);
  void Redraw();
  void StopSlideShow();
  void NextSlide();
  PhotoImage ViewPicture() const;  // the shown photo rotated and zoomed into the view

  PictureWindow* View() const;
  PictureWindow* Demo() const;

  ce::HWND m_owner{};
  ce::HWND m_view{};  // picture windows go with their parents: looked up by handle
  ce::HWND m_demo{};
  ce::COLORREF m_key = 0;
  int32_t m_effect = 1;
  uint32_t m_slideMs = 4000;
  std::u16string m_shownPath;
  PhotoImage m_photo;      // as decoded
  int32_t m_angle = 0;     // kept from photo to photo
  int32_t m_zoomStep = 0;  // back to the fitted size for each photo
  std::vector<std::u16string> m_slides;
  size_t m_slide = 0;
  bool m_sliding = false;
  std::deque<std::u16string> m_announced;  // paths handed out with WM_PV_SLIDE_CHANGED
};

}  // namespace kspv
