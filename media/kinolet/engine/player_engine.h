// CPlayerEngine: the video player's one playback engine. It builds a graph per media item (a
// file source, the video renderer plug-in, the platform's audio renderer), hooks the renderer
// into every transport call, places the video window and turns graph events into
// notifications.
#pragma once

#include <cstdint>

#include "media/kinolet/engine/media_graph.h"

namespace kinolet {

class CMediaItem;
class CFileSource;
class CFilterRender;
class CFileReaderFilter;
class CEqualizerFilter;
class CVideoRenderFilter;

class CPlayerEngine : public CMediaGraph {
 public:
  CPlayerEngine();
  ~CPlayerEngine() override;

  bool Run() override;
  bool Stop(intptr_t a, intptr_t b) override;
  bool Pause(intptr_t a, intptr_t b) override;
  bool Rewind(intptr_t a, intptr_t b) override;
  bool Resume() override;
  bool PauseGraph(intptr_t a, intptr_t b) override;
  bool StopGraph(intptr_t a, intptr_t b) override;
  bool HandleGraphEvents() override;
  bool UpdateVideoWindow() override;
  bool CreateGraph() override;
  bool CloseSource() override;

  virtual bool Open(CMediaItem* item, intptr_t a);
  virtual bool HasVideo();
  virtual bool SwitchFullScreen(ce::HWND window, int32_t how);

  // Opens a path directly (the item's path is all Open uses); a and b go to the first Stop.
  bool OpenPath(const char16_t* path, intptr_t a = 0, intptr_t b = 0);

  CFileReaderFilter* GetFileReaderFilter() const;
  CEqualizerFilter* GetEqualizerFilter() const;
  CVideoRenderFilter* GetVideoRenderFilter() const;

 private:
  CFileSource* fileSource_ = nullptr;
  CFilterRender* filterRender_ = nullptr;
  ce::HMODULE runtime_{};
};

}  // namespace kinolet
