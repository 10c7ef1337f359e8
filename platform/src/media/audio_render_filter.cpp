// The audio renderer filter.
#include "platform/src/media/audio_render_filter.h"

#include "ce/kernel.h"
#include "platform/sim/device_state.h"

namespace ce::media {

// Turns timed PCM samples from one input pin into rendered audio at the moment they are due.
// OnReceive blocks its caller in WaitDue until the device clock reaches the sample's start, then
// passes the data to an AudioRenderer. The state hooks and OnBeginFlush change what WaitDue checks
// and set the auto-reset wake_, so a blocked caller looks again. mu_ guards the renderer, volume,
// flush flag and last end time, and is not held during a wait.
AudioRenderFilter::AudioRenderFilter() : BaseFilter(CLSID_AudioRender), device_(*sim::Guest().device) {
  wake_ = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  AddPin(PINDIR_INPUT, u"Audio Input", {PcmType(kOutputRate, kOutputChannels)});
}

AudioRenderFilter::~AudioRenderFilter() { CloseHandle(wake_); }

// IBasicAudio is a second base and needs its own cast; IUnknown goes to BaseFilter, so the
// object's identity stays one pointer.
HRESULT AudioRenderFilter::QueryInterface(REFIID iid, LPVOID* object) {
  if (object != nullptr && iid == IID_IBasicAudio) {
    *object = static_cast<IBasicAudio*>(this);
    AddRef();
    return S_OK;
  }
  return BaseFilter::QueryInterface(iid, object);
}

// Works before any renderer exists: the value is stored, and each later Render call gets it.
HRESULT AudioRenderFilter::put_Volume(LONG volume) {
  if (volume > 0 || volume < -10000) return E_INVALIDARG;
  std::lock_guard lock(mu_);
  volume_ = volume;
  if (renderer_) renderer_->Note("volume " + std::to_string(volume));
  return S_OK;
}

HRESULT AudioRenderFilter::get_Volume(LONG* volume) {
  if (volume == nullptr) return E_POINTER;
  std::lock_guard lock(mu_);
  *volume = volume_;
  return S_OK;
}

HRESULT AudioRenderFilter::CheckType(BasePin&, const AM_MEDIA_TYPE& type) {
  // The block size is checked before the cast below reads the format fields.
  if (!(type.majortype == MEDIATYPE_Audio) || !(type.formattype == FORMAT_WaveFormatEx) ||
      type.cbFormat < sizeof(WAVEFORMATEX_MEDIA) || type.pbFormat == nullptr) {
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  const auto* w = reinterpret_cast<const WAVEFORMATEX_MEDIA*>(type.pbFormat);
  const bool ok = w->wFormatTag == 1 && w->nChannels == kOutputChannels && w->nSamplesPerSec == kOutputRate &&
                  w->wBitsPerSample == 16;
  return ok ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Creates the renderer on first use. It takes mu_, which is not recursive, so callers must not
// hold it.
void AudioRenderFilter::Note(const char* what) {
  std::lock_guard lock(mu_);
  if (!renderer_) renderer_ = std::make_unique<AudioRenderer>(device_, u"filter graph");
  renderer_->Note(what);
}

HRESULT AudioRenderFilter::OnStop() {
  Note("stop");
  SetEvent(wake_);
  return S_OK;
}

HRESULT AudioRenderFilter::OnPause(FILTER_STATE) {
  Note("pause");
  SetEvent(wake_);
  return S_OK;
}

HRESULT AudioRenderFilter::OnRun(REFERENCE_TIME) {
  Note("run");
  SetEvent(wake_);
  return S_OK;
}

// Flags and state change before wake_ is set, and the event stays set until a wait consumes it, so
// a change just before a wait is not lost.
bool AudioRenderFilter::WaitDue(REFERENCE_TIME streamTime) {
  for (;;) {
    {
      std::lock_guard lock(mu_);
      if (flushing_) return false;
    }
    const FILTER_STATE state = State();
    if (state == State_Stopped_F) return false;
    if (state == State_Paused_F) {
      WaitForSingleObject(wake_, INFINITE);
      continue;
    }
    // StartTime is read again on each pass, so after a pause the due time follows the new Run.
    if (WaitUntilDeviceTime(wake_, StartTime() + streamTime)) return true;
  }
}

HRESULT AudioRenderFilter::OnReceive(BasePin&, IMediaSample* sample) {
  REFERENCE_TIME start = 0, end = 0;
  BYTE* data = nullptr;
  if (FAILED(sample->GetTime(&start, &end)) || FAILED(sample->GetPointer(&data))) return E_POINTER;
  if (!WaitDue(start)) return S_FALSE;
  // Four bytes make a frame: 4096 bytes give 1024 frames.
  const auto frames = static_cast<size_t>(sample->GetActualDataLength()) / (2 * kOutputChannels);
  std::lock_guard lock(mu_);
  if (!renderer_) renderer_ = std::make_unique<AudioRenderer>(device_, u"filter graph");
  renderer_->Render(reinterpret_cast<const int16_t*>(data), frames, volume_);
  lastEnd_ = end;
  return S_OK;
}

HRESULT AudioRenderFilter::OnEndOfStream(BasePin&) {
  REFERENCE_TIME end = 0;
  {
    std::lock_guard lock(mu_);
    end = lastEnd_;
  }
  // The end comes when the last sample has played.
  if (!WaitDue(end)) return S_FALSE;
  Note("complete");
  NotifyGraph(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

HRESULT AudioRenderFilter::OnBeginFlush(BasePin&) {
  {
    std::lock_guard lock(mu_);
    flushing_ = true;
    // Without this, an end of stream right after the flush would wait for the old sample's end.
    lastEnd_ = 0;
  }
  SetEvent(wake_);
  return S_OK;
}

// A wake_ still set from the flush costs WaitDue only one extra pass.
HRESULT AudioRenderFilter::OnEndFlush(BasePin&) {
  std::lock_guard lock(mu_);
  flushing_ = false;
  return S_OK;
}

}  // namespace ce::media
