// A filter graph that records the calls made to it, and a player that uses it.
#pragma once

#include <string>
#include <vector>

#include "ce/media.h"
#include "media/tunedeck/player/graph_player.h"

namespace tunedeck::test {

// Records the calls; answers from its fields.
class FakeGraph final : public ce::IGraphBuilder,
                        public ce::IMediaControl,
                        public ce::IMediaEventEx,
                        public ce::IMediaSeeking,
                        public ce::IBasicAudio,
                        public ce::IVideoWindow {
 public:
  ce::HRESULT QueryInterface(ce::REFIID iid, ce::LPVOID* o) override {
    // Each interface is a separate base with its own vtable, so each branch casts to the exact
    // base asked for before storing it in the untyped pointer; storing plain this would hand out
    // the wrong table. An unlisted id returns before the count changes.
    if (iid == ce::IID_IGraphBuilder)
      *o = static_cast<ce::IGraphBuilder*>(this);
    else if (iid == ce::IID_IMediaControl)
      *o = static_cast<ce::IMediaControl*>(this);
    else if (iid == ce::IID_IMediaEventEx)
      *o = static_cast<ce::IMediaEventEx*>(this);
    else if (iid == ce::IID_IMediaSeeking)
      *o = static_cast<ce::IMediaSeeking*>(this);
    else if (iid == ce::IID_IBasicAudio)
      *o = static_cast<ce::IBasicAudio*>(this);
    else if (iid == ce::IID_IVideoWindow)
      *o = static_cast<ce::IVideoWindow*>(this);
    else
      return ce::E_NOINTERFACE;
    ++refs;
    return ce::S_OK;
  }
  ce::ULONG AddRef() override { return ++refs; }
  // Only counts and never deletes at 0, because the graph is a member of FakePlayer and not a heap
  // object. A test can read refs after Close to see that nothing is still held.
  ce::ULONG Release() override { return --refs; }
  ce::HRESULT RenderFile(ce::LPCWSTR, ce::LPCWSTR) override { return renderResult; }
  ce::HRESULT Run() override { return Log("run"); }
  ce::HRESULT Pause() override { return Log("pause"); }
  ce::HRESULT Stop() override { return Log("stop"); }
  ce::HRESULT GetState(ce::LONG, ce::OAFilterState*) override { return ce::S_OK; }
  ce::HRESULT GetEvent(ce::LONG* code, ce::LONG_PTR* p1, ce::LONG_PTR* p2, ce::LONG) override {
    // An empty queue answers with a failure, which ends a loop that drains events. A queued code
    // is handed out once, in order, with both parameters 0.
    if (events.empty()) return ce::E_ABORT;
    *code = events.front();
    *p1 = *p2 = 0;
    events.erase(events.begin());
    return ce::S_OK;
  }
  ce::HRESULT FreeEventParams(ce::LONG, ce::LONG_PTR, ce::LONG_PTR) override { return ce::S_OK; }
  ce::HRESULT SetNotifyWindow(ce::HWND, ce::LONG msg, ce::LONG_PTR) override {
    notifyMessage = msg;
    return ce::S_OK;
  }
  // Fails, so the length has to come from GetAvailable, which answers with latest.
  ce::HRESULT GetDuration(ce::LONGLONG*) override { return ce::E_NOTIMPL; }
  ce::HRESULT GetCurrentPosition(ce::LONGLONG* c) override {
    *c = position;
    return ce::S_OK;
  }
  ce::HRESULT SetPositions(ce::LONGLONG* c, ce::DWORD, ce::LONGLONG*, ce::DWORD) override {
    // The flags and the stop position are ignored: the first value is taken as an absolute
    // position.
    calls.push_back("seek " + std::to_string(*c));
    position = *c;
    return ce::S_OK;
  }
  ce::HRESULT GetAvailable(ce::LONGLONG* e, ce::LONGLONG* l) override {
    *e = 0;
    *l = latest;
    return ce::S_OK;
  }
  ce::HRESULT put_Volume(ce::LONG v) override {
    calls.push_back("volume " + std::to_string(v));
    return ce::S_OK;
  }
  ce::HRESULT get_Volume(ce::LONG*) override { return ce::S_OK; }
  ce::HRESULT SetWindowPosition(ce::LONG, ce::LONG, ce::LONG, ce::LONG) override { return ce::S_OK; }
  ce::HRESULT GetWindowPosition(ce::LONG*, ce::LONG*, ce::LONG*, ce::LONG*) override { return ce::S_OK; }
  ce::HRESULT put_Owner(ce::HWND) override { return ce::S_OK; }

  ce::HRESULT Log(const char* what) {
    calls.emplace_back(what);
    return ce::S_OK;
  }
  int refs = 0;
  ce::HRESULT renderResult = ce::S_OK;
  ce::LONGLONG latest = 300'000'000;  // 30 s
  // In 100-ns units like latest. It does not advance after Run; it changes only through
  // SetPositions or when a test assigns it.
  ce::LONGLONG position = 0;
  ce::LONG notifyMessage = 0;
  std::vector<ce::LONG> events;
  std::vector<std::string> calls;
};

class FakePlayer : public tunedeck::CGraphPlayer {
 public:
  ~FakePlayer() override { Close(); }  // the graph goes before the base
  FakeGraph graph;

 protected:
  ce::HRESULT CreateGraph(ce::IGraphBuilder** out) override {
    // The same object is handed out each time, so calls and position carry over from one open to
    // the next and tests clear calls first. The count restarts at 1 for the reference the caller
    // receives.
    graph.refs = 1;
    *out = &graph;
    return ce::S_OK;
  }
};

}  // namespace tunedeck::test
