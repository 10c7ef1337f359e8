/*
 * Decodes Windows Media Video through a DMO, a COM object used over IMediaObject. Open creates the
 * object, the two type setters fix the formats, HasInput feeds the current sample and Decode
 * fetches a picture. HasInput is thus more than a query: it passes bytes to the decoder and moves
 * the input window, so it has to run before Decode. When planar_ is allocated the decoder writes
 * there and CopyOutput makes the caller's copy; otherwise it writes straight into the caller's
 * buffer.
 */
#include "media/miniframe/codec/dmo_wmv_codec.h"

#include <cstring>

#include "ce/loader.h"
#include "ce/media.h"
#include "media/miniframe/codec/media_buffer.h"
#include "media/miniframe/plugin_loader.h"

namespace miniframe {

namespace {
using CreateCodecDmoProc = ce::HRESULT (*)(wmvdmo::IMediaObject** object);
using CreateCodecDmoExProc = ce::HRESULT (*)(const ce::GUID& subtype, wmvdmo::IMediaObject** object);
using QueryUnloadProc = ce::HRESULT (*)();
// Negative and so a failure, unlike the end-of-list code in GetMediaType.
constexpr ce::HRESULT kNoSuchType = static_cast<ce::HRESULT>(0x80040206);
}  // namespace

CDmoWmvCodec::CDmoWmvCodec(int32_t width, int32_t height, const uint8_t* header, int32_t headerLength)
    : CCodecWrapper(width, height, header, headerLength) {}

CDmoWmvCodec::~CDmoWmvCodec() { CDmoWmvCodec::Close(); }

// Tries the class factory of the platform DLL, then the registered COM class, then the codec
// libraries. The first way that yields an object ends the search.
bool CDmoWmvCodec::Open() {
  if (object_ != nullptr) return true;
  module_ = LoadPlugin(PluginSearch::kPlatformDecoder, u"WMVDMOD.dll");
  if (module_) {
    auto getClassObject =
        reinterpret_cast<wmvdmo::DllGetClassObjectProc>(ce::GetProcAddress(module_, "DllGetClassObject"));
    wmvdmo::IClassFactory* factory = nullptr;
    if (getClassObject != nullptr &&
        getClassObject(wmvdmo::kClsidWmvDecoder, wmvdmo::kIidClassFactory, reinterpret_cast<void**>(&factory)) >= 0 &&
        factory != nullptr) {
      factory->CreateInstance(nullptr, wmvdmo::kIidMediaObject, reinterpret_cast<void**>(&object_));
      // The created object holds its own reference, so the factory is not needed any longer.
      factory->Release();
    }
  }
  if (object_ == nullptr) {
    ce::CoCreateInstance(wmvdmo::kClsidWmvDecoder, nullptr, ce::CLSCTX_INPROC_SERVER, wmvdmo::kIidMediaObject,
                         reinterpret_cast<ce::LPVOID*>(&object_));
  }
  // No input type is known yet; the 0 skips CreateCodecDMOEx, which needs a FourCC.
  if (object_ == nullptr) CreateFromCodecLibrary(0);
  if (object_ == nullptr) return false;
  uint32_t inputs = 0;
  uint32_t outputs = 0;
  object_->GetStreamCount(&inputs, &outputs);
  return true;
}

bool CDmoWmvCodec::CreateFromCodecLibrary(uint32_t fourCC) {
  triedCodecLibrary_ = true;
  for (const char16_t* name : {u"wmvdecoder.dll", u"wmv9decoder.dll"}) {
    const ce::HMODULE module = LoadPlugin(PluginSearch::kPlatformDecoder, name);
    if (!module) continue;
    auto createEx = reinterpret_cast<CreateCodecDmoExProc>(ce::GetProcAddress(module, "CreateCodecDMOEx"));
    auto create = reinterpret_cast<CreateCodecDmoProc>(ce::GetProcAddress(module, "CreateCodecDMO"));
    if (fourCC != 0 && createEx != nullptr) createEx(wmvdmo::FourCCGuid(fourCC), &object_);
    if (object_ == nullptr && create != nullptr) create(&object_);
    if (object_ != nullptr) {
      // The module held so far produced no object, so it can go. From here module_ is the library
      // whose code the object runs, and it must stay loaded as long as the object lives.
      if (module_) ce::FreeLibrary(module_);
      module_ = module;
      return true;
    }
    ce::FreeLibrary(module);
  }
  return false;
}

void CDmoWmvCodec::Close() {
  // The object is released before its module is freed, because its code may lie there.
  if (object_ != nullptr) {
    object_->Discontinuity(0);
    object_->Flush();
    object_->FreeStreamingResources();
    object_->Release();
    object_ = nullptr;
  }
  if (module_) {
    if (auto query = reinterpret_cast<QueryUnloadProc>(ce::GetProcAddress(module_, "QueryUnloadCodecDMO"))) query();
    ce::FreeLibrary(module_);
  }
  module_ = nullptr;
  CCodecWrapper::Close();
}

ce::HRESULT CDmoWmvCodec::SetInputType(const MediaType& type) {
  // The base class keeps the frame duration and FourCC; whether the type is accepted is up to the
  // decoder below.
  CCodecWrapper::SetInputType(type);
  if (object_ == nullptr && !triedCodecLibrary_) CreateFromCodecLibrary(type.subtype.data1);
  if (object_ == nullptr) return ce::E_FAIL;
  return object_->SetInputType(0, &type, 0);
}

ce::HRESULT CDmoWmvCodec::GetMediaType(int32_t index, OwnedMediaType* type) {
  if (object_ == nullptr) return ce::E_FAIL;
  if (index < 0) return ce::E_INVALIDARG;
  if (type == nullptr) return ce::E_POINTER;
  auto take = [&](uint32_t i) {
    MediaType t{};
    const ce::HRESULT hr = object_->GetOutputType(0, i, &t);
    if (hr != ce::S_OK) return hr;
    type->type = t;
    // The format block is copied before FreeMediaType releases the one the decoder allocated.
    type->format.assign(t.format, t.format + t.formatSize);
    wmvdmo::FreeMediaType(t);
    return ce::S_OK;
  };
  // A width of 320 passes the decoder's own list through by index; 330 leaves a remainder of 10
  // and offers a single entry.
  if (width_ % 16 == 0) return take(static_cast<uint32_t>(index));
  // Other widths: only the first RGB565 type.
  if (index > 0) return static_cast<ce::HRESULT>(0x00040103);
  // The loop ends when the decoder has no further type. On that failure *type may still hold the
  // last one tried.
  for (uint32_t i = 0;; ++i) {
    const ce::HRESULT hr = take(i);
    if (hr != ce::S_OK) return kNoSuchType;
    if (type->type.subtype == wmvdmo::kSubtypeRgb565) return ce::S_OK;
  }
}

ce::HRESULT CDmoWmvCodec::SetOutputType(const MediaType& type) {
  if (object_ == nullptr) return ce::E_FAIL;
  CCodecWrapper::SetOutputType(type);
  ce::HRESULT hr = object_->SetOutputType(0, &type, 0);
  if (hr < 0) return hr;
  uint32_t size = 0;
  uint32_t alignment = 0;
  hr = object_->GetOutputSizeInfo(0, &size, &alignment);
  if (hr < 0) return hr;
  // Resources are allocated once the output type is accepted; Close frees them.
  hr = object_->AllocateStreamingResources();
  if (hr < 0) return hr;
  if (outputFourCC_ == kFourCCIyuv || outputFourCC_ == kFourCCYv12) {
    planar_.assign(size, 0);
    const size_t area = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    // A 320 x 240 picture has an area of 76800 and needs 115200 bytes. With a smaller buffer
    // current_ is not set here.
    if (planar_.size() >= area * 3 / 2) {
      current_ = PlaneRecord{
          planar_.data(), planar_.data() + area * 5 / 4, planar_.data() + area, width_, width_ / 2, width_ / 2, 0};
    }
  }
  return ce::S_OK;
}

bool CDmoWmvCodec::HasInput() {
  if (object_ == nullptr || remaining_ <= 0) return false;
  uint32_t status = 0;
  // While the decoder accepts no data the sample stays untouched for a later call.
  if (object_->GetInputStatus(0, &status) < 0 || (status & wmvdmo::kInputAcceptData) == 0) return false;
  CMediaBuffer* buffer = CMediaBuffer::Borrow(const_cast<uint8_t*>(input_), static_cast<uint32_t>(remaining_),
                                              static_cast<uint32_t>(remaining_));
  uint32_t flags = wmvdmo::kBufferTime;
  if (key_) flags |= wmvdmo::kBufferSyncPoint;
  // Without a stop time after the start, the length is not flagged as valid.
  if (stop_ > start_) flags |= wmvdmo::kBufferTimeLength;
  const ce::HRESULT hr = object_->ProcessInput(0, buffer, flags, start_, stop_ - start_);
  uint32_t consumed = 0;
  // The buffer's length after the call is taken as the bytes consumed. If the decoder leaves it
  // unchanged, that is the whole sample, even when ProcessInput failed.
  buffer->GetBufferAndLength(nullptr, &consumed);
  buffer->Release();
  input_ += consumed;
  remaining_ -= static_cast<int32_t>(consumed);
  // S_FALSE also gives false: the input was accepted, but there is no output to fetch yet.
  return hr == ce::S_OK;
}

int32_t CDmoWmvCodec::Decode(void* out, int32_t* size, bool* key, int64_t* start, int64_t* stop) {
  if (size == nullptr) return 0;
  const int32_t capacity = *size;
  *size = 0;
  if (object_ == nullptr) return 0;
  const bool planar = !planar_.empty();
  uint8_t* target = planar ? planar_.data() : static_cast<uint8_t*>(out);
  const auto room = static_cast<uint32_t>(planar ? planar_.size() : static_cast<size_t>(capacity > 0 ? capacity : 0));
  if (target == nullptr || room == 0) return 0;
  // The buffer starts with length 0, so the length read back after ProcessOutput is what the
  // decoder wrote.
  CMediaBuffer* buffer = CMediaBuffer::Borrow(target, 0, room);
  wmvdmo::OutputDataBuffer output{buffer, 0, 0, 0};
  uint32_t status = 0;
  const ce::HRESULT hr = object_->ProcessOutput(1, 1, &output, &status);
  uint32_t written = 0;
  buffer->GetBufferAndLength(nullptr, &written);
  buffer->Release();
  // No picture this time: the result is 1 with *size left at 0.
  if (hr != ce::S_OK || written == 0) return 1;
  if (key != nullptr) *key = (output.status & wmvdmo::kBufferSyncPoint) != 0;
  // A time the decoder does not flag as valid is replaced by that of the current sample.
  if (start != nullptr) *start = (output.status & wmvdmo::kBufferTime) != 0 ? output.timestamp : start_;
  if (stop != nullptr) {
    *stop = (output.status & wmvdmo::kBufferTimeLength) != 0 ? output.timestamp + output.timelength : stop_;
  }
  *size = planar ? CopyOutput(static_cast<uint8_t*>(out), capacity) : static_cast<int32_t>(written);
  return 1;
}

// Drops the pending sample in the base class, then has the decoder discard what it holds; the
// types and planar_ stay, so decoding can go on with the next sample.
void CDmoWmvCodec::Flush() {
  CCodecWrapper::Flush();
  if (object_ != nullptr) {
    object_->Discontinuity(0);
    object_->Flush();
  }
}

}  // namespace miniframe
