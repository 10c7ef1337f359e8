/*
 * Holds the state behind one plug-in handle: the decoded photo, its angle and zoom step, the view
 * and demo windows, and the slide show. Calls change that state, then Redraw renders the photo
 * from scratch and hands it to the view window. The show runs on the view's tick timer, which
 * calls NextSlide, and progress goes to the owner window as posted messages. Windows are kept as
 * handles and looked up on use, because a parent's destruction can take them away.
 */
#include "pv_engine.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "plugins/ks_pv.h"
#include "photo_decoder.h"
#include "picture_window.h"
#include "transitions.h"

namespace kspv {
namespace {

constexpr size_t kAnnouncedKept = 16;

bool DecodeFile(const char16_t* path, PhotoImage& out) {
  std::vector<uint8_t> bytes;
  if (!ReadDeviceFile(path, bytes)) return false;
  return DecodePhoto(bytes, out, nullptr);
}

}  // namespace

// The view's tick and `done` callbacks hold `this`, so the window has to go before the engine
// does.
PvEngine::~PvEngine() {
  EffectStop();
  if (PictureWindow* view = View()) view->Destroy();
}

PictureWindow* PvEngine::View() const { return PictureWindow::From(m_view); }
PictureWindow* PvEngine::Demo() const { return PictureWindow::From(m_demo); }

void PvEngine::Post(ce::UINT msg, ce::WPARAM wParam) {
  if (m_owner) ce::PostMessage(m_owner, msg, wParam, 0);
}

// Photo, angle and zoom step outlive the old view, so a photo opened earlier appears in the new
// one through Redraw.
ce::HWND PvEngine::CreateView(ce::HWND owner, int32_t x, int32_t y, int32_t width, int32_t height, ce::COLORREF key) {
  StopSlideShow();
  if (PictureWindow* old = View()) old->Destroy();
  PictureWindow* view = PictureWindow::Create(owner, x, y, width, height);
  m_view = view != nullptr ? view->Handle() : ce::HWND{};
  if (view == nullptr) return ce::HWND{};
  m_owner = owner;
  m_key = key;
  Redraw();
  return m_view;
}

// Turns first and fits afterwards, so a photo on its side uses the view's full room. With no photo
// the result is a black picture.
PhotoImage PvEngine::ViewPicture() const {
  const PictureWindow* view = View();
  if (view == nullptr) return {};
  return RenderView(kspv::Rotate(m_photo, m_angle), view->Size(), m_zoomStep);
}

void PvEngine::Redraw() {
  if (PictureWindow* view = View()) view->Show(ViewPicture());
}

int32_t PvEngine::OpenFile(const char16_t* path) {
  if (path == nullptr || *path == 0) return kPvBadArgument;
  // The slide show's own photo coming back from the screen is already shown.
  if (path == m_shownPath && !m_photo.Empty()) return kPvOk;
  // Reached only for a different photo. The early return above leaves a running show going when
  // its owner answers WM_PV_SLIDE_CHANGED by opening the path it was sent. After a failed open
  // m_photo is empty, so the same path is tried again.
  StopSlideShow();
  Post(WM_PV_DECODE_START);
  std::vector<uint8_t> bytes;
  const bool read = ReadDeviceFile(path, bytes);
  PhotoImage photo;
  const bool decoded = read && DecodePhoto(bytes, photo, nullptr);
  m_shownPath = decoded ? path : u"";
  m_photo = decoded ? std::move(photo) : PhotoImage{};
  // Zoom starts afresh for a new photo, while the angle set by Rotate stays.
  m_zoomStep = 0;
  Redraw();
  Post(WM_PV_DECODE_DONE);
  if (!read) return kPvNoFile;
  return decoded ? kPvOk : kPvBadPicture;
}

int32_t PvEngine::SlideShow(const char16_t* const* paths, int32_t count, int32_t first) {
  // Comes before the argument check, so even a refused call ends the running show.
  StopSlideShow();
  PictureWindow* view = View();
  if (paths == nullptr || count <= 0 || view == nullptr) return kPvBadArgument;
  m_slides.clear();
  // The paths are copied; the caller's array need not outlive the call.
  for (int32_t i = 0; i < count; ++i) m_slides.emplace_back(paths[i] != nullptr ? paths[i] : u"");
  // `first` is pulled into range: 9 with five paths becomes 4. NextSlide steps on before it
  // decodes, so the following index is shown next.
  m_slide = static_cast<size_t>(std::clamp(first, 0, count - 1));
  m_sliding = true;
  // The first photo is the one shown now; the next comes after the slide time.
  view->StartTicks(m_slideMs, [this] { NextSlide(); });
  return kPvOk;
}

// Stops the ticks only; a transition already under way plays to its end.
void PvEngine::StopSlideShow() {
  if (!m_sliding) return;
  m_sliding = false;
  if (PictureWindow* view = View()) view->StopTicks();
}

void PvEngine::NextSlide() {
  PictureWindow* view = View();
  if (!m_sliding || m_slides.empty() || view == nullptr) return;
  // A photo that does not decode is passed over; after a whole round of them the show ends.
  for (size_t tried = 0; tried < m_slides.size(); ++tried) {
    // Wraps round: with three slides, 2 is followed by 0.
    m_slide = (m_slide + 1) % m_slides.size();
    Post(WM_PV_DECODE_START);
    PhotoImage photo;
    if (!DecodeFile(m_slides[m_slide].c_str(), photo)) {
      Post(WM_PV_DECODE_DONE);
      continue;
    }
    m_photo = std::move(photo);
    m_shownPath = m_slides[m_slide];
    m_zoomStep = 0;
    // The owner reads the path later, when it handles the posted message, so the pointer must
    // outlast m_shownPath, which the next slide overwrites. Adding at the back and dropping from
    // the front leaves the other strings in place; the seventeenth slide frees the first.
    m_announced.push_back(m_shownPath);
    if (m_announced.size() > kAnnouncedKept) m_announced.pop_front();
    const char16_t* announced = m_announced.back().c_str();
    // If the slide time is shorter than the transition, this call ends the earlier one first, and
    // that slide's messages are still posted before the new ones.
    view->ShowWithTransition(ViewPicture(), m_effect, [this, announced] {
      Post(WM_PV_DECODE_DONE);
      Post(WM_PV_SLIDE_CHANGED, reinterpret_cast<ce::WPARAM>(announced));
    });
    return;
  }
  StopSlideShow();
}

int32_t PvEngine::Zoom(bool in) {
  StopSlideShow();
  if (m_photo.Empty()) return kPvBadArgument;
  if (in ? !CanZoomIn() : !CanZoomOut()) return kPvBadArgument;
  m_zoomStep += in ? 1 : -1;
  Redraw();
  return kPvOk;
}

// The angle is absolute, not added: two calls with 90 leave the photo at 90. A refused angle does
// not stop the show.
int32_t PvEngine::Rotate(int32_t degrees) {
  if (degrees != 0 && degrees != 90 && degrees != 180 && degrees != 270) return kPvBadArgument;
  StopSlideShow();
  m_angle = degrees;
  m_zoomStep = 0;
  Redraw();
  return kPvOk;
}

int32_t PvEngine::SetEffect(int32_t effect) {
  if (effect < 0 || effect >= kEffectCount) return kPvBadArgument;
  m_effect = effect;
  return kPvOk;
}

int32_t PvEngine::SetSlideTime(int32_t ms) {
  if (ms <= 0) return kPvBadArgument;
  m_slideMs = static_cast<uint32_t>(ms);
  // Restarting the timer makes the new time count in full from now.
  if (PictureWindow* view = View(); m_sliding && view != nullptr) view->StartTicks(m_slideMs, [this] { NextSlide(); });
  return kPvOk;
}

int32_t PvEngine::PhotoSize(int32_t* width, int32_t* height) const {
  if (width == nullptr || height == nullptr) return kPvBadArgument;
  // m_photo is kept unturned, so the sides are swapped here: a 6000x4000 photo at 90 degrees
  // reports 4000x6000.
  const bool quarter = m_angle == 90 || m_angle == 270;
  *width = quarter ? m_photo.height : m_photo.width;
  *height = quarter ? m_photo.width : m_photo.height;
  return m_photo.Empty() ? kPvBadArgument : kPvOk;
}

int32_t PvEngine::PositionInfo(int32_t* left, int32_t* top) const {
  const PictureWindow* view = View();
  if (left == nullptr || top == nullptr || view == nullptr || m_photo.Empty()) return kPvBadArgument;
  int32_t w = 0, h = 0;
  PhotoSize(&w, &h);
  // The same placement that RenderView uses, so the corner matches what is on screen.
  const ViewPlacement p = PlaceInView({w, h}, view->Size(), m_zoomStep);
  *left = p.left;
  *top = p.top;
  return kPvOk;
}

bool PvEngine::CanZoomIn() const { return View() != nullptr && !m_photo.Empty() && m_zoomStep < kZoomStepCount - 1; }
bool PvEngine::CanZoomOut() const { return View() != nullptr && !m_photo.Empty() && m_zoomStep > 0; }

// One demo runs at a time, in a child window filling the client area of `preview`. A path that
// does not decode shows as black; the demo plays on.
int32_t PvEngine::EffectDemo(ce::HWND preview, const char16_t* pathA, const char16_t* pathB, int32_t effect) {
  EffectStop();
  if (!preview || effect < 0 || effect >= kEffectCount) return kPvBadArgument;
  ce::RECT client{};
  ce::GetClientRect(preview, &client);
  PictureWindow* demo = PictureWindow::Create(preview, 0, 0, client.right - client.left, client.bottom - client.top);
  if (demo == nullptr) return kPvBadArgument;
  m_demo = demo->Handle();
  PhotoImage a, b;
  DecodeFile(pathA, a);
  DecodeFile(pathB, b);
  const SizeI size = demo->Size();
  demo->Show(RenderView(a, size, 0));
  // OnTimer copies the tick before calling it, so the picture is shared rather than copied along.
  // The raw `demo` pointer holds because the tick belongs to that window and goes with it.
  auto pictureB = std::make_shared<PhotoImage>(RenderView(b, size, 0));
  // A moment on picture A, then the transition to B.
  demo->StartTicks(kTransitionStepMs * kTransitionSteps, [demo, pictureB, effect] {
    demo->StopTicks();
    demo->ShowWithTransition(*pictureB, effect, nullptr);
  });
  return kPvOk;
}

int32_t PvEngine::EffectStop() {
  PictureWindow* demo = Demo();
  // Cleared even when the preview's destruction has already taken the demo window, in which case
  // the call reports kPvBadArgument.
  m_demo = ce::HWND{};
  if (demo == nullptr) return kPvBadArgument;
  demo->Destroy();
  return kPvOk;
}

ce::HBITMAP PvEngine::Thumbnail(const char16_t* path, int32_t width, int32_t height) {
  // The limit keeps the bitmap to 4096 * 4096 * 4 bytes, 64 MiB.
  if (width <= 0 || height <= 0 || width > 4096 || height > 4096) return ce::HBITMAP{};
  PhotoImage photo;
  if (!DecodeFile(path, photo)) return ce::HBITMAP{};
  // Step 0 is the fitted size, so a photo smaller than the thumbnail keeps its size and sits
  // centred on black.
  const PhotoImage picture = RenderView(photo, {width, height}, 0);
  ce::BITMAPINFO info{};
  info.bmiHeader = {sizeof(ce::BITMAPINFOHEADER), width, -height, 1, 32, ce::BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  const ce::HBITMAP bitmap = ce::CreateDIBSection(ce::HDC{}, &info, ce::DIB_RGB_COLORS, &bits, ce::HANDLE{}, 0);
  if (!bitmap || bits == nullptr) return ce::HBITMAP{};
  std::memcpy(bits, picture.pixels.data(), picture.pixels.size() * 4);
  return bitmap;
}

// Decodes the whole picture to learn its size, so it costs as much as opening it. The size is 0x0
// after a failure, unless an output pointer was null.
int32_t PvEngine::FileInfo(const char16_t* path, int32_t* width, int32_t* height) {
  if (width == nullptr || height == nullptr) return kPvBadArgument;
  *width = 0;
  *height = 0;
  std::vector<uint8_t> bytes;
  if (!ReadDeviceFile(path, bytes)) return kPvNoFile;
  PhotoImage photo;
  if (!DecodePhoto(bytes, photo, nullptr)) return kPvBadPicture;
  *width = photo.width;
  *height = photo.height;
  return kPvOk;
}

}  // namespace kspv
