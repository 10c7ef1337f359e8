// Media types and their memory, samples in memory, and the device clock in graph units.
#include <cstdlib>
#include <cstring>

#include "platform/sim/device_state.h"
#include "platform/src/media/filter_base.h"

namespace ce {

// Manages the memory behind media types and samples, and reads the device clock in 100-ns units. A
// media type owns two things: a format block from CoTaskMemAlloc and a counted reference in pUnk.
// CopyMediaType duplicates both and FreeMediaType gives both up, and the MediaType class calls
// that pair from its constructors, assignment and destructor. A zero-size request is raised to one
// byte, so a null result means that memory ran out.
LPVOID CoTaskMemAlloc(size_t size) { return std::malloc(size == 0 ? 1 : size); }
void CoTaskMemFree(LPVOID block) { std::free(block); }

// Clears what it releases, so a second call on the same type does nothing. The struct itself stays
// with the caller.
void FreeMediaType(AM_MEDIA_TYPE& type) {
  if (type.pbFormat != nullptr) CoTaskMemFree(type.pbFormat);
  type.pbFormat = nullptr;
  type.cbFormat = 0;
  if (type.pUnk != nullptr) type.pUnk->Release();
  type.pUnk = nullptr;
}

// The struct must itself come from CoTaskMemAlloc, since it is freed the same way as its format
// block.
void DeleteMediaType(AM_MEDIA_TYPE* type) {
  if (type == nullptr) return;
  FreeMediaType(*type);
  CoTaskMemFree(type);
}

// Overwrites the target without releasing what it held, so a target in use must go through
// FreeMediaType first. After a failed allocation the target owns nothing.
bool CopyMediaType(AM_MEDIA_TYPE* to, const AM_MEDIA_TYPE& from) {
  if (to == nullptr) return false;
  *to = from;
  // The struct assignment copied the source's pointer; dropping it keeps two types from owning one
  // block.
  to->pbFormat = nullptr;
  if (from.cbFormat != 0 && from.pbFormat != nullptr) {
    to->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(from.cbFormat));
    if (to->pbFormat == nullptr) {
      to->cbFormat = 0;
      to->pUnk = nullptr;
      return false;
    }
    std::memcpy(to->pbFormat, from.pbFormat, from.cbFormat);
  } else {
    to->cbFormat = 0;
  }
  if (to->pUnk != nullptr) to->pUnk->AddRef();
  return true;
}

// One millisecond is 10,000 units of 100 ns, so 1500 ms gives 15,000,000.
REFERENCE_TIME DeviceReferenceTime() { return sim::Guest().device->clock.NowMs() * 10000; }

}  // namespace ce

namespace ce::media {

// ---- MediaType -------------------------------------------------------------------------

MediaType::MediaType(const AM_MEDIA_TYPE& type) { CopyMediaType(&type_, type); }

// The temporary only borrows the caller's block, which is why it is never freed and the const_cast
// is harmless: CopyMediaType just reads it.
MediaType::MediaType(const GUID& major, const GUID& sub, const GUID& format, const void* block, size_t size) {
  AM_MEDIA_TYPE t{};
  t.majortype = major;
  t.subtype = sub;
  t.formattype = format;
  t.bFixedSizeSamples = TRUE;
  t.cbFormat = static_cast<ULONG>(size);
  t.pbFormat = static_cast<BYTE*>(const_cast<void*>(block));
  CopyMediaType(&type_, t);
}

MediaType::MediaType(const MediaType& other) { CopyMediaType(&type_, other.type_); }

MediaType& MediaType::operator=(const MediaType& other) {
  // Assigning to itself would free the format block before copying from it.
  if (this != &other) {
    FreeMediaType(type_);
    CopyMediaType(&type_, other.type_);
  }
  return *this;
}

MediaType::~MediaType() { FreeMediaType(type_); }

MediaType VideoI420Type(int width, int height, REFERENCE_TIME frameTime) {
  VIDEOINFOHEADER v{};
  v.rcSource = {0, 0, width, height};
  v.rcTarget = v.rcSource;
  v.AvgTimePerFrame = frameTime;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = width;
  v.bmiHeader.biHeight = height;
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 12;
  v.bmiHeader.biCompression = MEDIASUBTYPE_I420.data1;
  // Chroma planes round up for odd sizes: 5 x 3 gives 15 + 2 * 3 * 2 = 27 bytes.
  v.bmiHeader.biSizeImage = static_cast<DWORD>(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2));
  return MediaType(MEDIATYPE_Video, MEDIASUBTYPE_I420, FORMAT_VideoInfo, &v, sizeof v);
}

MediaType PcmType(int rate, int channels) {
  WAVEFORMATEX_MEDIA w{};
  w.wFormatTag = 1;
  w.nChannels = static_cast<WORD>(channels);
  w.nSamplesPerSec = static_cast<DWORD>(rate);
  w.wBitsPerSample = 16;
  // Two bytes for each 16-bit sample: stereo gives blocks of 4 bytes, and at 44100 Hz 176400 bytes
  // per second.
  w.nBlockAlign = static_cast<WORD>(2 * channels);
  w.nAvgBytesPerSec = w.nSamplesPerSec * w.nBlockAlign;
  return MediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx, &w, sizeof w);
}

// ---- MemorySample ----------------------------------------------------------------------

MemorySample* MemorySample::Make(std::vector<BYTE> data, REFERENCE_TIME start, REFERENCE_TIME end, bool sync) {
  auto* s = new MemorySample();
  s->data_ = std::move(data);
  s->start_ = start;
  s->end_ = end;
  s->sync_ = sync;
  return s;
}

HRESULT MemorySample::QueryInterface(REFIID iid, LPVOID* object) {
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IUnknown)) return E_NOINTERFACE;
  *object = static_cast<IMediaSample*>(this);
  AddRef();
  return S_OK;
}

ULONG MemorySample::Release() {
  // The count is kept in a local because refs_ is gone once the object deletes itself.
  const ULONG left = --refs_;
  if (left == 0) delete this;
  return left;
}

HRESULT MemorySample::GetPointer(BYTE** buffer) {
  // The pointer leads into the sample's own vector and is valid only while the sample lives.
  if (buffer == nullptr) return E_POINTER;
  *buffer = data_.data();
  return S_OK;
}

HRESULT MemorySample::GetTime(REFERENCE_TIME* start, REFERENCE_TIME* end) {
  if (start == nullptr || end == nullptr) return E_POINTER;
  *start = start_;
  *end = end_;
  return S_OK;
}

}  // namespace ce::media
