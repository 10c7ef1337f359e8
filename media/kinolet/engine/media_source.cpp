// Building the file source: the reader, its pins, and the equalizer for audio-only media.
#include "media/kinolet/engine/media_source.h"

#include "media/kinolet/engine/media_graph.h"
#include "media/kinolet/engine/pin_wrapper.h"
#include "media/kinolet/engine/plugin_filters.h"

namespace kinolet {

// Opens a media file as the start of the graph. SetPath comes first, then Build loads the reader,
// adds it to the graph and picks the pins that a renderer will connect to. The pins are borrowed
// from the filter wrappers, so they are valid only until Close deletes those.
CMediaSource::CMediaSource(CMediaGraph* graph) : graph_(graph) {}
CMediaSource::~CMediaSource() = default;

bool CMediaSource::Build() { return false; }
bool CMediaSource::Close() { return true; }
void CMediaSource::SetPath(const char16_t* path) { path_ = CSimpleStr(path); }
const char16_t* CMediaSource::GetPath() { return path_.c_str(); }
int32_t CMediaSource::GetValue1() { return values_[0]; }
int32_t CMediaSource::GetValue2() { return values_[1]; }
int32_t CMediaSource::GetValue3() { return values_[2]; }
int32_t CMediaSource::GetValue4() { return values_[3]; }
int32_t CMediaSource::GetValue5() { return values_[4]; }
bool CMediaSource::HasVideo() { return videoPin_ != nullptr; }
bool CMediaSource::HasAudio() { return audioPin_ != nullptr; }
CPinWrapper* CMediaSource::GetVideoPin() { return videoPin_; }
CPinWrapper* CMediaSource::GetAudioPin() { return audioPin_; }
int32_t CMediaSource::Hook14() { return 0; }
intptr_t CMediaSource::Hook15(intptr_t value) { return value; }
intptr_t CMediaSource::Hook16(intptr_t value) { return value; }
intptr_t CMediaSource::Hook17(intptr_t value) { return value; }
intptr_t CMediaSource::Hook18(intptr_t value) { return value; }

CFileSource::CFileSource(CMediaGraph* graph) : CMediaSource(graph) {}

CFileSource::~CFileSource() { Close(); }

bool CFileSource::Build() {
  if (reader_ == nullptr) {
    reader_ = new CFileReaderFilter();
    if (!reader_->Load()) return false;
    if (!graph_->AddFilter(reader_)) return false;
  }
  // A file source learns its streams from the file, so the pins are asked for only afterwards.
  if (!reader_->LoadFile(path_.c_str())) return false;
  videoPin_ = reader_->GetVideoPin();
  audioPin_ = reader_->GetAudioPin();
  // A file with neither pin also returns true; HasVideo and HasAudio tell what was found.
  if (videoPin_ != nullptr || audioPin_ == nullptr) return true;
  InsertEqualizer();
  return true;
}

// The equalizer is optional: if a step fails, audioPin_ still names the reader's pin and Build
// succeeds without it.
void CFileSource::InsertEqualizer() {
  auto* equalizer = new CEqualizerFilter();
  bool added = false;
  bool ok = equalizer->Load();
  if (ok) ok = added = graph_->AddFilter(equalizer);
  if (ok) ok = audioPin_->Connect(equalizer->GetInputPin());
  if (ok) {
    equalizer_ = equalizer;
    // From here the renderer connects behind the equalizer, giving reader, equalizer, audio
    // renderer.
    audioPin_ = equalizer->GetOutputPin();
    return;
  }
  // Once added, the wrapper is on the graph's list and must leave it before being deleted.
  if (added) graph_->RemoveFilter(equalizer);
  delete equalizer;
}

bool CFileSource::Close() {
  // Cleared first, since deleting the wrappers below destroys these pins. The filters then go in
  // reverse order of building, and the nulled pointers let Close run again from the destructor.
  videoPin_ = audioPin_ = nullptr;
  if (equalizer_ != nullptr) {
    graph_->RemoveFilter(equalizer_);
    delete equalizer_;
    equalizer_ = nullptr;
  }
  if (reader_ != nullptr) {
    graph_->RemoveFilter(reader_);
    delete reader_;
    reader_ = nullptr;
  }
  return true;
}

}  // namespace kinolet
