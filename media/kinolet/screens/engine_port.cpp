#include "media/kinolet/screens/engine_port.h"

#include "media/kinolet/engine/engine_codes.h"
#include "media/kinolet/engine/plugin_filters.h"

namespace kinolet {

int64_t CEnginePort::GetDuration() const {
  int64_t d = 0;
  return engine_.GetDuration(d) ? d : 0;
}

int64_t CEnginePort::GetCurrentPosition() const {
  int64_t p = 0;
  return engine_.GetCurrentPosition(p) ? p : 0;
}

bool CEnginePort::HasFileReader() const { return engine_.GetFileReaderFilter() != nullptr; }

int64_t CEnginePort::GetReaderPosition() const {
  int64_t p = 0;
  if (CFileReaderFilter* reader = engine_.GetFileReaderFilter()) reader->GetCurrentPosition(p);
  return p;
}

void CEnginePort::SetReaderPosition(int64_t position) {
  if (CFileReaderFilter* reader = engine_.GetFileReaderFilter()) reader->SetPosition(position);
}

void CEnginePort::EnableTrickPlay(bool forward) {
  if (CFileReaderFilter* reader = engine_.GetFileReaderFilter()) reader->EnableTrickPlay(forward);
}

void CEnginePort::SetPlaySpeed(int32_t mode, int32_t speed) {
  CFileReaderFilter* reader = engine_.GetFileReaderFilter();
  if (reader == nullptr) return;
  // The reader takes backward speeds as negative numbers.
  const int32_t magnitude = speed < 0 ? -speed : speed;
  if (!reader->SetPlaySpeed(mode, mode == kSpeedBackward ? -magnitude : speed)) return;
  fastMotion_ = mode != kSpeedNormal;
  // The reader streams fast motion only in a running graph; the ladder stops the graph first.
  if (fastMotion_ && engine_.GetState() != kGraphRunning) engine_.Run();
}

void CEnginePort::Stop() {
  // A stop rewinds the reader; during fast motion the next step goes on from where it got.
  if (!fastMotion_ || !HasFileReader()) {
    engine_.Stop(0, 0);
    return;
  }
  const int64_t position = GetReaderPosition();
  engine_.Stop(0, 0);
  SetReaderPosition(position);
}

void CEnginePort::StartRender() {
  if (CVideoRenderFilter* render = engine_.GetVideoRenderFilter()) render->StartRender();
}

}  // namespace kinolet
