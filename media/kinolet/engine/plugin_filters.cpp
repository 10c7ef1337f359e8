// Private calls of the three filter plug-ins.
#include "media/kinolet/engine/plugin_filters.h"

#include "media/kinolet/services/reg_mng.h"

namespace kinolet {
namespace {

constexpr int32_t kParamBrightness = 2001;
constexpr ce::LONG kOsdTextSize = 17;
constexpr ce::COLORREF kOsdTextColour = 0xFFFFFF;

}  // namespace

CFileReaderFilter::CFileReaderFilter() : CFilterWrapper(u"ksFltFR.dll", ks::CLSID_KsFileReader) {}
// The private interface is released here, before the base class destructor deals with the filter
// it came from.
CFileReaderFilter::~CFileReaderFilter() { private_.Reset(); }

// The base class loads the filter first, since the private interface is queried from it. False can
// therefore also mean that the filter loaded but lacks that interface.
bool CFileReaderFilter::Load() {
  return CFilterWrapper::Load() && private_.QueryFrom(GetFilter(), ks::IID_IKsFileReader);
}

// Gives false until Load has obtained private_. Only a result of exactly 0 counts as success, here
// and in the reader's other calls.
bool CFileReaderFilter::SetPlaySpeed(int32_t direction, int32_t speed) {
  return private_ && private_->SetPlaySpeed(direction, speed) == 0;
}

bool CFileReaderFilter::GetCurrentPosition(int64_t& position) {
  ce::LONGLONG p = 0;
  const bool ok = private_ && private_->GetCurrentPosition(&p, 0) == 0;
  // Written on failure as well: without the private interface the position becomes 0, so the
  // return value has to be checked first.
  position = p;
  return ok;
}

bool CFileReaderFilter::SetPosition(int64_t position) {
  // The plug-in takes the position as two halves: 5,000,000,000 goes as low 705,032,704 and high
  // 1. The unsigned copy keeps the shift free of sign bits.
  const auto bits = static_cast<uint64_t>(position);
  return private_ &&
         private_->SetPosition(static_cast<ce::DWORD>(bits & 0xFFFFFFFFu), static_cast<ce::DWORD>(bits >> 32)) == 0;
}

bool CFileReaderFilter::EnableTrickPlay(bool on) {
  return private_ && private_->SetParameter(ks::kReaderTrickPlay, on ? 1 : 0) == 0;
}

bool CFileReaderFilter::OnPause() { return private_ && private_->SetParameter(ks::kReaderPauseHint, 0) == 0; }

CEqualizerFilter::CEqualizerFilter() : CFilterWrapper(u"ksFltEQ.dll", ks::CLSID_KsEqualizer) {}
CEqualizerFilter::~CEqualizerFilter() { private_.Reset(); }

bool CEqualizerFilter::Load() {
  return CFilterWrapper::Load() && private_.QueryFrom(GetFilter(), ks::IID_IKsEqualizer);
}

bool CEqualizerFilter::SetValues(int32_t a, int32_t b) { return private_ && private_->SetValues(a, b) == 0; }

bool CEqualizerFilter::GetBandLevels(int32_t* levels) {
  if (!private_ || levels == nullptr) return false;
  // `levels` needs room for ten values. Reading into a local array leaves the caller's untouched
  // when the call fails.
  ce::LONG read[10] = {};
  if (private_->GetBandLevels(read) != 0) return false;
  for (int i = 0; i < 10; ++i) levels[i] = static_cast<int32_t>(read[i]);
  return true;
}

CVideoRenderFilter::CVideoRenderFilter() : CFilterWrapper(u"ksFltVR.dll", ks::CLSID_KsVideoRenderer) {}
CVideoRenderFilter::~CVideoRenderFilter() { private_.Reset(); }

bool CVideoRenderFilter::Load() {
  if (!CFilterWrapper::Load() || !private_.QueryFrom(GetFilter(), ks::IID_IKsVideoRenderer)) return false;
  CRegMng settings;
  // Comes after the query because SetBrightness does nothing without private_. 0 is passed when no
  // value is stored.
  SetBrightness(settings.GetIntValue(kParamBrightness, 0));
  return true;
}

// The renderer's results are not looked at.
bool CVideoRenderFilter::StopRender(int32_t how) {
  if (private_) private_->StopRender(how);
  return true;
}

bool CVideoRenderFilter::StartRender() {
  if (private_) private_->StartRender();
  return true;
}

bool CVideoRenderFilter::SetBrightness(int32_t brightness) {
  // The value comes first and the parameter's key second, the reverse of the reader's
  // SetParameter.
  if (private_) private_->SetParameter(brightness, ks::kRendererBrightness);
  return true;
}

bool CVideoRenderFilter::ShowOsdText(uint32_t& handle, const char16_t* text) {
  ce::DWORD h = 0;
  if (private_ && text != nullptr) {
    private_->ShowOsdText(&h, reinterpret_cast<ce::LPCWSTR>(text), kOsdTextSize, 0, 0, 0, kOsdTextColour);
  }
  // The handle is what HideOsdText takes later; it is 0 when there was no renderer or no text.
  handle = h;
  return true;
}

bool CVideoRenderFilter::HideOsdText(uint32_t handle) {
  if (private_) private_->HideOsdText(handle);
  return true;
}

bool CVideoRenderFilter::SetZoomMode(int32_t mode) {
  if (private_) private_->SetDisplayParameter(mode, ks::kRendererZoom);
  return true;
}

}  // namespace kinolet
