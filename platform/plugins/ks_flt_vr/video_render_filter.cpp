// The video renderer filter: timing, window placement, scaling, brightness and texts.
#include "platform/plugins/ks_flt_vr/video_render_filter.h"

#include <algorithm>
#include <cstring>

#include "ce/gdi.h"
#include "ce/kernel.h"
#include "ce/windows.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace ks {
namespace {

// Draws I420 pictures into the owner window when they are due. OnReceive holds the sender's thread
// until the picture is drawn, found late, or let go by a flush or stop, and wake_ breaks its waits
// when the state changes. A drawn picture is first copied to picture_, from which DrawLocked
// works, so changes of placement, zoom, brightness or texts redraw without a new sample.
// KeepPicture and DrawLocked need mu_ held by their caller.
constexpr int kOsdMargin = 6;

// A corner with a size, unlike ce::RECT, which holds two corners.
struct Rect {
  int x, y, w, h;
};

// Where the picture goes and which part of it shows, for the zoom mode.
void Fit(int srcW, int srcH, const Rect& box, LONG zoom, Rect& dst, Rect& src) {
  // The whole picture over the whole box stays the answer when the aspects match or a size is not
  // positive.
  src = {0, 0, srcW, srcH};
  dst = box;
  if (srcW <= 0 || srcH <= 0 || box.w <= 0 || box.h <= 0) return;
  // Multiplied crosswise in 64 bits to compare the aspects without rounding: a 320x240 box and a
  // 640x360 picture give 115200 against 153600, so the box is the narrower one.
  const int64_t lhs = static_cast<int64_t>(box.w) * srcH;  // box aspect against picture aspect
  const int64_t rhs = static_cast<int64_t>(box.h) * srcW;
  if (zoom == kZoomFill) {
    // The window filled: the picture cut at the sides that stick out (even, for the chroma).
    if (lhs > rhs) {
      // Box wider than the picture: rows are cut. A 640x480 picture in a 400x200 box shows 320
      // rows from row 80.
      const int h = static_cast<int>(static_cast<int64_t>(srcW) * box.h / box.w) & ~1;
      src = {0, ((srcH - h) / 2) & ~1, srcW, std::max(2, h)};
    } else if (lhs < rhs) {
      // Box narrower: columns are cut. A 640x360 picture in a 320x240 box shows 480 columns from
      // column 80.
      const int w = static_cast<int>(static_cast<int64_t>(srcH) * box.w / box.h) & ~1;
      src = {((srcW - w) / 2) & ~1, 0, std::max(2, w), srcH};
    }
    return;
  }
  if (lhs > rhs) {
    // Full height with bars at the sides: 640x480 in a 400x200 box is drawn 266 wide, 67 from the
    // left.
    const int w = static_cast<int>(rhs / srcH);
    dst = {box.x + (box.w - w) / 2, box.y, w, box.h};
  } else if (lhs < rhs) {
    // Full width with bars above and below: 640x360 in a 320x240 box is drawn 180 high, 30 from
    // the top.
    const int h = static_cast<int>(lhs / srcW);
    dst = {box.x, box.y + (box.h - h) / 2, box.w, h};
  }
}

}  // namespace

// Shifts luma by a percentage of the full range: at brightness 50 the shift is 127, so 100 becomes
// 227 and 200 stops at 255.
uint8_t BrightLevel(uint8_t y, LONG brightness) {
  const int b = std::clamp<int>(static_cast<int>(brightness), -100, 100);
  return static_cast<uint8_t>(std::clamp(y + b * 255 / 100, 0, 255));
}

VideoRenderFilter::VideoRenderFilter() : BaseFilter(CLSID_KsVideoRenderer) {
  wake_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, nullptr);
  AddPin(ce::PINDIR_INPUT, u"Input", {});
}

VideoRenderFilter::~VideoRenderFilter() {
  if (sws_ != nullptr) sws_freeContext(sws_);
  ce::CloseHandle(wake_);
}

HRESULT VideoRenderFilter::QueryInterface(ce::REFIID iid, ce::LPVOID* object) {
  if (object == nullptr) return ce::E_POINTER;
  if (iid == ce::IID_IVideoWindow) {
    *object = static_cast<ce::IVideoWindow*>(this);
  } else if (iid == IID_IKsVideoRenderer) {
    *object = static_cast<IKsVideoRenderer*>(this);
  } else {
    return BaseFilter::QueryInterface(iid, object);
  }
  AddRef();
  return ce::S_OK;
}

