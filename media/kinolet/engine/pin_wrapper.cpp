// Pins: lazy lookup by name, media-type questions and direct connection.
#include "media/kinolet/engine/pin_wrapper.h"

#include <cstring>

#include "media/kinolet/engine/filter_wrapper.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {
namespace {

// Wraps one pin, given directly or found by name on first use. The other methods reach it through
// GetPin, so a pin that can't be found makes them answer false or 0. The format getters share one
// path: GetMediaType picks a type, FormatOf checks and copies its format block, and the getter
// reads a field. Connect works through the graph the pin's filter is in, so filters must be added
// to a graph before their pins are joined.
constexpr size_t kMaxPinName = 127;

// Stops at the terminator or after 128 characters, the size of the platform's name field.
std::u16string PinName(const ce::PIN_INFO& info) {
  std::u16string name;
  for (size_t i = 0; i < 128 && info.achName[i] != 0; ++i) name.push_back(static_cast<char16_t>(info.achName[i]));
  return name;
}

}  // namespace

// Takes over the caller's reference without adding one, so the caller must not release the pin.
CPinWrapper::CPinWrapper(CFilterWrapper* owner, ce::IPin* pin) : owner_(owner) { pin_.Attach(pin); }

CPinWrapper::CPinWrapper(CFilterWrapper* owner, std::u16string_view name)
    : owner_(owner), name_(name.substr(0, kMaxPinName)) {}

CPinWrapper::~CPinWrapper() = default;

// The pointer returned is borrowed; this object keeps the reference. A failed search by name is
// not remembered and runs again on the next call.
ce::IPin* CPinWrapper::GetPin() {
  if (pin_ || name_.empty() || owner_ == nullptr || owner_->GetFilter() == nullptr) return pin_.Get();
  CInterfacePtr<ce::IEnumPins> pins;
  if (ce::FAILED(owner_->GetFilter()->EnumPins(reinterpret_cast<ce::IEnumPins**>(pins.Out())))) return nullptr;
  ce::IPin* pin = nullptr;
  while (pins->Next(1, &pin, nullptr) == ce::S_OK) {
    ce::PIN_INFO info{};
    if (ce::SUCCEEDED(pin->QueryPinInfo(&info))) {
      // QueryPinInfo hands out a reference to the filter, which would leak for each pin looked at.
      if (info.pFilter != nullptr) info.pFilter->Release();
      if (EqualsNoCase(PinName(info), name_)) {
        // The enumerator's reference moves into pin_, so this path skips the Release below.
        pin_.Attach(pin);
        return pin;
      }
    }
    pin->Release();
  }
  return nullptr;
}

// False also covers a missing pin or a failed query, so it doesn't prove that the pin is an
// output.
bool CPinWrapper::IsInput() {
  ce::IPin* pin = GetPin();
  ce::PIN_DIRECTION dir = ce::PINDIR_OUTPUT;
  return pin != nullptr && ce::SUCCEEDED(pin->QueryDirection(&dir)) && dir == ce::PINDIR_INPUT;
}

// Here 0 compares the major type, 1 the subtype and 2 the format type; other values never match.
// Input pins always give false.
bool CPinWrapper::HasMediaType(int which, const ce::GUID& guid) {
  ce::IPin* pin = GetPin();
  if (pin == nullptr || IsInput()) return false;
  CInterfacePtr<ce::IEnumMediaTypes> types;
  if (ce::FAILED(pin->EnumMediaTypes(reinterpret_cast<ce::IEnumMediaTypes**>(types.Out())))) return false;
  ce::AM_MEDIA_TYPE* type = nullptr;
  bool found = false;
  while (!found && types->Next(1, &type, nullptr) == ce::S_OK) {
    const ce::GUID& g = which == 0 ? type->majortype : which == 1 ? type->subtype : type->formattype;
    found = which >= 0 && which <= 2 && g == guid;
    ce::DeleteMediaType(type);
  }
  return found;
}

bool CPinWrapper::IsConnected() {
  ce::IPin* pin = GetPin();
  ce::IPin* peer = nullptr;
  if (pin == nullptr || ce::FAILED(pin->ConnectedTo(&peer)) || peer == nullptr) return false;
  peer->Release();
  return true;
}

// A connected pin reports the type agreed on, an unconnected one the first type it offers. After
// true the caller must free the format block.
bool CPinWrapper::GetMediaType(ce::AM_MEDIA_TYPE& type) {
  type = ce::AM_MEDIA_TYPE{};
  ce::IPin* pin = GetPin();
  if (pin == nullptr) return false;
  if (IsConnected()) return ce::SUCCEEDED(pin->ConnectionMediaType(&type));
  CInterfacePtr<ce::IEnumMediaTypes> types;
  if (ce::FAILED(pin->EnumMediaTypes(reinterpret_cast<ce::IEnumMediaTypes**>(types.Out())))) return false;
  ce::AM_MEDIA_TYPE* first = nullptr;
  if (types->Next(1, &first, nullptr) != ce::S_OK || first == nullptr) return false;
  type = *first;  // takes over the format block
  // Frees only the outer structure; DeleteMediaType would also free the format block that `type`
  // now points to.
  ce::CoTaskMemFree(first);
  return true;
}

