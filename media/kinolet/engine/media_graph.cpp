// The media graph's transport table, positions, volume, window and filter list.
#include "media/kinolet/engine/media_graph.h"

#include "ce/kernel.h"
#include "media/kinolet/engine/filter_wrapper.h"
#include "media/kinolet/engine/media_render.h"
#include "media/kinolet/engine/media_source.h"
#include "media/kinolet/engine/pin_wrapper.h"

namespace kinolet {
namespace {

// Drives one platform filter graph and keeps its own state beside it. The transport methods check
// state_, call the control interface, and go through SetState, which tells the listeners.
// CreateGraph does nothing here, so the interface holders stay empty until a derived class fills
// them, and calls that need them fail. Filters taken by AddFilter sit in filters_ and are deleted
// by CloseSource unless RemoveFilter takes them out first. Closing runs in a fixed order: stop,
// release renderer and source, release the graph.
constexpr ce::DWORD kCloseSleepMs = 100;
constexpr ce::LONG kStateWaitMs = 1000;
// Audio volume is in hundredths of a decibel, so this is -100 dB, the bottom of the platform's
// range; 0 is full volume.
constexpr int32_t kSilent = -10000;

}  // namespace

CMediaGraph::CMediaGraph() = default;

CMediaGraph::~CMediaGraph() {
  // Base versions: the derived part is already gone.
  if (CMediaGraph::Stop(0, 0)) ce::Sleep(kCloseSleepMs);
  CMediaGraph::CloseSource();
  CMediaGraph::ReleaseGraph();
  while (!filters_.IsEmpty()) delete static_cast<CFilterWrapper*>(filters_.RemoveTail());
}

bool CMediaGraph::Reserved1() { return false; }
bool CMediaGraph::Reserved22() { return false; }

bool CMediaGraph::Close(intptr_t a, intptr_t b) {
  // Stop returns true only when it really changed the state, so an already stopped graph closes
  // without the wait.
  if (Stop(a, b)) ce::Sleep(kCloseSleepMs);
  // Must precede ReleaseGraph, because taking filters out needs filterGraph_.
  CloseSource();
  ReleaseGraph();
  return true;
}

bool CMediaGraph::Run() {
  // Asking for the state already held returns false, as it does in Stop, Pause and Rewind; callers
  // can't read false as a platform failure alone.
  if (state_ == kGraphRunning || state_ <= kGraphCreated || !control_) return false;
  if (ce::FAILED(control_->Run())) return false;
  return SetState(kGraphRunning);
}

bool CMediaGraph::Stop(intptr_t, intptr_t) {
  if (state_ == kGraphStopped || state_ <= kGraphCreated || !control_) return false;
  if (ce::FAILED(control_->Stop())) return false;
  if (seeking_) {
    ce::LONGLONG zero = 0;
    // Stopping leaves the position where it was, so it is moved to zero here. The stop position is
    // untouched, and a failed seek doesn't change the result.
    seeking_->SetPositions(&zero, ce::AM_SEEKING_AbsolutePositioning, nullptr, ce::AM_SEEKING_NoPositioning);
  }
  return SetState(kGraphStopped);
}

bool CMediaGraph::Pause(intptr_t, intptr_t) {
  if (state_ == kGraphPaused || state_ <= kGraphCreated || !control_) return false;
  if (ce::FAILED(control_->Pause())) return false;
  return SetState(kGraphPaused);
}

// Leaves the platform graph paused at time zero. The platform sees no difference from Pause, but
// state_ becomes kGraphCued instead of kGraphPaused.
bool CMediaGraph::Rewind(intptr_t, intptr_t) {
  if (state_ == kGraphCued || state_ <= kGraphStopped || source_ == nullptr || !control_) return false;
  if (ce::FAILED(control_->Stop())) return false;
  if (ce::FAILED(control_->Pause())) return false;
  if (seeking_) {
    ce::LONGLONG zero = 0;
    seeking_->SetPositions(&zero, ce::AM_SEEKING_AbsolutePositioning, nullptr, ce::AM_SEEKING_NoPositioning);
  }
  return SetState(kGraphCued);
}

// Resume, PauseGraph and StopGraph act on the platform graph alone: state_ stays as it was and no
// listener is told. After PauseGraph state_ can still be kGraphRunning, which is why Resume asks
// IsRunning. They return true even when the platform call fails.
bool CMediaGraph::Resume() {
  if (control_ && !IsRunning()) control_->Run();
  return true;
}

bool CMediaGraph::PauseGraph(intptr_t, intptr_t) {
  if (control_) control_->Pause();
  return true;
}

bool CMediaGraph::StopGraph(intptr_t, intptr_t) {
  if (control_) control_->Stop();
  return true;
}

bool CMediaGraph::SetState(int32_t state) {
  if (state != state_) {
    state_ = state;
    // Listeners get the address of state_, not its value, and it already holds the new state.
    // Setting the same state again sends nothing.
    Notify(kNotifyGraphState, this, reinterpret_cast<intptr_t>(&state_));
  }
  return true;
}

int32_t CMediaGraph::GetState() { return state_; }
CMediaSource* CMediaGraph::GetSource() { return source_; }
CMediaRender* CMediaGraph::GetRender() { return render_; }

// Asks the platform rather than trusting state_, and can block the caller for up to kStateWaitMs,
// one second, while a state change is still under way.
bool CMediaGraph::IsRunning() {
  if (state_ <= 2 || !control_) return false;
  ce::OAFilterState state = ce::State_Stopped;
  return ce::SUCCEEDED(control_->GetState(kStateWaitMs, &state)) && state == ce::State_Running;
}

// The numbers are shifted by nine: RenderHook1 calls Hook10 and RenderHook7 calls Hook16. Any
// non-zero answer becomes true; no renderer gives false.
#define KINOLET_RENDER_HOOK(n, slot)                                    \
  bool CMediaGraph::RenderHook##n(intptr_t a, intptr_t b) {             \
    return render_ != nullptr ? render_->Hook##slot(a, b) != 0 : false; \
  }