int VideoRenderFilter::Drawn() const {
  std::lock_guard lock(mu_);
  return drawn_;
}

int VideoRenderFilter::Dropped() const {
  std::lock_guard lock(mu_);
  return dropped_;
}

// ---- Window ------------------------------------------------------------------------------

HRESULT VideoRenderFilter::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  if (width < 0 || height < 0) return ce::E_INVALIDARG;
  std::lock_guard lock(mu_);
  // Kept as edges, from which GetWindowPosition works the size out again. A zero size is accepted
  // and makes DrawLocked use the whole client area.
  placement_ = {left, top, left + width, top + height};
  DrawLocked();
  return ce::S_OK;
}

HRESULT VideoRenderFilter::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return ce::E_POINTER;
  std::lock_guard lock(mu_);
  *left = placement_.left;
  *top = placement_.top;
  *width = placement_.right - placement_.left;
  *height = placement_.bottom - placement_.top;
  return ce::S_OK;
}

HRESULT VideoRenderFilter::put_Owner(ce::HWND owner) {
  std::lock_guard lock(mu_);
  owner_ = owner;
  return ce::S_OK;
}

HRESULT VideoRenderFilter::put_FullScreenMode(LONG mode) {
  std::lock_guard lock(mu_);
  // -1 and 0 are the true and false of OLE Automation, which callers get back from
  // get_FullScreenMode.
  fullScreen_ = mode != 0 ? -1 : 0;
  DrawLocked();
  return ce::S_OK;
}

HRESULT VideoRenderFilter::get_FullScreenMode(LONG* mode) {
  if (mode == nullptr) return ce::E_POINTER;
  std::lock_guard lock(mu_);
  *mode = fullScreen_;
  return ce::S_OK;
}

HRESULT VideoRenderFilter::put_Visible(LONG visible) {
  std::lock_guard lock(mu_);
  visible_ = visible != 0 ? -1 : 0;
  // Hiding only stops later drawing; what the window already shows is not erased here.
  if (visible_ != 0) DrawLocked();
  return ce::S_OK;
}

HRESULT VideoRenderFilter::put_AutoShow(LONG autoShow) {
  std::lock_guard lock(mu_);
  autoShow_ = autoShow != 0 ? -1 : 0;
  return ce::S_OK;
}

// Succeeds without effect, like the two calls below: pictures go straight into the owner's window,
// so there is no own window to style.
HRESULT VideoRenderFilter::put_WindowStyle(LONG) { return ce::S_OK; }
HRESULT VideoRenderFilter::SetWindowForeground(LONG) { return ce::S_OK; }
HRESULT VideoRenderFilter::put_MessageDrain(ce::HWND) { return ce::S_OK; }

// ---- Private calls -----------------------------------------------------------------------

HRESULT VideoRenderFilter::StopRender(LONG) { return ce::S_OK; }
HRESULT VideoRenderFilter::StartRender() { return ce::S_OK; }

HRESULT VideoRenderFilter::SetParameter(LONG value, DWORD id) {
  if (id != kRendererBrightness) return ce::E_INVALIDARG;
  std::lock_guard lock(mu_);
  brightness_ = std::clamp<LONG>(value, -100, 100);
  DrawLocked();
  return ce::S_OK;
}

HRESULT VideoRenderFilter::SetDisplayParameter(LONG value, DWORD id) {
  if (id != kRendererZoom || (value != kZoomWhole && value != kZoomFill)) return ce::E_INVALIDARG;
  std::lock_guard lock(mu_);
  zoom_ = value;
  DrawLocked();
  return ce::S_OK;
}

HRESULT VideoRenderFilter::ShowOsdText(DWORD* handle, ce::LPCWSTR text, LONG size, LONG, LONG, LONG,
                                       ce::COLORREF colour) {
  if (handle == nullptr || text == nullptr) return ce::E_POINTER;
  Osd osd;
  // Text past 256 characters is cut off. The size is limited as well, since DrawLocked uses it for
  // both the font height and the line step.
  for (const ce::WCHAR* p = text; *p != 0 && osd.text.size() < 256; ++p) osd.text.push_back(static_cast<char16_t>(*p));
  osd.size = std::clamp<LONG>(size, 6, 96);
  osd.colour = colour;
  std::lock_guard lock(mu_);
  *handle = nextOsd_++;
  osd_[*handle] = std::move(osd);
  DrawLocked();
  return ce::S_OK;
}

