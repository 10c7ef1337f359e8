// Opening media, the renderer hooks of the transport, graph events and the video window.
#include "media/kinolet/engine/player_engine.h"

#include "ce/kernel.h"
#include "ce/loader.h"
#include "ce/windows.h"
#include "media/kinolet/engine/filter_wrapper.h"
#include "media/kinolet/engine/media_render.h"
#include "media/kinolet/engine/media_source.h"
#include "media/kinolet/engine/plugin_filters.h"
#include "media/kinolet/library/media_item.h"
#include "media/kinolet/services/app_path.h"
#include "media/kinolet/services/status_message.h"

namespace kinolet {
namespace {

constexpr ce::DWORD kOpenSleepMs = 100;
constexpr ce::DWORD kAllContexts =
    ce::CLSCTX_INPROC_SERVER | ce::CLSCTX_INPROC_HANDLER | ce::CLSCTX_LOCAL_SERVER | ce::CLSCTX_REMOTE_SERVER;
constexpr ce::LONG_PTR kUndecodable = 513;
constexpr ce::LONG kTrickEndEvent = 257;

using GetClassObjectProc = ce::HRESULT (*)(ce::REFCLSID clsid, ce::REFIID iid, ce::LPVOID* object);

}  // namespace

CPlayerEngine::CPlayerEngine() = default;

CPlayerEngine::~CPlayerEngine() {
  // The graph and its filters go before the runtime module that made them.
  Close(0, 0);
  // runtime_ is null when the graph came from CoCreateInstance or none was made, and then there is
  // nothing to unload.
  if (runtime_ != ce::HMODULE{}) ce::FreeLibrary(runtime_);
}

// Null until OpenPath has created a file source and again after CloseSource, so callers test the
// result, as Pause does.
CFileReaderFilter* CPlayerEngine::GetFileReaderFilter() const {
  return fileSource_ != nullptr ? fileSource_->GetReader() : nullptr;
}
CEqualizerFilter* CPlayerEngine::GetEqualizerFilter() const {
  return fileSource_ != nullptr ? fileSource_->GetEqualizer() : nullptr;
}
CVideoRenderFilter* CPlayerEngine::GetVideoRenderFilter() const {
  return filterRender_ != nullptr ? filterRender_->GetVideoRenderer() : nullptr;
}

// ---- Transport with the renderer's hooks ---------------------------------------------------

bool CPlayerEngine::Run() {
  // The renderer is started before the graph runs; without a video renderer the call goes straight
  // to the base class.
  if (CVideoRenderFilter* video = GetVideoRenderFilter()) video->StartRender();
  return CMediaGraph::Run();
}

bool CPlayerEngine::Resume() {
  if (CVideoRenderFilter* video = GetVideoRenderFilter()) video->StartRender();
  return CMediaGraph::Resume();
}

// The renderer is told first, while the graph is still in its old state. It receives `a` narrowed
// to 32 bits, and the base class gets both values whole.
bool CPlayerEngine::Stop(intptr_t a, intptr_t b) {
  if (CVideoRenderFilter* video = GetVideoRenderFilter()) video->StopRender(static_cast<int32_t>(a));
  return CMediaGraph::Stop(a, b);
}

bool CPlayerEngine::Pause(intptr_t a, intptr_t b) {
  if (CVideoRenderFilter* video = GetVideoRenderFilter()) video->StopRender(static_cast<int32_t>(a));
  const bool paused = CMediaGraph::Pause(a, b);
  // The reader gets its hint after the graph's own pause, even when that pause failed. The hint
  // does not change the result.
  if (CFileReaderFilter* reader = GetFileReaderFilter()) reader->OnPause();
  return paused;
}

bool CPlayerEngine::Rewind(intptr_t a, intptr_t b) {
  if (CVideoRenderFilter* video = GetVideoRenderFilter()) video->StopRender(static_cast<int32_t>(a));
  return CMediaGraph::Rewind(a, b);
}

bool CPlayerEngine::PauseGraph(intptr_t a, intptr_t b) {
  if (CVideoRenderFilter* video = GetVideoRenderFilter()) video->StopRender(static_cast<int32_t>(a));
  return CMediaGraph::PauseGraph(a, b);
}

bool CPlayerEngine::StopGraph(intptr_t a, intptr_t b) {
  if (CVideoRenderFilter* video = GetVideoRenderFilter()) video->StopRender(static_cast<int32_t>(a));
  return CMediaGraph::StopGraph(a, b);
}

// ---- Graph ---------------------------------------------------------------------------------

bool CPlayerEngine::CreateGraph() {
  if (builder_) return true;
  // A module that produced a graph stays loaded, so later graphs come from the same one without a
  // new search.
  if (runtime_ == ce::HMODULE{}) {
    const std::u16string app = CAppPath::GetAppDir();
    // The bare name follows the system's DLL search, then come the Filters folder and the program
    // folder. The first that loads wins.
    const std::u16string tries[] = {u"quartz.dll", app + u"\\Filters" + u"\\quartz.dll", app + u"\\quartz.dll"};
    for (const std::u16string& path : tries) {
      runtime_ = ce::LoadLibrary(reinterpret_cast<ce::LPCWSTR>(path.c_str()));
      if (runtime_ != ce::HMODULE{}) break;
    }
  }
  if (runtime_ != ce::HMODULE{}) {
    // The class factory is taken straight from the DLL's export, so this path does not need the
    // filter graph class to be registered.
    auto proc = reinterpret_cast<GetClassObjectProc>(ce::GetProcAddress(runtime_, "DllGetClassObject"));
    CInterfacePtr<ce::IClassFactory> factory;
    if (proc != nullptr && ce::SUCCEEDED(proc(ce::CLSID_FilterGraph, ce::IID_IClassFactory, factory.Out())) &&
        factory) {
      factory->CreateInstance(nullptr, ce::IID_IGraphBuilder, builder_.Out());
    }
    if (!builder_) {
      ce::FreeLibrary(runtime_);
      runtime_ = {};
    }
  }
  // Reached without a builder when no module loaded or the loaded one made no graph. COM then
  // looks up the registered class, and only its failure posts the message.
  if (!builder_ && ce::FAILED(ce::CoCreateInstance(ce::CLSID_FilterGraph, nullptr, kAllContexts, ce::IID_IGraphBuilder,
                                                   builder_.Out()))) {
    TheStatusMessage().Post(u"It couldn't find the directshow in the machine!");
    return false;
  }
  // All four are interfaces of the one graph object. The state moves to kGraphCreated only when
  // each was found; the first one missing ends the method with false.
  if (!control_.QueryFrom(builder_.Get(), ce::IID_IMediaControl) ||
      !events_.QueryFrom(builder_.Get(), ce::IID_IMediaEventEx) ||
      !seeking_.QueryFrom(builder_.Get(), ce::IID_IMediaSeeking) ||
      !filterGraph_.QueryFrom(builder_.Get(), ce::IID_IFilterGraph)) {
    return false;
  }
  return SetState(kGraphCreated);
}

bool CPlayerEngine::CloseSource() {
  CMediaGraph::CloseSource();
  // These are typed pointers beside source_ and render_. With them null, the getters return null
  // and later transport calls skip the plug-ins.
  fileSource_ = nullptr;
  filterRender_ = nullptr;
  return true;
}

bool CPlayerEngine::Open(CMediaItem* item, intptr_t a) {
  if (item == nullptr) return false;
  // The item's address becomes OpenPath's `a` and this method's `a` becomes its `b`; the pair ends
  // up in Stop.
  return OpenPath(item->GetPath().c_str(), reinterpret_cast<intptr_t>(item), a);
}

// Tears down the old media, then builds source, renderer and graph anew, with a notification after
// each stage. A false return leaves what was built so far in the members, and the next OpenPath
// deletes it.
bool CPlayerEngine::OpenPath(const char16_t* path, intptr_t a, intptr_t b) {
  // Stop comes while the old renderer still exists, because its hook reaches the plug-in through
  // filterRender_.
  Stop(a, b);
  ce::Sleep(kOpenSleepMs);
  // Listeners hear of the release before the object is deleted, so they can still let go of what
  // they took from it. The source below follows the same order.
  Notify(kNotifyRenderRelease, this, 0);
  if (render_ != nullptr) render_->Close();
  delete render_;
  render_ = nullptr;
  filterRender_ = nullptr;
  Notify(kNotifySourceRelease, this, 0);
  if (source_ != nullptr) source_->Close();
  delete source_;
  source_ = nullptr;
  fileSource_ = nullptr;
  // CreateGraph returns at once while builder_ is set, so the old graph has to be released for a
  // new one to be made.
  ReleaseGraph();
  if (!CreateGraph()) return false;

  auto* source = new CFileSource(this);
  // Both members are set before Build, so a source whose Build fails is still owned by source_ and
  // is not leaked.
  source_ = fileSource_ = source;
  source->SetPath(path);
  if (!source->Build()) return false;
  Notify(kNotifySourceBuilt, this, 0);

  auto* render = new CFilterRender(this);
  render_ = filterRender_ = render;
  if (!render->Render(source)) return false;
  Notify(kNotifyRenderersConnected, this, 0);

  // UpdateVideoWindow turns back while the state is kGraphCreated or lower, so the state is set
  // before that call.
  SetState(kGraphStopped);
  Notify(kNotifyMediaOpened, this, 0);
  // The result is not used: a window that could not be placed does not fail the open.
  UpdateVideoWindow();
  return true;
}

bool CPlayerEngine::HasVideo() { return source_ != nullptr && source_->HasVideo(); }

// Empties the event queue and returns without waiting. True means the queue was looked at, even if
// it held nothing.
bool CPlayerEngine::HandleGraphEvents() {
  if (state_ <= kGraphCreated || !events_) return false;
  ce::LONG code = 0;
  ce::LONG_PTR p1 = 0, p2 = 0;
  // A listener may close the graph while it is told of an event: the events object is held
  // for the loop, which ends when the graph went.
  CInterfacePtr<ce::IMediaEventEx> events;
  events_->AddRef();
  events.Attach(events_.Get());
  // The timeout of 0 makes GetEvent fail at once on an empty queue, which ends the loop. events_
  // is tested anew each round because a listener may have closed the graph.
  while (events_ && ce::SUCCEEDED(events->GetEvent(&code, &p1, &p2, 0))) {
    if (code == ce::EC_COMPLETE) {
      Notify(kNotifyMediaComplete, this, 0);
    } else if (code == ce::EC_ERRORABORT) {
      // Both parameters must match: E_FAIL with 513 gives kNotifyUndecodable, while E_FAIL with
      // another value, or another error with 513, gives kNotifyGraphError.
      const bool undecodable = static_cast<ce::HRESULT>(p1) == ce::E_FAIL && p2 == kUndecodable;
      Notify(undecodable ? kNotifyUndecodable : kNotifyGraphError, this, 0);
    } else if (code == kTrickEndEvent) {
      Notify(kNotifyTrickEnd, this, 0);
    }
    // GetEvent may allocate the parameters, so they are freed for every code, handled or not, and
    // only after they were read. The held `events` keeps this call valid when events_ is gone.
    events->FreeEventParams(code, p1, p2);
  }
  return true;
}

bool CPlayerEngine::UpdateVideoWindow() {
  if (state_ <= kGraphCreated) return false;
  CInterfacePtr<ce::IVideoWindow> video;
  if (!QueryVideoWindow(video)) return false;
  if (notifyWindow_ != ce::HWND{}) {
    // The graph posts kMsgGraphEvent to this window when events are waiting; the message drain
    // sends it the video window's mouse and keyboard messages too.
    events_->SetNotifyWindow(notifyWindow_, static_cast<ce::LONG>(kMsgGraphEvent), 0);
    video->put_MessageDrain(notifyWindow_);
  }
  if (owner_ != ce::HWND{}) {
    ce::InvalidateRect(owner_, nullptr, ce::TRUE);
    video->put_Owner(owner_);
    // The style is replaced as a whole, so the video loses its caption and border and sits in the
    // owner as a child. Its position then counts from the owner's client area: a 320 by 240 client
    // gives 0, 0, 320, 240.
    video->put_WindowStyle(static_cast<ce::LONG>(ce::WS_CHILD));
    ce::RECT client{};
    ce::GetClientRect(owner_, &client);
    const bool placed = ce::SUCCEEDED(
        video->SetWindowPosition(client.left, client.top, client.right - client.left, client.bottom - client.top));
    video->put_Visible(-1);
    video->SetWindowForeground(-1);
    return placed;
  }
  // Without an owner the video would be a top-level window of its own. It is hidden, and AutoShow
  // off keeps it from appearing when the graph runs.
  video->put_Visible(0);
  video->put_AutoShow(0);
  return true;
}

bool CPlayerEngine::SwitchFullScreen(ce::HWND window, int32_t how) {
  if (state_ < 2 || !HasVideo()) return false;
  CInterfacePtr<ce::IVideoWindow> video;
  if (!QueryVideoWindow(video)) return false;
  video->put_Visible(0);
  // Any non-null window turns full screen on and a null one turns it off (-1 and 0 are the
  // automation true and false). The handle itself goes only to the listeners.
  video->put_FullScreenMode(window != ce::HWND{} ? -1 : 0);
  video->put_Visible(-1);
  Notify(kNotifyFullScreen, this, static_cast<intptr_t>(window.value));
  (void)how;
  return true;
}

}  // namespace kinolet
