// "ksFltEQ.dll": the equalizer filter between the file reader's audio pin and the audio
// renderer. Its gains come from "EQSettings" under HKEY_CURRENT_USER\Software\Equalizer,
// read again whenever the named event "EQSettingsChanged" is set.
#pragma once

#include <mutex>

#include "platform/plugins/ks_flt_eq/equalizer_bands.h"
#include "platform/src/media/filter_base.h"
#include "plugins/ks_filter_interfaces.h"

namespace ks {

class EqualizerFilter final : public ce::media::BaseFilter, public IKsEqualizer {
 public:
  EqualizerFilter();

  HRESULT QueryInterface(ce::REFIID iid, ce::LPVOID* object) override;
  ce::ULONG AddRef() override { return BaseFilter::AddRef(); }
  ce::ULONG Release() override { return BaseFilter::Release(); }

  HRESULT SetValues(LONG band, LONG gain) override;
  HRESULT GetBandLevels(LONG* levels) override;

  HRESULT CheckType(ce::media::BasePin& pin, const ce::AM_MEDIA_TYPE& type) override;
  HRESULT OnReceive(ce::media::BasePin& pin, ce::IMediaSample* sample) override;
  HRESULT OnEndOfStream(ce::media::BasePin& pin) override;
  HRESULT OnBeginFlush(ce::media::BasePin& pin) override;
  HRESULT OnEndFlush(ce::media::BasePin& pin) override;

 private:
  ~EqualizerFilter() override;
  // The stored settings; all flat when absent or switched off.
  void ReadSettings();

  std::mutex mu_;
  ce::media::BasePin* output_ = nullptr;
  EqualizerBands bands_;
  ce::HANDLE changed_{};
};

}  // namespace ks