HRESULT VideoRenderFilter::HideOsdText(DWORD handle) {
  std::lock_guard lock(mu_);
  // An unknown or already hidden handle is an error and causes no redraw.
  if (osd_.erase(handle) == 0) return ce::E_INVALIDARG;
  DrawLocked();
  return ce::S_OK;
}

// ---- Pin and timing ----------------------------------------------------------------------

HRESULT VideoRenderFilter::CheckType(ce::media::BasePin&, const ce::AM_MEDIA_TYPE& type) {
  // The format's size and pointer are checked before the cast below reads the header.
  if (!(type.majortype == ce::MEDIATYPE_Video) || !(type.subtype == ce::MEDIASUBTYPE_I420) ||
      !(type.formattype == ce::FORMAT_VideoInfo) || type.cbFormat < sizeof(ce::VIDEOINFOHEADER) ||
      type.pbFormat == nullptr) {
    return ce::VFW_E_TYPE_NOT_ACCEPTED;
  }
  const auto* v = reinterpret_cast<const ce::VIDEOINFOHEADER*>(type.pbFormat);
  const LONG w = v->bmiHeader.biWidth, h = v->bmiHeader.biHeight;
  // The lower bound also refuses a negative height, which marks top-down rows in a bitmap header.
  return w >= 2 && h >= 2 && w <= 4096 && h <= 4096 ? ce::S_OK : ce::VFW_E_TYPE_NOT_ACCEPTED;
}

void VideoRenderFilter::OnConnected(ce::media::BasePin& pin) {
  const ce::media::MediaType type = pin.ConnectionType();
  if (const auto* v = type.Format<ce::VIDEOINFOHEADER>()) {
    std::lock_guard lock(mu_);
    width_ = v->bmiHeader.biWidth;
    height_ = v->bmiHeader.biHeight;
    picture_.clear();  // a picture of the old size is never drawn at the new one
  }
}

HRESULT VideoRenderFilter::OnStop() {
  {
    std::lock_guard lock(mu_);
    cued_ = false;
  }
  // OnReceive or OnEndOfStream may be waiting on another thread; woken, it reads the state again.
  ce::SetEvent(wake_);
  return ce::S_OK;
}

HRESULT VideoRenderFilter::OnPause(ce::FILTER_STATE from) {
  {
    std::lock_guard lock(mu_);
    // Pausing from running keeps the picture already on screen; from the stopped state the first
    // sample to arrive is to be shown.
    cued_ = from == ce::State_Running_F;
  }
  ce::SetEvent(wake_);
  return ce::S_OK;
}

HRESULT VideoRenderFilter::OnRun(ce::REFERENCE_TIME) {
  ce::SetEvent(wake_);
  return ce::S_OK;
}

// Deals with one sample, holding the caller meanwhile. Flush, size and state are checked again on
// each pass, because a wait may have ended through a change in them. In a pause the first sample
// is shown and still held, then shown again at its own time once the graph runs. S_FALSE tells the
// sender that the sample was not taken.
HRESULT VideoRenderFilter::OnReceive(ce::media::BasePin&, ce::IMediaSample* sample) {
  ce::REFERENCE_TIME start = 0, end = 0;
  ce::BYTE* data = nullptr;
  if (ce::FAILED(sample->GetTime(&start, &end)) || ce::FAILED(sample->GetPointer(&data))) return ce::E_POINTER;
  const auto size = static_cast<size_t>(sample->GetActualDataLength());
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (flushing_) return ce::S_FALSE;
      // I420 size with the chroma rounded up: 320x240 needs 76800 + 2 * 160 * 120 = 115200 bytes.
      // DrawLocked would read past a shorter picture.
      const size_t need =
          static_cast<size_t>(width_) * height_ + 2 * static_cast<size_t>((width_ + 1) / 2) * ((height_ + 1) / 2);
      if (size < need || need == 0) return ce::E_INVALIDARG;
    }
    const ce::FILTER_STATE state = State();
    if (state == ce::State_Stopped_F) return ce::S_FALSE;
    if (state == ce::State_Paused_F) {
      {
        std::lock_guard lock(mu_);
        if (!cued_) {  // the first picture of a pause is shown at once
          KeepPicture(data, size);
          cued_ = true;
          ++drawn_;
          DrawLocked();
        }
      }
      ce::WaitForSingleObject(wake_, ce::INFINITE);
      continue;
    }
    const ce::REFERENCE_TIME base = StartTime();
    // A sample whose end is not after its start counts as one unit long, so it is not late at the
    // very moment it is due.
    if (ce::DeviceReferenceTime() >= base + std::max(end, start + 1)) {  // its time has passed
      std::lock_guard lock(mu_);
      ++dropped_;
      // Late pictures count here too, so OnEndOfStream waits for the real end even if the last one
      // was dropped.
      lastEnd_ = end;
      return ce::S_OK;
    }
    // False means that wake_ came before the time did, so flush and state have to be looked at
    // again.
    if (!ce::media::WaitUntilDeviceTime(wake_, base + start)) continue;
    std::lock_guard lock(mu_);
    KeepPicture(data, size);
    lastEnd_ = end;
    ++drawn_;
    DrawLocked();
    return ce::S_OK;
  }
}

