// The equalizer filter: settings, pass-through with the bands, levels.
#include "platform/plugins/ks_flt_eq/equalizer_filter.h"

#include <cstring>

#include "ce/kernel.h"
#include "ce/registry.h"

namespace ks {
namespace {

// Wraps the equalizer bands in a streaming filter with one input and one output, both 44.1 kHz
// stereo PCM. OnReceive copies each sample, filters the copy and delivers it downstream; end of
// stream and flushes are passed on. Gains come from the registry, at construction and after the
// change event, or from SetValues. The mutex mu_ guards bands_, which the streaming and control
// calls share.
constexpr size_t kSettingsSize = 52;  // on-flag, reserved, ten gains (int32 each)

int32_t Le32(const uint8_t* p) {
  // The top byte is shifted as unsigned, so negative gains work without signed overflow: FB FF FF
  // FF reads as -5.
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

EqualizerFilter::EqualizerFilter() : BaseFilter(CLSID_KsEqualizer) {
  AddPin(ce::PINDIR_INPUT, u"Input", {ce::media::PcmType(44100, 2)});
  output_ = &AddPin(ce::PINDIR_OUTPUT, u"Output", {ce::media::PcmType(44100, 2)});
  // The event resets itself when a wait succeeds, so one signal leads to one reading of the
  // settings.
  changed_ = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, reinterpret_cast<ce::LPCWSTR>(u"EQSettingsChanged"));
  ReadSettings();
}

EqualizerFilter::~EqualizerFilter() {
  if (changed_) ce::CloseHandle(changed_);
}

HRESULT EqualizerFilter::QueryInterface(ce::REFIID iid, ce::LPVOID* object) {
  if (object == nullptr) return ce::E_POINTER;
  if (iid == IID_IKsEqualizer) {
    *object = static_cast<IKsEqualizer*>(this);
    AddRef();
    return ce::S_OK;
  }
  return BaseFilter::QueryInterface(iid, object);
}

void EqualizerFilter::ReadSettings() {
  // Zeros stand unless a complete, switched-on record is read, so every other outcome sets all
  // bands flat.
  std::array<int32_t, kEqBands> gains{};
  ce::HKEY key{};
  if (ce::RegOpenKeyEx(ce::HKEY_CURRENT_USER, reinterpret_cast<ce::LPCWSTR>(u"Software\\Equalizer"), 0, ce::KEY_READ,
                       &key) == 0) {
    uint8_t record[kSettingsSize] = {};
    // In: the room in the record; out: the bytes stored. A shorter value is refused by the size
    // comparison.
    ce::DWORD size = kSettingsSize;
    ce::DWORD type = 0;
    const bool read =
        ce::RegQueryValueEx(key, reinterpret_cast<ce::LPCWSTR>(u"EQSettings"), nullptr, &type, record, &size) == 0 &&
        size == kSettingsSize;
    ce::RegCloseKey(key);
    if (read && Le32(record) != 0) {
      // Band 0 lies at byte 8 and band 9 at byte 44.
      for (int b = 0; b < kEqBands; ++b) gains[static_cast<size_t>(b)] = Le32(record + 8 + 4 * b);
    }
  }
  std::lock_guard lock(mu_);
  bands_.SetGains(gains);
}

HRESULT EqualizerFilter::SetValues(LONG band, LONG gain) {
  if (band < 0 || band >= kEqBands) return ce::E_INVALIDARG;
  std::lock_guard lock(mu_);
  bands_.SetGain(band, gain);
  return ce::S_OK;
}

HRESULT EqualizerFilter::GetBandLevels(LONG* levels) {
  if (levels == nullptr) return ce::E_POINTER;
  std::lock_guard lock(mu_);
  for (int b = 0; b < kEqBands; ++b) levels[b] = bands_.Levels()[static_cast<size_t>(b)];
  return ce::S_OK;
}

HRESULT EqualizerFilter::CheckType(ce::media::BasePin&, const ce::AM_MEDIA_TYPE& type) {
  // The size and pointer checks must precede the cast below, which reads the format block as a
  // wave header.
  if (!(type.majortype == ce::MEDIATYPE_Audio) || !(type.formattype == ce::FORMAT_WaveFormatEx) ||
      type.cbFormat < sizeof(ce::WAVEFORMATEX_MEDIA) || type.pbFormat == nullptr) {
    return ce::VFW_E_TYPE_NOT_ACCEPTED;
  }
  const auto* w = reinterpret_cast<const ce::WAVEFORMATEX_MEDIA*>(type.pbFormat);
  return w->wFormatTag == 1 && w->nChannels == 2 && w->nSamplesPerSec == 44100 && w->wBitsPerSample == 16
             ? ce::S_OK
             : ce::VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT EqualizerFilter::OnReceive(ce::media::BasePin&, ce::IMediaSample* sample) {
  // A zero timeout only polls, so streaming never waits here. This must stay outside the lock:
  // ReadSettings takes mu_ itself, and a std::mutex cannot be locked twice by one thread.
  if (changed_ && ce::WaitForSingleObject(changed_, 0) == ce::WAIT_OBJECT_0) ReadSettings();
  ce::REFERENCE_TIME start = 0, end = 0;
  ce::BYTE* data = nullptr;
  if (ce::FAILED(sample->GetTime(&start, &end)) || ce::FAILED(sample->GetPointer(&data))) return ce::E_POINTER;
  std::vector<uint8_t> out(data, data + sample->GetActualDataLength());
  {
    // The lock ends before Deliver, so downstream work does not hold up SetValues or
    // GetBandLevels.
    std::lock_guard lock(mu_);
    // A stereo frame is 4 bytes: 4608 bytes make 1152 frames.
    bands_.Process(reinterpret_cast<int16_t*>(out.data()), out.size() / 4);
  }
  const ce::media::HeldRef<ce::IMediaSample> filtered(
      ce::media::MemorySample::Make(std::move(out), start, end, sample->IsSyncPoint() == ce::S_OK));
  return output_->Deliver(filtered.get());
}

HRESULT EqualizerFilter::OnEndOfStream(ce::media::BasePin&) { return output_->DeliverEndOfStream(); }

HRESULT EqualizerFilter::OnBeginFlush(ce::media::BasePin&) { return output_->DeliverBeginFlush(); }

HRESULT EqualizerFilter::OnEndFlush(ce::media::BasePin&) {
  {
    std::lock_guard lock(mu_);
    // Clears the filters' memory so that sound from before the flush does not ring on into what
    // follows.
    bands_.Reset();
  }
  return output_->DeliverEndFlush();
}

}  // namespace ks
