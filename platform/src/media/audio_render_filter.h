// The platform's audio renderer filter ("quartz.dll", CLSID_AudioRender and
// CLSID_DSoundRender): 44.1 kHz stereo 16-bit PCM from its input pin into the audio log, each
// sample at its stream time on the device clock, with the volume of IBasicAudio.
#pragma once

#include <memory>

#include "ce/media.h"
#include "ce/media_filters.h"
#include "platform/src/media/audio_decoder.h"
#include "platform/src/media/audio_renderer.h"
#include "platform/src/media/filter_base.h"

namespace ce::media {

class AudioRenderFilter final : public BaseFilter, public IBasicAudio {
 public:
  AudioRenderFilter();

  HRESULT QueryInterface(REFIID iid, LPVOID* object) override;
  ULONG AddRef() override { return BaseFilter::AddRef(); }
  ULONG Release() override { return BaseFilter::Release(); }

  HRESULT put_Volume(LONG volume) override;
  HRESULT get_Volume(LONG* volume) override;

  HRESULT CheckType(BasePin& pin, const AM_MEDIA_TYPE& type) override;
  HRESULT OnReceive(BasePin& pin, IMediaSample* sample) override;
  HRESULT OnEndOfStream(BasePin& pin) override;
  HRESULT OnBeginFlush(BasePin& pin) override;
  HRESULT OnEndFlush(BasePin& pin) override;

 protected:
  HRESULT OnStop() override;
  HRESULT OnPause(FILTER_STATE from) override;
  HRESULT OnRun(REFERENCE_TIME start) override;

 private:
  ~AudioRenderFilter() override;
  // Waits until the stream time is due while running; false when stopped or flushing.
  bool WaitDue(REFERENCE_TIME streamTime);
  void Note(const char* what);

  sim::DeviceState& device_;
  std::mutex mu_;
  std::unique_ptr<AudioRenderer> renderer_;
  LONG volume_ = 0;
  bool flushing_ = false;
  REFERENCE_TIME lastEnd_ = 0;  // stream time where the last sample rendered ends
  HANDLE wake_{};               // auto-reset: the state changed
};

}  // namespace ce::media
