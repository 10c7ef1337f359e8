// The hand-built graph: filters added by the program, connected pin to pin, run together on
// the device clock; their events come back as the graph's events.
#include <algorithm>

#include "platform/src/media/filter_graph.h"

namespace ce::media {

// Runs a graph of filters that the program added itself, a mode chosen when there is no decoder
// and at least one filter. FilterWith, RendererCount and ManualState copy filters_ with extra
// references under mu_ and then work on the copy unlocked, since a filter may call back into the
// graph. ManualState maps device time to stream time through runStart_ and pausedAt_, and
// ManualSeek pauses and restarts a running graph around a seek. Notify merges the renderers'
// completions into one event. ReleaseFilters stops and removes everything at teardown.
bool FilterGraph::Manual() {
  std::lock_guard lock(mu_);
  return !decoder_ && !filters_.empty();
}

IUnknown* FilterGraph::FilterWith(REFIID iid) {
  std::vector<IBaseFilter*> filters;
  {
    std::lock_guard lock(mu_);
    filters = filters_;
    for (IBaseFilter* f : filters) f->AddRef();
  }
  IUnknown* found = nullptr;
  // Filters are asked in the order added and the first match wins; the loop still runs to its end
  // to give back each reference taken above.
  for (IBaseFilter* f : filters) {
    if (found == nullptr) {
      LPVOID p = nullptr;
      if (SUCCEEDED(f->QueryInterface(iid, &p))) found = static_cast<IUnknown*>(p);
    }
    f->Release();
  }
  return found;
}

HRESULT FilterGraph::AddFilter(IBaseFilter* filter, LPCWSTR name) {
  if (filter == nullptr) return E_POINTER;
  {
    std::lock_guard lock(mu_);
    if (decoder_) return VFW_E_WRONG_STATE;
    if (std::find(filters_.begin(), filters_.end(), filter) != filters_.end()) return E_INVALIDARG;
    // The graph's own reference, held until RemoveFilter releases it.
    filter->AddRef();
    filters_.push_back(filter);
  }
  filter->JoinFilterGraph(this, name);
  return S_OK;
}

HRESULT FilterGraph::RemoveFilter(IBaseFilter* filter) {
  if (filter == nullptr) return E_POINTER;
  {
    std::lock_guard lock(mu_);
    auto it = std::find(filters_.begin(), filters_.end(), filter);
    if (it == filters_.end()) return VFW_E_NOT_FOUND;
    // Taken off the list first, so other calls no longer find the filter; the graph's reference
    // keeps it alive for the steps below.
    filters_.erase(it);
  }
  filter->Stop();
  IEnumPins* pins = nullptr;
  if (SUCCEEDED(filter->EnumPins(&pins))) {
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
      IPin* peer = nullptr;
      if (SUCCEEDED(pin->ConnectedTo(&peer))) {
        // Both ends are disconnected, because the peer keeps its own record of the connection and
        // would go on pointing at a filter that has left.
        peer->Disconnect();
        peer->Release();
      }
      pin->Disconnect();
      pin->Release();
    }
    pins->Release();
  }
  // Must come before Release, which may drop the last reference.
  filter->JoinFilterGraph(nullptr, nullptr);
  filter->Release();
  return S_OK;
}

void FilterGraph::ReleaseFilters() {
  for (;;) {
    IBaseFilter* last = nullptr;
    {
      std::lock_guard lock(mu_);
      if (filters_.empty()) return;
      // Each pass removes the last filter added, so the list shrinks until it is empty. The lock
      // is dropped first because RemoveFilter takes mu_.
      last = filters_.back();
    }
    // Renderers first, so that a source blocked in delivery is let go.
    {
      std::vector<IBaseFilter*> all;
      {
        std::lock_guard lock(mu_);
        all = filters_;
      }
      // Reverse order of adding stands in for renderers first, so it relies on sources having been
      // added before them.
      for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)->Stop();
    }
    RemoveFilter(last);
  }
}

