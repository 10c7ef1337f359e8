// The filter graph. Built by RenderFile: a source and audio decoder for the file, and an audio
// renderer whose streaming thread is paced by the device clock (a chunk of 100 ms is rendered,
// then the thread waits 100 ms of device time). Built by hand: the filters added and connected
// through IFilterGraph; control, seeking, volume and the video window then go to them, and
// their events come back through IMediaEventSink. One object serves every interface.
#pragma once

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ce/media.h"
#include "ce/media_filters.h"
#include "platform/src/media/audio_decoder.h"
#include "platform/src/media/audio_renderer.h"

namespace ce::sim {
struct DeviceState;
}

namespace ce::media {

class FilterGraph final : public IGraphBuilder,
                          public IMediaControl,
                          public IMediaEventEx,
                          public IMediaSeeking,
                          public IBasicAudio,
                          public IVideoWindow,
                          public IFilterGraph,
                          public IMediaEventSink {
 public:
  static constexpr size_t kChunkFrames = kOutputRate / 10;

  // Made on a guest thread of the process that uses it.
  FilterGraph();

  HRESULT QueryInterface(REFIID iid, LPVOID* object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT RenderFile(LPCWSTR file, LPCWSTR playList) override;

  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(LONG timeoutMs, OAFilterState* state) override;

  HRESULT GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) override;
  HRESULT FreeEventParams(LONG code, LONG_PTR param1, LONG_PTR param2) override;
  HRESULT SetNotifyWindow(HWND window, LONG msg, LONG_PTR instance) override;

  HRESULT GetDuration(LONGLONG* duration) override;
  HRESULT GetCurrentPosition(LONGLONG* current) override;
  HRESULT SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) override;
  HRESULT GetAvailable(LONGLONG* earliest, LONGLONG* latest) override;

  HRESULT put_Volume(LONG volume) override;
  HRESULT get_Volume(LONG* volume) override;

  HRESULT SetWindowPosition(LONG left, LONG top, LONG width, LONG height) override;
  HRESULT GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) override;
  HRESULT put_Owner(HWND owner) override;
  HRESULT put_FullScreenMode(LONG mode) override;
  HRESULT get_FullScreenMode(LONG* mode) override;
  HRESULT put_Visible(LONG visible) override;
  HRESULT put_AutoShow(LONG autoShow) override;
  HRESULT put_WindowStyle(LONG style) override;
  HRESULT SetWindowForeground(LONG focus) override;
  HRESULT put_MessageDrain(HWND drain) override;

  HRESULT AddFilter(IBaseFilter* filter, LPCWSTR name) override;
  HRESULT RemoveFilter(IBaseFilter* filter) override;
  HRESULT ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) override;
  HRESULT Disconnect(IPin* pin) override;

  HRESULT Notify(LONG code, LONG_PTR param1, LONG_PTR param2) override;

 private:
  ~FilterGraph();
  static DWORD StreamThread(LPVOID self);
  DWORD Stream();
  // The last reference is gone: the streaming thread is told to end, and whichever of the two
  // finishes last frees the graph (a thread being ended with its process does not wait).
  void Retire();
  void StreamEnded();
  HRESULT SetState(OAFilterState state, const char* what);
  // Under mu_: queues an event; the caller posts the notification after unlocking.
  void QueueEvent(LONG code, LONG_PTR param1, LONG_PTR param2 = 0);
  void PostNotice();
  // Hand-built graphs.
  bool Manual();
  HRESULT ManualState(OAFilterState state);
  HRESULT ManualSeek(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags);
  // The first filter that offers the interface (referenced), or null.
  IUnknown* FilterWith(REFIID iid);
  void ReleaseFilters();
  int RendererCount();
  LONGLONG PositionHns() const;

  sim::DeviceState& device_;
  std::atomic<ULONG> refs_{1};
  std::mutex mu_;
  std::unique_ptr<AudioDecoder> decoder_;
  std::unique_ptr<AudioRenderer> renderer_;
  OAFilterState state_ = State_Stopped;
  LONG volume_ = 0;
  bool drained_ = false;    // the decoder gave its last frames
  bool completed_ = false;  // EC_COMPLETE queued for the end reached
  bool quit_ = false;
  bool retired_ = false;     // no reference left; the streaming thread frees the graph
  bool streamDone_ = false;  // the streaming thread has left its loop
  int64_t dueMs_ = 0;        // device time when the chunk rendered last has played
  struct Event {
    LONG code;
    LONG_PTR param1;
    LONG_PTR param2;
  };
  std::deque<Event> events_;
  std::vector<IBaseFilter*> filters_;  // referenced, in the order added
  REFERENCE_TIME runStart_ = 0;        // device time of stream time 0 while running
  REFERENCE_TIME pausedAt_ = 0;        // stream time reached when paused
  int completes_ = 0;                  // renderers that reported the end since the last start
  LONG fullScreen_ = 0;
  HWND notifyWindow_{};
  LONG notifyMessage_ = 0;
  LONG_PTR notifyInstance_ = 0;
  LONG window_[4] = {0, 0, 0, 0};
  HWND owner_{};
  HANDLE wake_{};        // auto-reset: the streaming thread looks again
  HANDLE eventReady_{};  // manual-reset: events are queued
  HANDLE thread_{};
  std::vector<int16_t> chunk_;
};

}  // namespace ce::media
