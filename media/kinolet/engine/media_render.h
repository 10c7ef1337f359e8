// CMediaRender and CFilterRender: the render side of the player's graph, the video renderer
// plug-in for media with video and the platform's audio renderer for media with sound.
#pragma once

#include <cstdint>

#include "media/kinolet/services/simple_str.h"

namespace kinolet {

// Gives the graph one interface for rendering a source, with defaults in CMediaRender and renderer
// filters in CFilterRender. The graph holds the object by base pointer, forwards its render hooks
// to it and deletes it through the virtual destructor.
class CMediaGraph;
class CMediaSource;
class CFilterWrapper;
class CVideoRenderFilter;

class CMediaRender {
 public:
  explicit CMediaRender(CMediaGraph* graph);
  virtual ~CMediaRender();
  CMediaRender(const CMediaRender&) = delete;
  CMediaRender& operator=(const CMediaRender&) = delete;

  virtual bool Close();
  virtual void SetName(const char16_t* name);
  virtual const char16_t* GetName();
  virtual int32_t Reserved4();
  virtual int32_t Reserved5();
  virtual int32_t Reserved6();
  virtual bool Render(CMediaSource* source);
  virtual uint8_t GetFlag1();
  virtual uint8_t GetFlag2();
  virtual int32_t Hook10(intptr_t a, intptr_t b);
  virtual int32_t Hook11(intptr_t a, intptr_t b);
  virtual int32_t Hook12(intptr_t a, intptr_t b);
  virtual int32_t Hook13(intptr_t a, intptr_t b);
  virtual int32_t Hook14(intptr_t a, intptr_t b);
  virtual int32_t Hook15(intptr_t a, intptr_t b);
  virtual int32_t Hook16(intptr_t a, intptr_t b);

 protected:
  // Not owned. It must outlive this object, because ~CFilterRender still calls RemoveFilter on it.
  CMediaGraph* graph_;
  CSimpleStr name_;
  uint8_t flags_[2] = {0, 0};
};

class CFilterRender : public CMediaRender {
 public:
  explicit CFilterRender(CMediaGraph* graph);
  ~CFilterRender() override;

  bool Close() override;
  bool Render(CMediaSource* source) override;

  CVideoRenderFilter* GetVideoRenderer() const { return video_; }
  CFilterWrapper* GetAudioRenderer() const { return audio_; }

 private:
  // Both renderers are created on demand by Render and deleted by Close, although the graph lists
  // them too while they are in use.
  CVideoRenderFilter* video_ = nullptr;
  CFilterWrapper* audio_ = nullptr;
};

}  // namespace kinolet