HRESULT FilterGraph::ConnectDirect(IPin* out, IPin* in, const AM_MEDIA_TYPE* type) {
  if (out == nullptr || in == nullptr) return E_POINTER;
  PIN_DIRECTION dir = PINDIR_INPUT;
  // Checking both directions turns swapped pins into a clear error before either pin is touched.
  if (FAILED(out->QueryDirection(&dir)) || dir != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
  if (FAILED(in->QueryDirection(&dir)) || dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
  return out->Connect(in, type);
}

HRESULT FilterGraph::Disconnect(IPin* pin) {
  if (pin == nullptr) return E_POINTER;
  return pin->Disconnect();
}

// Renderers: filters with a connected input pin and no output pin.
int FilterGraph::RendererCount() {
  std::vector<IBaseFilter*> filters;
  {
    std::lock_guard lock(mu_);
    filters = filters_;
    for (IBaseFilter* f : filters) f->AddRef();
  }
  int count = 0;
  for (IBaseFilter* f : filters) {
    bool connectedInput = false, output = false;
    IEnumPins* pins = nullptr;
    if (SUCCEEDED(f->EnumPins(&pins))) {
      IPin* pin = nullptr;
      while (pins->Next(1, &pin, nullptr) == S_OK) {
        PIN_DIRECTION dir = PINDIR_INPUT;
        pin->QueryDirection(&dir);
        IPin* peer = nullptr;
        if (dir == PINDIR_OUTPUT)
          output = true;
        else if (SUCCEEDED(pin->ConnectedTo(&peer)))
          connectedInput = true;
        if (peer != nullptr) peer->Release();
        pin->Release();
      }
      pins->Release();
    }
    // Sources and transforms have an output pin and do not count. Nor does an unconnected
    // renderer: it would never report the end, and Notify would wait for it forever. One source
    // feeding an audio and a video renderer gives 2.
    if (connectedInput && !output) ++count;
    f->Release();
  }
  return count;
}

HRESULT FilterGraph::ManualState(OAFilterState state) {
  std::vector<IBaseFilter*> filters;
  OAFilterState from = State_Stopped;
  {
    std::lock_guard lock(mu_);
    from = state_;
    filters = filters_;
    for (IBaseFilter* f : filters) f->AddRef();
  }
  const REFERENCE_TIME now = DeviceReferenceTime();
  REFERENCE_TIME start = 0;
  {
    // The times and the count are settled before any filter is called, so a completion reported
    // during Run is counted in the new run.
    std::lock_guard lock(mu_);
    if (state == State_Running) {
      if (from != State_Running) {
        // Puts stream time 0 in the past by what has already played: paused at 3 s and run at
        // device time 10 s, the start is 7 s and stream time goes on from 3 s. A Run while running
        // keeps the old start.
        runStart_ = now - pausedAt_;
        // Renderers that finished before a pause stay counted; only a run from stopped begins at
        // zero.
        completes_ = from == State_Stopped ? 0 : completes_;
      }
      start = runStart_;
    } else if (state == State_Paused) {
      // Started at 7 s and paused at 12 s, this keeps 5 s. A second Pause leaves the value alone.
      if (from == State_Running) pausedAt_ = now - runStart_;
    } else {
      pausedAt_ = 0;
      completes_ = 0;
    }
  }
  HRESULT result = S_OK;
  // Downstream first: renderers are ready (or let go) before their sources change.
  for (auto it = filters.rbegin(); it != filters.rend(); ++it) {
    HRESULT hr = S_OK;
    if (state == State_Running)
      hr = (*it)->Run(start);
    else if (state == State_Paused)
      hr = (*it)->Pause();
    else
      hr = (*it)->Stop();
    // The first failure is returned, but the remaining filters are still called.
    if (FAILED(hr) && SUCCEEDED(result)) result = hr;
  }
  for (IBaseFilter* f : filters) f->Release();
  // state_ moves only when every filter accepted the change.
  if (SUCCEEDED(result)) {
    std::lock_guard lock(mu_);
    state_ = state;
  }
  return result;
}

HRESULT FilterGraph::ManualSeek(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  auto* seeking = static_cast<IMediaSeeking*>(FilterWith(IID_IMediaSeeking));
  if (seeking == nullptr) return E_NOTIMPL;
  OAFilterState state = State_Stopped;
  {
    std::lock_guard lock(mu_);
    state = state_;
  }
  // Filters are sought while paused, and a running graph is started again afterwards.
  if (state == State_Running) ManualState(State_Paused);
  const HRESULT hr = seeking->SetPositions(current, currentFlags, stop, stopFlags);
  seeking->Release();
  if (SUCCEEDED(hr)) {
    std::lock_guard lock(mu_);
    // After a seek stream time begins again at 0, so the next Run gives the filters the present
    // device time as their start. A failed seek keeps the old time, and playback goes on from
    // there.
    pausedAt_ = 0;
    completes_ = 0;
  }
  if (state == State_Running) ManualState(State_Running);
  return hr;
}

HRESULT FilterGraph::Notify(LONG code, LONG_PTR param1, LONG_PTR param2) {
  // The end of the stream counts once every renderer has reached it.
  if (code == EC_COMPLETE) {
    // Counted before locking, since RendererCount takes mu_ itself.
    const int renderers = RendererCount();
    std::lock_guard lock(mu_);
    // With two renderers the first completion makes 1 and is swallowed; the second makes 2 and is
    // queued. Other codes skip this and are queued at once.
    if (++completes_ < renderers) return S_OK;
  }
  {
    std::lock_guard lock(mu_);
    QueueEvent(code, param1, param2);
  }
  PostNotice();
  return S_OK;
}

namespace {
// Takes over the reference that FilterWith returned. Having no video window counts as success, so
// window calls on a sound-only graph do not fail.
template <class Call>
HRESULT ToWindow(IUnknown* found, Call call) {
  if (found == nullptr) return S_OK;
  auto* window = static_cast<IVideoWindow*>(found);
  const HRESULT hr = call(window);
  window->Release();
  return hr;
}
}  // namespace

HRESULT FilterGraph::put_FullScreenMode(LONG mode) {
  {
    std::lock_guard lock(mu_);
    // Remembered even when no filter has a window, so get_FullScreenMode can answer without asking
    // one.
    fullScreen_ = mode;
  }
  return ToWindow(FilterWith(IID_IVideoWindow), [&](IVideoWindow* w) { return w->put_FullScreenMode(mode); });
}

HRESULT FilterGraph::get_FullScreenMode(LONG* mode) {
  if (mode == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  *mode = fullScreen_;
  return S_OK;
}

// Manual() need not be tested here or in the window calls below: a graph without filters gets null
// from FilterWith, and ToWindow returns S_OK.
HRESULT FilterGraph::put_Visible(LONG visible) {
  return ToWindow(FilterWith(IID_IVideoWindow), [&](IVideoWindow* w) { return w->put_Visible(visible); });
}

HRESULT FilterGraph::put_AutoShow(LONG autoShow) {
  return ToWindow(FilterWith(IID_IVideoWindow), [&](IVideoWindow* w) { return w->put_AutoShow(autoShow); });
}

HRESULT FilterGraph::put_WindowStyle(LONG style) {
  return ToWindow(FilterWith(IID_IVideoWindow), [&](IVideoWindow* w) { return w->put_WindowStyle(style); });
}

HRESULT FilterGraph::SetWindowForeground(LONG focus) {
  return ToWindow(FilterWith(IID_IVideoWindow), [&](IVideoWindow* w) { return w->SetWindowForeground(focus); });
}

HRESULT FilterGraph::put_MessageDrain(HWND drain) {
  return ToWindow(FilterWith(IID_IVideoWindow), [&](IVideoWindow* w) { return w->put_MessageDrain(drain); });
}

}  // namespace ce::media
