// Rendering a source: video pin to the video renderer, audio pin to the audio renderer.
#include "media/kinolet/engine/media_render.h"

#include "ce/media_filters.h"
#include "media/kinolet/engine/media_graph.h"
#include "media/kinolet/engine/media_source.h"
#include "media/kinolet/engine/pin_wrapper.h"
#include "media/kinolet/engine/plugin_filters.h"

namespace kinolet {

// Joins a source's pins to renderer filters. The base class supplies neutral answers, and
// CFilterRender does the work: Render asks the source for its pins, so the source must be built
// first, then creates the renderers needed, adds them to the graph and connects them. Close undoes
// this, and the graph must still exist when it runs.
CMediaRender::CMediaRender(CMediaGraph* graph) : graph_(graph) {}
CMediaRender::~CMediaRender() = default;

bool CMediaRender::Close() { return true; }
void CMediaRender::SetName(const char16_t* name) { name_ = CSimpleStr(name); }
const char16_t* CMediaRender::GetName() { return name_.c_str(); }
int32_t CMediaRender::Reserved4() { return 0; }
int32_t CMediaRender::Reserved5() { return 0; }
int32_t CMediaRender::Reserved6() { return 0; }
bool CMediaRender::Render(CMediaSource*) { return false; }
uint8_t CMediaRender::GetFlag1() { return flags_[0]; }
uint8_t CMediaRender::GetFlag2() { return flags_[1]; }
int32_t CMediaRender::Hook10(intptr_t, intptr_t) { return 0; }
int32_t CMediaRender::Hook11(intptr_t, intptr_t) { return 0; }
int32_t CMediaRender::Hook12(intptr_t, intptr_t) { return 0; }
int32_t CMediaRender::Hook13(intptr_t, intptr_t) { return 0; }
int32_t CMediaRender::Hook14(intptr_t, intptr_t) { return 0; }
int32_t CMediaRender::Hook15(intptr_t, intptr_t) { return 0; }
int32_t CMediaRender::Hook16(intptr_t, intptr_t) { return 0; }

CFilterRender::CFilterRender(CMediaGraph* graph) : CMediaRender(graph) {}
// Called here because a base destructor can no longer reach this override.
CFilterRender::~CFilterRender() { Close(); }

bool CFilterRender::Render(CMediaSource* source) {
  if (source == nullptr) return false;
  CPinWrapper* videoPin = source->GetVideoPin();
  CPinWrapper* audioPin = source->GetAudioPin();
  if (videoPin != nullptr) {
    if (video_ == nullptr) {
      auto* video = new CVideoRenderFilter();
      if (!video->Load()) {
        delete video;
        return false;
      }
      // Stored before the next steps, so that Close cleans up the renderer if adding or connecting
      // it fails.
      video_ = video;
      if (!graph_->AddFilter(video_)) return false;
      if (!videoPin->Connect(video_->GetInputPin())) return false;
    }
  }
  // Video alone counts as success; a source with neither pin gives false.
  if (audioPin == nullptr) return videoPin != nullptr;
  if (audio_ == nullptr) {
    audio_ = graph_->AddFilter(u"Quartz.dll", ce::CLSID_AudioRender, u"Audio Renderer");
    // The DirectSound renderer is the second choice, tried only when the first can't be loaded or
    // added.
    if (audio_ == nullptr) audio_ = graph_->AddFilter(u"Quartz.dll", ce::CLSID_DSoundRender, u"Audio Renderer");
    if (audio_ == nullptr) return false;
  }
  return audioPin->Connect(audio_->GetInputPin());
}

bool CFilterRender::Close() {
  for (CFilterWrapper* filter : {static_cast<CFilterWrapper*>(video_), audio_}) {
    if (filter == nullptr) continue;
    // Takes the wrapper off the graph's list, which would otherwise delete it a second time. For a
    // renderer that was never added this only returns false.
    graph_->RemoveFilter(filter);
    delete filter;
  }
  video_ = nullptr;
  audio_ = nullptr;
  return true;
}

}  // namespace kinolet
