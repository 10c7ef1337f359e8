#include "media/kinolet/screens/engine_port.h"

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
  if (CFileReaderFilter* reader = engine_.GetFileReaderFilter()) reader->SetPlaySpeed(mode, speed);
}

void CEnginePort::StartRender() {
  if (CVideoRenderFilter* render = engine_.GetVideoRenderFilter()) render->StartRender();
}

}  // namespace kinolet
