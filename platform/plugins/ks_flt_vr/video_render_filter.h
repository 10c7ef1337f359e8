// "ksFltVR.dll": the video renderer filter. It draws I420 pictures into its video window (a
// rectangle of the owner window) at their stream time on the device clock and drops pictures
// whose time has passed; in pause it shows the first picture. The private interface sets the
// brightness table, the zoom (0 the whole picture with bars, 1 the window filled) and texts over
// the picture.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/src/media/filter_base.h"
#include "plugins/ks_filter_interfaces.h"

struct SwsContext;

namespace ks {

class VideoRenderFilter final : public ce::media::BaseFilter, public ce::IVideoWindow, public IKsVideoRenderer {
 public:
  VideoRenderFilter();

  HRESULT QueryInterface(ce::REFIID iid, ce::LPVOID* object) override;
  ce::ULONG AddRef() override { return BaseFilter::AddRef(); }
  ce::ULONG Release() override { return BaseFilter::Release(); }

  // IVideoWindow
  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  HRESULT put_Owner(ce::HWND owner) override;
  HRESULT put_FullScreenMode(LONG mode) override;
  HRESULT get_FullScreenMode(LONG* mode) override;
  HRESULT put_Visible(LONG visible) override;
  HRESULT put_AutoShow(LONG autoShow) override;
  HRESULT put_WindowStyle(LONG style) override;
  HRESULT SetWindowForeground(LONG focus) override;
  HRESULT put_MessageDrain(ce::HWND drain) override;

  // IKsVideoRenderer
  HRESULT Reserved3() override { return ce::E_NOTIMPL; }
  HRESULT Reserved4() override { return ce::E_NOTIMPL; }
  HRESULT Reserved5() override { return ce::E_NOTIMPL; }
  HRESULT Reserved6() override { return ce::E_NOTIMPL; }
  HRESULT StopRender(LONG how) override;
  HRESULT StartRender() override;
  HRESULT Reserved9() override { return ce::E_NOTIMPL; }
  HRESULT Reserved10() override { return ce::E_NOTIMPL; }
  HRESULT Reserved11() override { return ce::E_NOTIMPL; }
  HRESULT SetParameter(LONG value, DWORD id) override;
  HRESULT Reserved13() override { return ce::E_NOTIMPL; }
  HRESULT ShowOsdText(DWORD* handle, ce::LPCWSTR text, LONG size, LONG x, LONG y, LONG flags,
                      ce::COLORREF colour) override;
  HRESULT HideOsdText(DWORD handle) override;
  HRESULT Reserved16() override { return ce::E_NOTIMPL; }
  HRESULT Reserved17() override { return ce::E_NOTIMPL; }
  HRESULT Reserved18() override { return ce::E_NOTIMPL; }
  HRESULT SetDisplayParameter(LONG value, DWORD id) override;

  // Pins.
  HRESULT CheckType(ce::media::BasePin& pin, const ce::AM_MEDIA_TYPE& type) override;
  HRESULT OnReceive(ce::media::BasePin& pin, ce::IMediaSample* sample) override;
  HRESULT OnEndOfStream(ce::media::BasePin& pin) override;
  HRESULT OnBeginFlush(ce::media::BasePin& pin) override;
  HRESULT OnEndFlush(ce::media::BasePin& pin) override;
  void OnConnected(ce::media::BasePin& pin) override;

  // Pictures shown (into the window when it has one) and dropped as late since the filter was made.
  int Drawn() const;
  int Dropped() const;

 protected:
  HRESULT OnStop() override;
  HRESULT OnPause(ce::FILTER_STATE from) override;
  HRESULT OnRun(ce::REFERENCE_TIME start) override;

 private:
  ~VideoRenderFilter() override;
  struct Osd {
    std::u16string text;
    LONG size = 17;
    ce::COLORREF colour = 0xFFFFFF;
  };
  // Draws the picture held last (under mu_).
  void DrawLocked();
  bool WaitWhilePaused();

  mutable std::mutex mu_;
  ce::HANDLE wake_{};
  int width_ = 0;
  int height_ = 0;
  void KeepPicture(const uint8_t* data, size_t size);
  static constexpr size_t kScalerOverRead = 64;  // zeroed bytes after a picture given to the scaler
  std::vector<uint8_t> picture_;                 // the last I420 picture, then kScalerOverRead zeros
  ce::HWND owner_{};
  ce::RECT placement_{};  // in the owner's client area; empty: all of it
  LONG visible_ = -1;
  LONG autoShow_ = -1;
  LONG fullScreen_ = 0;
  LONG brightness_ = 0;
  LONG zoom_ = kZoomWhole;
  bool flushing_ = false;
  bool cued_ = false;  // the first picture of a pause is shown
  ce::REFERENCE_TIME lastEnd_ = 0;
  std::map<DWORD, Osd> osd_;
  DWORD nextOsd_ = 1;
  int drawn_ = 0;
  int dropped_ = 0;
  SwsContext* sws_ = nullptr;
};

// The brightness table: each luma level moved by the brightness (-100..100 of the range).
uint8_t BrightLevel(uint8_t y, LONG brightness);

}  // namespace ks
