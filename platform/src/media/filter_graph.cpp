// The filter graph's control, events, seeking, volume and streaming thread.
#include "platform/src/media/filter_graph.h"

#include <cinttypes>
#include <cstdio>

#include "ce/files.h"
#include "ce/kernel.h"
#include "ce/windows.h"
#include "platform/sim/device_state.h"
#include "platform/src/files/whole_file.h"

extern "C" {
#include <libavutil/mathematics.h>
}

namespace ce::media {
namespace {

// Plays one audio file through a decoder and a renderer, or passes calls on to hand-added filters
// when Manual() is true. RenderFile installs decoder_ and renderer_ together, and the first Run
// starts the thread that executes Stream. Stream renders a chunk, sleeps until dueMs_ on the
// device clock, and at the end queues EC_COMPLETE for GetEvent. State changes and seeks are made
// under mu_ and then signalled through wake_; waits and posted messages happen with mu_ released.
// The last Release goes to Retire, which agrees with StreamEnded on who deletes the object.
constexpr size_t kMaxMediaFile = size_t{1} << 30;

// Times are in units of 100 ns, so 10000 of them make a millisecond; the rest is cut off, and
// 12345678 gives "1234ms".
std::string HnsText(LONGLONG hns) {
  char s[32];
  std::snprintf(s, sizeof s, "%" PRId64 "ms", static_cast<int64_t>(hns / 10000));
  return s;
}

}  // namespace

FilterGraph::FilterGraph() : device_(*sim::Guest().device) {
  wake_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Starts unsignalled and stays signalled once set, until GetEvent takes the last queued event
  // and resets it.
  eventReady_ = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  chunk_.resize(kChunkFrames * kOutputChannels);
}

FilterGraph::~FilterGraph() {
  // The handle is closed without a wait, because StreamEnded can run this destructor on the
  // streaming thread itself, which would then wait for its own end.
  if (thread_) CloseHandle(thread_);
  CloseHandle(wake_);
  CloseHandle(eventReady_);
}

void FilterGraph::Retire() {
  // Filters go first, while the graph is still whole: RemoveFilter needs mu_ and filters_, and a
  // filter being stopped may still call Notify.
  ReleaseFilters();
  HANDLE thread{};
  {
    std::lock_guard lock(mu_);
    // Set before wake_ is signalled, so the pass that the signal causes finds quit_ and returns.
    quit_ = true;
    thread = thread_;
  }
  if (thread) {
    SetEvent(wake_);
    WaitForSingleObject(thread, INFINITE);
  }
  bool freeNow = false;
  {
    std::lock_guard lock(mu_);
    // This block and the one in StreamEnded each set or read both flags under mu_. Whichever comes
    // second sees the other's flag and deletes, so the graph is freed exactly once even if the
    // wait returned before streamDone_ was set.
    freeNow = !thread || streamDone_;
    if (!freeNow) retired_ = true;
  }
  // Deletion waits until the lock's scope has closed, since mu_ is a member and must not be
  // destroyed while held.
  if (freeNow) delete this;
}

void FilterGraph::StreamEnded() {
  bool freeNow = false;
  {
    std::lock_guard lock(mu_);
    streamDone_ = true;
    freeNow = retired_;
  }
  if (freeNow) delete this;
}

HRESULT FilterGraph::QueryInterface(REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  // IUnknown is reachable through every base class, so one base is picked for it; COM callers
  // compare IUnknown pointers to tell whether two interfaces belong to the same object.
  if (iid == IID_IUnknown || iid == IID_IGraphBuilder) {
    *object = static_cast<IGraphBuilder*>(this);
  } else if (iid == IID_IMediaControl) {
    *object = static_cast<IMediaControl*>(this);
  } else if (iid == IID_IMediaEventEx) {
    *object = static_cast<IMediaEventEx*>(this);
  } else if (iid == IID_IMediaSeeking) {
    *object = static_cast<IMediaSeeking*>(this);
  } else if (iid == IID_IBasicAudio) {
    *object = static_cast<IBasicAudio*>(this);
  } else if (iid == IID_IVideoWindow) {
    *object = static_cast<IVideoWindow*>(this);
  } else if (iid == IID_IFilterGraph) {
    *object = static_cast<IFilterGraph*>(this);
  } else if (iid == IID_IMediaEventSink) {
    *object = static_cast<IMediaEventSink*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG FilterGraph::AddRef() { return ++refs_; }

ULONG FilterGraph::Release() {
  // Kept in a local because Retire may delete the object before the return.
  const ULONG left = --refs_;
  if (left == 0) Retire();
  return left;
}

HRESULT FilterGraph::RenderFile(LPCWSTR file, LPCWSTR playList) {
  if (file == nullptr) return E_POINTER;
  if (playList != nullptr) return E_INVALIDARG;
  {
    std::lock_guard lock(mu_);
    // A graph takes one file in its life; a second RenderFile is refused.
    if (decoder_) return VFW_E_WRONG_STATE;
  }
  if (GetFileAttributes(file) == INVALID_FILE_ATTRIBUTES) return VFW_E_NOT_FOUND;
  std::string error;
  auto bytes = files::ReadWholeFile(file, kMaxMediaFile, &error);
  if (!bytes) return VFW_E_NOT_FOUND;
  auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(*bytes));
  auto decoder = AudioDecoder::Open(shared, &error);
  // A file counts as audio only when its first samples decode.
  int16_t probe[kOutputChannels];
  // The probe uses up one frame, so the decoder is moved back to 0 or playback would begin a frame
  // late.
  if (!decoder || decoder->Read(probe, 1) == 0 || !decoder->Seek(0)) return VFW_E_UNSUPPORTED_STREAM;
  auto renderer = std::make_unique<AudioRenderer>(device_, std::u16string(file));
  std::lock_guard lock(mu_);
  // Both are stored under one lock, after everything that can fail. A failed call leaves the graph
  // as it was, and code that has tested decoder_ may use renderer_ too.
  decoder_ = std::move(decoder);
  renderer_ = std::move(renderer);
  return S_OK;
}

// State change for a rendered file. Stop does not rewind: the decoder keeps its position until
// SetPositions moves it.
HRESULT FilterGraph::SetState(OAFilterState state, const char* what) {
  {
    std::lock_guard lock(mu_);
    if (!decoder_) return VFW_E_WRONG_STATE;
    // Running again at the end completes again.
    if (state == State_Running && state_ != State_Running) completed_ = false;
    if (state != State_Running) dueMs_ = 0;  // a pause ends the chunk that plays
    state_ = state;
    renderer_->Note(std::string(what) + " pos=" + HnsText(PositionHns()));
  }
  // The thread is made on the first Run and kept for later ones; while paused or stopped it sleeps
  // on wake_.
  if (state == State_Running && !thread_) {
    thread_ = CreateThread(nullptr, 0, &FilterGraph::StreamThread, this, 0, nullptr);
    if (!thread_) return E_OUTOFMEMORY;
  }
  // The signal is remembered if the thread is not waiting yet, so a change made between its unlock
  // and its wait is not lost.
  SetEvent(wake_);
  return S_OK;
}

HRESULT FilterGraph::Run() { return Manual() ? ManualState(State_Running) : SetState(State_Running, "run"); }
HRESULT FilterGraph::Pause() { return Manual() ? ManualState(State_Paused) : SetState(State_Paused, "pause"); }
HRESULT FilterGraph::Stop() { return Manual() ? ManualState(State_Stopped) : SetState(State_Stopped, "stop"); }

// The timeout is unused, because state_ is already set when a successful Run, Pause or Stop
// returns.
HRESULT FilterGraph::GetState(LONG, OAFilterState* state) {
  if (state == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  *state = state_;
  return S_OK;
}

DWORD FilterGraph::StreamThread(LPVOID self) {
  auto* graph = static_cast<FilterGraph*>(self);
  // Also when the thread is ended with its process in the middle of the loop.
  struct Ended {
    FilterGraph* graph;
    ~Ended() { graph->StreamEnded(); }
  } ended{graph};
  return graph->Stream();
}

DWORD FilterGraph::Stream() {
  for (;;) {
    // Stays infinite while paused, stopped or completed; only a signal on wake_ then brings
    // another pass.
    DWORD waitMs = INFINITE;
    bool notify = false;
    {
      std::lock_guard lock(mu_);
      if (quit_) return 0;
      const int64_t now = device_.clock.NowMs();
      if (state_ == State_Running && !completed_) {
        // A wake before the chunk has played out, such as a second Run, just waits for the
        // remainder and does not render ahead.
        if (now < dueMs_) {  // the chunk rendered last still plays
          waitMs = static_cast<DWORD>(dueMs_ - now);
        } else if (drained_) {
          // Reached only after dueMs_ has passed, so completion is reported when the last chunk
          // has played, not when it was decoded.
          completed_ = true;
          renderer_->Note("complete pos=" + HnsText(PositionHns()));
          QueueEvent(EC_COMPLETE, 0);
          notify = true;
        } else {
          const size_t n = decoder_->Read(chunk_.data(), kChunkFrames);
          renderer_->Render(chunk_.data(), n, volume_);
          // A short read marks the end; AtEnd also catches a file whose length is an exact
          // multiple of the chunk, without another empty read.
          drained_ = n < kChunkFrames || decoder_->AtEnd();
          // Rounded up so that the next chunk is never early: at 44100 Hz, 4410 frames give 100 ms
          // and 100 frames give 3 ms rather than 2. No frames give 0, and the next pass completes.
          dueMs_ = now + static_cast<int64_t>((n * 1000 + kOutputRate - 1) / kOutputRate);
          waitMs = static_cast<DWORD>(dueMs_ - now);
        }
      }
    }
    // Called after unlocking because PostNotice takes mu_ itself, and std::mutex cannot be locked
    // twice by one thread.
    if (notify) PostNotice();
    WaitForSingleObject(wake_, waitMs);
  }
}

void FilterGraph::QueueEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
  events_.push_back(Event{code, param1, param2});
}

void FilterGraph::PostNotice() {
  HWND window{};
  LONG message = 0;
  LONG_PTR instance = 0;
  {
    std::lock_guard lock(mu_);
    window = notifyWindow_;
    message = notifyMessage_;
    instance = notifyInstance_;
  }
  SetEvent(eventReady_);
  // The message carries only the instance value; the event itself stays queued until GetEvent
  // fetches it.
  if (window) PostMessage(window, static_cast<UINT>(message), 0, instance);
}

HRESULT FilterGraph::GetEvent(LONG* code, LONG_PTR* param1, LONG_PTR* param2, LONG timeoutMs) {
  if (code == nullptr || param1 == nullptr || param2 == nullptr) return E_POINTER;
  // Loops because another caller may take the event between the wake and the lock.
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (!events_.empty()) {
        *code = events_.front().code;
        *param1 = events_.front().param1;
        *param2 = events_.front().param2;
        events_.pop_front();
        if (events_.empty()) ResetEvent(eventReady_);
        return S_OK;
      }
    }
    // Zero only polls. A timeout of -1 becomes INFINITE in the cast.
    if (timeoutMs == 0 || WaitForSingleObject(eventReady_, static_cast<DWORD>(timeoutMs)) != WAIT_OBJECT_0) {
      return E_ABORT;
    }
  }
}