// Reports completion only after the last picture has had its full time: with lastEnd_ at 50 s,
// that is 50 s after StartTime. A pause starts the wait over, reading StartTime again afterwards.
HRESULT VideoRenderFilter::OnEndOfStream(ce::media::BasePin&) {
  for (;;) {
    ce::REFERENCE_TIME end = 0;
    {
      std::lock_guard lock(mu_);
      if (flushing_) return ce::S_FALSE;
      end = lastEnd_;
    }
    const ce::FILTER_STATE state = State();
    if (state == ce::State_Stopped_F) return ce::S_FALSE;
    if (state == ce::State_Paused_F) {
      ce::WaitForSingleObject(wake_, ce::INFINITE);
      continue;
    }
    if (ce::media::WaitUntilDeviceTime(wake_, StartTime() + end)) break;
  }
  NotifyGraph(ce::EC_COMPLETE, ce::S_OK, 0);
  return ce::S_OK;
}

HRESULT VideoRenderFilter::OnBeginFlush(ce::media::BasePin&) {
  {
    std::lock_guard lock(mu_);
    flushing_ = true;
  }
  // Signalled after the flag is set; a woken OnReceive that found it clear would go back to
  // waiting.
  ce::SetEvent(wake_);
  return ce::S_OK;
}

HRESULT VideoRenderFilter::OnEndFlush(ce::media::BasePin&) {
  std::lock_guard lock(mu_);
  flushing_ = false;
  // Outside running, the first picture after the flush is shown at once, so a seek in a pause
  // changes the screen. lastEnd_ belonged to the old place.
  cued_ = State() == ce::State_Running_F;
  lastEnd_ = 0;
  return ce::S_OK;
}

// ---- Drawing -----------------------------------------------------------------------------

// The scaler reads a few bytes past the last row of a plane (its vector loads): the copy keeps
// zeroed room after the picture, so that read never leaves the buffer.
void VideoRenderFilter::KeepPicture(const uint8_t* data, size_t size) {
  picture_.assign(size + kScalerOverRead, 0);
  std::copy(data, data + size, picture_.begin());
}