KINOLET_RENDER_HOOK(1, 10)
KINOLET_RENDER_HOOK(2, 11)
KINOLET_RENDER_HOOK(3, 12)
KINOLET_RENDER_HOOK(4, 13)
KINOLET_RENDER_HOOK(5, 14)
KINOLET_RENDER_HOOK(6, 15)
KINOLET_RENDER_HOOK(7, 16)
#undef KINOLET_RENDER_HOOK

bool CMediaGraph::DisconnectPin(CPinWrapper* pin) {
  // The platform's Disconnect breaks only this side of a connection; the peer pin needs its own
  // call.
  ce::IPin* p = pin != nullptr ? pin->GetPin() : nullptr;
  return p != nullptr && filterGraph_ && ce::SUCCEEDED(filterGraph_->Disconnect(p));
}

bool CMediaGraph::GetDuration(int64_t& duration) {
  // Cleared first, so the early return leaves 0 and not an old value.
  duration = 0;
  if (state_ < 2 || !seeking_) return false;
  return ce::SUCCEEDED(seeking_->GetDuration(&duration));
}

bool CMediaGraph::GetCurrentPosition(int64_t& position) {
  position = 0;
  if (state_ < 2 || !seeking_) return false;
  return ce::SUCCEEDED(seeking_->GetCurrentPosition(&position));
}

bool CMediaGraph::SetPositions(int64_t start, int64_t stop) {
  if (state_ < 2 || !seeking_) return false;
  ce::LONGLONG s = start, e = stop;
  // A stop of 0 or less means "leave the stop position alone": SetPositions(500, 0) moves only the
  // current position, while SetPositions(500, 900) sets both.
  const ce::DWORD stopFlags = stop > 0 ? ce::AM_SEEKING_AbsolutePositioning : ce::AM_SEEKING_NoPositioning;
  return ce::SUCCEEDED(
      seeking_->SetPositions(&s, ce::AM_SEEKING_AbsolutePositioning, stop > 0 ? &e : nullptr, stopFlags));
}

bool CMediaGraph::HandleGraphEvents() { return false; }

bool CMediaGraph::SetOwnerWindow(ce::HWND window) {
  owner_ = window;
  return true;
}

bool CMediaGraph::SetKeepAspect(bool on) {
  if (on != keepAspect_) {
    keepAspect_ = on;
    UpdateVideoWindow();
  }
  return true;
}

bool CMediaGraph::QueryVideoWindow(CInterfacePtr<ce::IVideoWindow>& window) {
  return window.QueryFrom(builder_.Get(), ce::IID_IVideoWindow);
}

bool CMediaGraph::QueryAudio(CInterfacePtr<ce::IBasicAudio>& audio) {
  return audio.QueryFrom(builder_.Get(), ce::IID_IBasicAudio);
}

// The handle picks the direction: a non-null window enters full screen, a null one leaves it and
// has UpdateVideoWindow place the video again. Listeners receive the handle's value and can tell
// the two apart by it.
bool CMediaGraph::SetFullScreen(ce::HWND window, int32_t how) {
  if (state_ < 2 || source_ == nullptr || !source_->HasVideo()) return false;
  CInterfacePtr<ce::IVideoWindow> video;
  if (!QueryVideoWindow(video)) return false;
  // Automation booleans: 0 is false and -1 is true. The video is hidden while the mode changes.
  video->put_Visible(0);
  if (window != ce::HWND{}) {
    video->put_FullScreenMode(-1);
  } else {
    video->put_FullScreenMode(0);
    video->SetWindowForeground(-1);
    UpdateVideoWindow();
  }
  video->put_Visible(-1);
  Notify(kNotifyFullScreen, this, static_cast<intptr_t>(window.value));
  (void)how;
  return true;
}

