// CMediaGraph: one filter graph of the platform's media layer: creation and release, filters
// added and removed, transport with its own state, seeking, volume and mute, the video window,
// and graph events turned into notifications. The player engine supplies graph creation, event
// handling and video-window placement.
#pragma once

#include <cstdint>
#include <string>

#include "ce/media.h"
#include "ce/media_filters.h"
#include "media/kinolet/engine/engine_codes.h"
#include "media/kinolet/engine/interface_ptr.h"
#include "media/kinolet/services/notifier.h"
#include "media/kinolet/services/simple_list.h"

namespace kinolet {

class CFilterWrapper;
class CPinWrapper;
class CMediaSource;
class CMediaRender;

class CMediaGraph : public CNotifier {
 public:
  CMediaGraph();
  virtual ~CMediaGraph();

  virtual bool Reserved1();
  virtual bool Close(intptr_t a, intptr_t b);
  virtual bool Run();
  virtual bool Stop(intptr_t a, intptr_t b);
  virtual bool Pause(intptr_t a, intptr_t b);
  virtual bool Rewind(intptr_t a, intptr_t b);
  virtual bool Resume();
  virtual bool PauseGraph(intptr_t a, intptr_t b);
  virtual bool StopGraph(intptr_t a, intptr_t b);
  virtual bool SetState(int32_t state);
  virtual int32_t GetState();
  virtual CMediaSource* GetSource();
  virtual CMediaRender* GetRender();
  virtual bool IsRunning();
  virtual bool RenderHook1(intptr_t a, intptr_t b);
  virtual bool RenderHook2(intptr_t a, intptr_t b);
  virtual bool RenderHook3(intptr_t a, intptr_t b);
  virtual bool RenderHook4(intptr_t a, intptr_t b);
  virtual bool RenderHook5(intptr_t a, intptr_t b);
  virtual bool RenderHook6(intptr_t a, intptr_t b);
  virtual bool RenderHook7(intptr_t a, intptr_t b);
  virtual bool Reserved22();
  virtual bool DisconnectPin(CPinWrapper* pin);
  virtual bool GetDuration(int64_t& duration);
  virtual bool GetCurrentPosition(int64_t& position);
  virtual bool SetPositions(int64_t start, int64_t stop);
  virtual bool HandleGraphEvents();
  virtual bool SetOwnerWindow(ce::HWND window);
  virtual bool SetKeepAspect(bool on);
  virtual bool SetFullScreen(ce::HWND window, int32_t how);
  virtual bool IsFullScreen();
  virtual bool GetKeepAspect();
  virtual bool SetNotifyWindow(ce::HWND window);
  virtual bool UpdateVideoWindow();
  virtual bool SetVolume(int32_t volume);
  virtual int32_t GetVolume();
  virtual bool SetMute(bool on);
  virtual bool IsMuted();
  virtual bool CreateGraph();
  virtual bool ReleaseGraph();
  virtual bool CloseSource();

  // Filters this graph added: the wrapper's filter under no name, appended to the list.
  bool AddFilter(CFilterWrapper* wrapper);
  // A new wrapper loaded from the plug-in and added under `name`; null when it does not load.
  CFilterWrapper* AddFilter(const char16_t* fileName, const ce::CLSID& clsid, const char16_t* name);
  // Removes a listed filter from the graph and the list without deleting it.
  bool RemoveFilter(CFilterWrapper* wrapper);
  int32_t GetFilterCount() const { return filters_.GetCount(); }
  CFilterWrapper* GetFilterAt(int32_t index) const { return static_cast<CFilterWrapper*>(filters_.GetAt(index)); }
  ce::IGraphBuilder* GetGraphBuilder() const { return builder_.Get(); }

 protected:
  // The video window and audio of the graph (fresh references), null without a graph.
  bool QueryVideoWindow(CInterfacePtr<ce::IVideoWindow>& window);
  bool QueryAudio(CInterfacePtr<ce::IBasicAudio>& audio);
  bool ReadVolume(int32_t& volume);

  bool muted_ = false;
  int32_t savedVolume_ = 0;
  CInterfacePtr<ce::IGraphBuilder> builder_;
  CInterfacePtr<ce::IMediaControl> control_;
  CInterfacePtr<ce::IMediaEventEx> events_;
  CInterfacePtr<ce::IMediaSeeking> seeking_;
  CInterfacePtr<ce::IFilterGraph> filterGraph_;
  CSimpleList filters_;
  int32_t state_ = kGraphNone;
  bool keepAspect_ = false;
  ce::HWND owner_{};
  ce::HWND notifyWindow_{};
  CMediaSource* source_ = nullptr;
  CMediaRender* render_ = nullptr;

 private:
  // Reacts to code 0 only: the sender that goes away is forgotten.
  CListener listener_;
};

}  // namespace kinolet