// Draws everything anew from picture_: finds the box, fits the picture, scales it into a bitmap,
// copies that to the window and puts the texts on top. Without an owner, a picture or visibility
// it does nothing.
void VideoRenderFilter::DrawLocked() {
  if (owner_ == ce::HWND{} || visible_ == 0 || picture_.empty() || width_ <= 0 || height_ <= 0) return;
  ce::RECT client{};
  if (!ce::GetClientRect(owner_, &client)) return;
  Rect box{placement_.left, placement_.top, placement_.right - placement_.left, placement_.bottom - placement_.top};
  if (box.w <= 0 || box.h <= 0 || fullScreen_ != 0)
    box = {0, 0, client.right - client.left, client.bottom - client.top};
  if (box.w <= 0 || box.h <= 0) return;
  Rect dst{}, src{};
  Fit(width_, height_, box, zoom_, dst, src);
  if (dst.w <= 0 || dst.h <= 0 || src.w <= 0 || src.h <= 0) return;

  // The planes of the part shown, luma through the brightness table.
  const int cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
  // The planes follow one another: for 320x240, u begins at byte 76800 and v at 96000.
  const uint8_t* y = picture_.data();
  const uint8_t* u = y + static_cast<size_t>(width_) * height_;
  const uint8_t* v = u + static_cast<size_t>(cw) * ch;
  std::vector<uint8_t> bright;
  if (brightness_ != 0) {
    uint8_t table[256];
    // Worked out once for each level and not for each pixel: 256 results serve the 76800 luma
    // bytes of a 320x240 picture.
    for (int i = 0; i < 256; ++i) table[i] = BrightLevel(static_cast<uint8_t>(i), brightness_);
    const size_t luma = static_cast<size_t>(width_) * height_;
    // The scaler reads this copy in place of the kept luma, so it needs the same spare room at its
    // end.
    bright.resize(luma + kScalerOverRead);
    for (size_t i = 0; i < luma; ++i) bright[i] = table[y[i]];
    y = bright.data();
  }
  // Fit returns even corners, so half of them is the matching chroma sample: row 80 of luma goes
  // with row 40 of chroma.
  const uint8_t* planes[4] = {y + static_cast<size_t>(src.y) * width_ + src.x,
                              u + static_cast<size_t>(src.y / 2) * cw + src.x / 2,
                              v + static_cast<size_t>(src.y / 2) * cw + src.x / 2, nullptr};
  // The strides stay those of the full picture, which makes the scaler step over the columns cut
  // away.
  const int strides[4] = {width_, cw, cw, 0};

  ce::BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(ce::BITMAPINFOHEADER);
  info.bmiHeader.biWidth = dst.w;
  // A negative height makes the bitmap top-down, the row order in which the scaler writes.
  info.bmiHeader.biHeight = -dst.h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const ce::HDC dc = ce::GetDC(owner_);
  if (dc == ce::HDC{}) return;
  const ce::HBITMAP dib = ce::CreateDIBSection(dc, &info, 0, &bits, nullptr, 0);
  if (dib != ce::HBITMAP{} && bits != nullptr) {
    // Gives back the same context while the sizes stay the same, and otherwise frees it and makes
    // another, so the result must replace sws_.
    sws_ = sws_getCachedContext(sws_, src.w, src.h, AV_PIX_FMT_YUV420P, dst.w, dst.h, AV_PIX_FMT_BGRA, SWS_BICUBIC,
                                nullptr, nullptr, nullptr);
    if (sws_ != nullptr) {
      uint8_t* out[4] = {static_cast<uint8_t*>(bits), nullptr, nullptr, nullptr};
      const int outStride[4] = {dst.w * 4, 0, 0, 0};
      sws_scale(sws_, planes, strides, 0, src.h, out, outStride);
      // Bars: the rest of the box black.
      if (dst.y > box.y) ce::PatBlt(dc, box.x, box.y, box.w, dst.y - box.y, ce::BLACKNESS);
      if (dst.y + dst.h < box.y + box.h)
        ce::PatBlt(dc, box.x, dst.y + dst.h, box.w, box.y + box.h - dst.y - dst.h, ce::BLACKNESS);
      if (dst.x > box.x) ce::PatBlt(dc, box.x, box.y, dst.x - box.x, box.h, ce::BLACKNESS);
      if (dst.x + dst.w < box.x + box.w)
        ce::PatBlt(dc, dst.x + dst.w, box.y, box.x + box.w - dst.x - dst.w, box.h, ce::BLACKNESS);
      const ce::HDC mem = ce::CreateCompatibleDC(dc);
      const ce::HGDIOBJ old = ce::SelectObject(mem, dib);
      ce::BitBlt(dc, dst.x, dst.y, dst.w, dst.h, mem, 0, 0, ce::SRCCOPY);
      // The bitmap has to be out of the memory context before it can be deleted below.
      ce::SelectObject(mem, old);
      ce::DeleteDC(mem);
      // Texts over the picture, one line each from the top of the box.
      int line = box.y + kOsdMargin;
      ce::SetBkMode(dc, ce::TRANSPARENT);
      for (const auto& [handle, osd] : osd_) {
        ce::LOGFONT lf{};
        // A negative height asks for the size of the characters, without the cell's extra leading.
        lf.lfHeight = -osd.size;
        const ce::HFONT font = ce::CreateFontIndirect(&lf);
        const ce::HGDIOBJ oldFont = ce::SelectObject(dc, font);
        ce::SetTextColor(dc, osd.colour);
        ce::ExtTextOut(dc, box.x + kOsdMargin, line, 0, nullptr, reinterpret_cast<ce::LPCWSTR>(osd.text.c_str()),
                       static_cast<ce::UINT>(osd.text.size()), nullptr);
        ce::SelectObject(dc, oldFont);
        ce::DeleteObject(font);
        // Texts of size 20 and 12 start 6 and 28 pixels below the top of the box.
        line += osd.size + 2;
      }
    }
    ce::DeleteObject(dib);
  }
  ce::ReleaseDC(owner_, dc);
}

}  // namespace ks