bool CMediaGraph::IsFullScreen() {
  CInterfacePtr<ce::IVideoWindow> video;
  ce::LONG mode = 0;
  return QueryVideoWindow(video) && ce::SUCCEEDED(video->get_FullScreenMode(&mode)) && mode == -1;
}

bool CMediaGraph::GetKeepAspect() { return keepAspect_; }

bool CMediaGraph::SetNotifyWindow(ce::HWND window) {
  notifyWindow_ = window;
  return true;
}

bool CMediaGraph::UpdateVideoWindow() { return false; }

bool CMediaGraph::SetVolume(int32_t volume) {
  CInterfacePtr<ce::IBasicAudio> audio;
  if (state_ < 2 || !QueryAudio(audio)) return false;
  return ce::SUCCEEDED(audio->put_Volume(volume));
}

bool CMediaGraph::ReadVolume(int32_t& volume) {
  CInterfacePtr<ce::IBasicAudio> audio;
  ce::LONG v = 0;
  if (state_ < 2 || !QueryAudio(audio) || ce::FAILED(audio->get_Volume(&v))) return false;
  volume = v;
  return true;
}

// Also refreshes savedVolume_, which is the answer when no audio can be read. With -600 saved and
// mute on, this returns -10000 and keeps -600.
int32_t CMediaGraph::GetVolume() {
  int32_t volume = 0;
  if (!ReadVolume(volume)) return savedVolume_;
  // While muted the graph is silent on purpose: the volume to come back to stays.
  if (!muted_) savedVolume_ = volume;
  return volume;
}

bool CMediaGraph::SetMute(bool on) {
  const bool wasMuted = muted_;
  // Kept even when there is no media to apply it to; the call then returns false.
  muted_ = on;
  if (state_ < 2) return false;
  if (on) {
    int32_t volume = 0;
    // Only the first mute saves the volume. A second SetMute(true) would read back -10000 and lose
    // the level to return to.
    if (!wasMuted && ReadVolume(volume)) savedVolume_ = volume;
    SetVolume(kSilent);
  } else {
    SetVolume(savedVolume_);
  }
  return true;
}

bool CMediaGraph::IsMuted() { return muted_; }

bool CMediaGraph::CreateGraph() { return false; }

bool CMediaGraph::ReleaseGraph() {
  // Listeners hear of the change while the interfaces are still held.
  SetState(kGraphNone);
  seeking_.Reset();
  events_.Reset();
  control_.Reset();
  builder_.Reset();
  filterGraph_.Reset();
  return true;
}

// Listeners are told before each object is deleted, so they can drop their pointers. Deleting a
// CFilterRender or CFileSource calls back into RemoveFilter, which takes their wrappers off
// filters_; the loop then deletes only what is left.
bool CMediaGraph::CloseSource() {
  Notify(kNotifyRenderRelease, this, 0);
  delete render_;
  render_ = nullptr;
  Notify(kNotifySourceRelease, this, 0);
  delete source_;
  source_ = nullptr;
  while (!filters_.IsEmpty()) {
    auto* wrapper = static_cast<CFilterWrapper*>(filters_.RemoveTail());
    // The graph has to give up its reference before the wrapper is deleted, since that may unload
    // the DLL holding the filter's code.
    if (filterGraph_ && wrapper->GetFilter() != nullptr) filterGraph_->RemoveFilter(wrapper->GetFilter());
    delete wrapper;
  }
  return true;
}

// On success the list answers for deleting the wrapper; on false it still belongs to the caller.
bool CMediaGraph::AddFilter(CFilterWrapper* wrapper) {
  if (wrapper == nullptr || wrapper->GetFilter() == nullptr || !filterGraph_) return false;
  if (ce::FAILED(filterGraph_->AddFilter(wrapper->GetFilter(), nullptr))) return false;
  filters_.AddTail(wrapper);
  return true;
}

CFilterWrapper* CMediaGraph::AddFilter(const char16_t* fileName, const ce::CLSID& clsid, const char16_t* name) {
  auto* wrapper = new CFilterWrapper(fileName != nullptr ? fileName : u"", clsid);
  if (!filterGraph_ || !wrapper->Load() ||
      ce::FAILED(filterGraph_->AddFilter(wrapper->GetFilter(), reinterpret_cast<ce::LPCWSTR>(name)))) {
    delete wrapper;
    return nullptr;
  }
  filters_.AddTail(wrapper);
  return wrapper;
}

// After true the caller owns the wrapper and must delete it. A wrapper that isn't listed gives
// false and the graph is left alone.
bool CMediaGraph::RemoveFilter(CFilterWrapper* wrapper) {
  if (wrapper == nullptr || !filters_.Remove(wrapper)) return false;
  if (filterGraph_ && wrapper->GetFilter() != nullptr) filterGraph_->RemoveFilter(wrapper->GetFilter());
  return true;
}

}  // namespace kinolet