// Either pin may be the output, as the arguments are put in order below. ConnectDirect adds no
// filters in between, so the two pins must agree on a type themselves.
bool CPinWrapper::Connect(CPinWrapper* other) {
  if (other == nullptr) return false;
  ce::IPin* mine = GetPin();
  ce::IPin* theirs = other->GetPin();
  if (mine == nullptr || theirs == nullptr) return false;
  ce::PIN_INFO info{};
  if (ce::FAILED(mine->QueryPinInfo(&info)) || info.pFilter == nullptr) return false;
  ce::FILTER_INFO filterInfo{};
  const ce::HRESULT hr = info.pFilter->QueryFilterInfo(&filterInfo);
  // Released before the checks, so that the early return doesn't leak it.
  info.pFilter->Release();
  if (ce::FAILED(hr) || filterInfo.pGraph == nullptr) return false;
  const bool mineIsOutput = !IsInput();
  const ce::HRESULT connected =
      filterInfo.pGraph->ConnectDirect(mineIsOutput ? mine : theirs, mineIsOutput ? theirs : mine, nullptr);
  filterInfo.pGraph->Release();
  return ce::SUCCEEDED(connected);
}

bool CPinWrapper::GetDuration(int64_t& duration) {
  duration = 0;
  ce::IPin* pin = GetPin();
  CInterfacePtr<ce::IMediaSeeking> seeking;
  if (pin == nullptr || !seeking.QueryFrom(pin, ce::IID_IMediaSeeking)) return false;
  return ce::SUCCEEDED(seeking->GetDuration(&duration));
}

namespace {

// The format block of the pin's type when it is one of `formats`.
template <class T>
bool FormatOf(CPinWrapper& pin, std::initializer_list<ce::GUID> formats, T& out) {
  ce::AM_MEDIA_TYPE type{};
  if (!pin.GetMediaType(type)) return false;
  bool ok = false;
  for (const ce::GUID& f : formats) ok = ok || type.formattype == f;
  // The block must hold at least a whole T, or the copy would read past its end. A longer block is
  // fine, as only its start is used.
  ok = ok && type.pbFormat != nullptr && type.cbFormat >= sizeof(T);
  if (ok) std::memcpy(&out, type.pbFormat, sizeof(T));
  ce::FreeMediaType(type);
  return ok;
}

}  // namespace

// The time is in units of 100 ns: 400000 is 40 ms, or 25 frames a second. 0 means no known video
// format.
int32_t CPinWrapper::GetFrameTime() {
  ce::VIDEOINFOHEADER v{};
  if (FormatOf(*this, {ce::FORMAT_VideoInfo}, v)) return static_cast<int32_t>(v.AvgTimePerFrame & 0xFFFFFFFF);
  ce::VIDEOINFOHEADER2 v2{};
  if (FormatOf(*this, {ce::FORMAT_VideoInfo2}, v2)) return static_cast<int32_t>(v2.AvgTimePerFrame & 0xFFFFFFFF);
  return 0;
}

double CPinWrapper::GetRate() { return 1.0; }

bool CPinWrapper::GetVideoSize(int32_t& width, int32_t& height) {
  ce::VIDEOINFOHEADER v{};
  // The MPEG-1 format block begins with a VIDEOINFOHEADER, and the MPEG-2 block below with a
  // VIDEOINFOHEADER2, so the same read serves both.
  if (FormatOf(*this, {ce::FORMAT_VideoInfo, ce::FORMAT_MPEGVideo}, v)) {
    width = v.bmiHeader.biWidth;
    height = v.bmiHeader.biHeight;
    return true;
  }
  ce::VIDEOINFOHEADER2 v2{};
  if (FormatOf(*this, {ce::FORMAT_VideoInfo2, ce::FORMAT_MPEG2Video}, v2)) {
    width = v2.bmiHeader.biWidth;
    height = v2.bmiHeader.biHeight;
    return true;
  }
  return false;
}

// 0 stands for no pin or no wave format, as in the two getters below.
int32_t CPinWrapper::GetSampleRate() {
  ce::WAVEFORMATEX_MEDIA w{};
  return FormatOf(*this, {ce::FORMAT_WaveFormatEx}, w) ? static_cast<int32_t>(w.nSamplesPerSec) : 0;
}

int32_t CPinWrapper::GetChannels() {
  ce::WAVEFORMATEX_MEDIA w{};
  return FormatOf(*this, {ce::FORMAT_WaveFormatEx}, w) ? w.nChannels : 0;
}

int32_t CPinWrapper::GetBitsPerSample() {
  ce::WAVEFORMATEX_MEDIA w{};
  return FormatOf(*this, {ce::FORMAT_WaveFormatEx}, w) ? w.wBitsPerSample : 0;
}

}  // namespace kinolet