HRESULT FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) { return S_OK; }

HRESULT FilterGraph::SetNotifyWindow(HWND window, LONG msg, LONG_PTR instance) {
  bool pending = false;
  {
    std::lock_guard lock(mu_);
    notifyWindow_ = window;
    notifyMessage_ = msg;
    notifyInstance_ = instance;
    pending = !events_.empty();
  }
  // Events queued before the window was set would otherwise go unannounced; one message covers all
  // of them.
  if (pending) PostNotice();
  return S_OK;
}

// The caller holds mu_ and has checked decoder_. This is the decoder's read position, so it
// includes a chunk that is still playing. At 44100 Hz, 22050 frames give 5000000.
LONGLONG FilterGraph::PositionHns() const { return av_rescale(decoder_->PositionFrames(), kHnsPerSecond, kOutputRate); }

HRESULT FilterGraph::GetDuration(LONGLONG* duration) {
  if (Manual()) {
    // The cast from IUnknown is valid because FilterWith got the pointer by asking for this very
    // interface. It comes with a reference, hence the Release. Without such a filter, or on
    // E_NOTIMPL, the code below answers.
    if (auto* f = static_cast<IMediaSeeking*>(FilterWith(IID_IMediaSeeking))) {
      const HRESULT hr = f->GetDuration(duration);
      f->Release();
      if (hr != E_NOTIMPL) return hr;
    }
  }
  if (duration == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  // A negative duration from the decoder is reported as a failure, not passed on.
  if (!decoder_ || decoder_->DurationHns() < 0) return E_FAIL;
  *duration = decoder_->DurationHns();
  return S_OK;
}

HRESULT FilterGraph::GetCurrentPosition(LONGLONG* current) {
  if (Manual()) {
    if (auto* f = static_cast<IMediaSeeking*>(FilterWith(IID_IMediaSeeking))) {
      const HRESULT hr = f->GetCurrentPosition(current);
      f->Release();
      if (hr != E_NOTIMPL) return hr;
    }
  }
  if (current == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  if (!decoder_) return VFW_E_WRONG_STATE;
  *current = PositionHns();
  return S_OK;
}

HRESULT FilterGraph::SetPositions(LONGLONG* current, DWORD currentFlags, LONGLONG* stop, DWORD stopFlags) {
  if (Manual()) return ManualSeek(current, currentFlags, stop, stopFlags);
  // The mask drops the other seeking flags. For a rendered file only the current position is
  // applied; the stop position matters to hand-built graphs alone.
  const DWORD how = currentFlags & AM_SEEKING_PositioningBitsMask;
  if (how == AM_SEEKING_NoPositioning) return S_OK;
  if (current == nullptr) return E_POINTER;
  {
    std::lock_guard lock(mu_);
    if (!decoder_) return VFW_E_WRONG_STATE;
    LONGLONG target = *current;
    if (how == AM_SEEKING_RelativePositioning)
      target += PositionHns();
    else if (how != AM_SEEKING_AbsolutePositioning)
      return E_INVALIDARG;
    // A relative move may go before the start: 5 s back from 2 s gives -30000000, which becomes 0.
    if (target < 0) target = 0;
    if (!decoder_->Seek(target)) return E_FAIL;
    // Without this a seek back from the end would leave Stream idle; clearing dueMs_ lets the new
    // position sound at once.
    drained_ = completed_ = false;
    dueMs_ = 0;
    renderer_->Note("seek pos=" + HnsText(PositionHns()));
  }
  SetEvent(wake_);
  return S_OK;
}

HRESULT FilterGraph::GetAvailable(LONGLONG* earliest, LONGLONG* latest) {
  if (Manual()) {
    if (auto* f = static_cast<IMediaSeeking*>(FilterWith(IID_IMediaSeeking))) {
      const HRESULT hr = f->GetAvailable(earliest, latest);
      f->Release();
      if (hr != E_NOTIMPL) return hr;
    }
  }
  std::lock_guard lock(mu_);
  if (!decoder_ || decoder_->DurationHns() < 0) return E_FAIL;
  // Either pointer may be null when the caller wants just one bound.
  if (earliest != nullptr) *earliest = 0;
  if (latest != nullptr) *latest = decoder_->DurationHns();
  return S_OK;
}

HRESULT FilterGraph::put_Volume(LONG volume) {
  if (Manual()) {
    if (auto* f = static_cast<IBasicAudio*>(FilterWith(IID_IBasicAudio))) {
      const HRESULT hr = f->put_Volume(volume);
      f->Release();
      if (hr != E_NOTIMPL) return hr;
    }
  }
  // Volume is in hundredths of a decibel, from 0 for full down to -10000 for silence.
  if (volume > 0 || volume < -10000) return E_INVALIDARG;
  std::lock_guard lock(mu_);
  if (!renderer_) return VFW_E_WRONG_STATE;
  // Stream reads this for its next chunk; one already rendered keeps the old volume.
  volume_ = volume;
  renderer_->Note("volume " + std::to_string(volume));
  return S_OK;
}

HRESULT FilterGraph::get_Volume(LONG* volume) {
  if (Manual()) {
    if (auto* f = static_cast<IBasicAudio*>(FilterWith(IID_IBasicAudio))) {
      const HRESULT hr = f->get_Volume(volume);
      f->Release();
      if (hr != E_NOTIMPL) return hr;
    }
  }
  if (volume == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  *volume = volume_;
  return S_OK;
}

HRESULT FilterGraph::SetWindowPosition(LONG left, LONG top, LONG width, LONG height) {
  if (Manual()) {
    if (auto* f = static_cast<IVideoWindow*>(FilterWith(IID_IVideoWindow))) {
      const HRESULT hr = f->SetWindowPosition(left, top, width, height);
      f->Release();
      if (hr != E_NOTIMPL) return hr;
    }
  }
  std::lock_guard lock(mu_);
  // With no filter to take it, the rectangle is just remembered for GetWindowPosition.
  window_[0] = left;
  window_[1] = top;
  window_[2] = width;
  window_[3] = height;
  return S_OK;
}

HRESULT FilterGraph::GetWindowPosition(LONG* left, LONG* top, LONG* width, LONG* height) {
  if (left == nullptr || top == nullptr || width == nullptr || height == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  *left = window_[0];
  *top = window_[1];
  *width = window_[2];
  *height = window_[3];
  return S_OK;
}

HRESULT FilterGraph::put_Owner(HWND owner) {
  if (Manual()) {
    if (auto* f = static_cast<IVideoWindow*>(FilterWith(IID_IVideoWindow))) {
      const HRESULT hr = f->put_Owner(owner);
      f->Release();
      if (hr != E_NOTIMPL) return hr;
    }
  }
  std::lock_guard lock(mu_);
  owner_ = owner;
  return S_OK;
}

}  // namespace ce::media
