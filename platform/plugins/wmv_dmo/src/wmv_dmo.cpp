// "WMVDMOD.dll" on libavcodec and libswscale: a media object that takes WMV samples and gives
// RGB565 pictures, bottom-up.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include "plugins/media_object.h"

namespace wmvdmo {
namespace {

// Turns compressed samples into pictures, holding at most one finished picture between input and
// output. A caller gets a factory from the exported function and a decoder from the factory, then
// sets the input type, which opens the codec, and after it the output type, without which samples
// are refused. ProcessInput decodes a sample and converts the result into picture_; ProcessOutput
// copies that into the caller's buffer. The pending_ flag links the two: while it is set, further
// input is turned away. Both classes count their own references and delete themselves at zero.
constexpr int32_t kMaxSide = 4096;
// The 48 bytes before the bitmap header plus the 40 of the header itself.
constexpr uint32_t kVideoInfoBytes = 88;
constexpr uint32_t kBitmapHeaderAt = 48;

// Reads byte by byte, so neither alignment nor host byte order matters: 40 01 00 00 gives 320. The
// top byte is cast before the shift because a promoted int would run into its sign bit from 0x80
// up.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
}
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

class WmvDecoderObject final : public IMediaObject {
 public:
  // Each of these calls accepts null, so an object that never got an input type can be destroyed
  // too.
  ~WmvDecoderObject() {
    sws_freeContext(scaler_);
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&context_);
  }

  HRESULT QueryInterface(REFIID iid, ce::LPVOID* object) override {
    if (object == nullptr) return ce::E_POINTER;
    if (iid == kIidMediaObject || iid == kIidUnknown) {
      AddRef();
      *object = static_cast<IMediaObject*>(this);
      return ce::S_OK;
    }
    *object = nullptr;
    return ce::E_NOINTERFACE;
  }
  ce::ULONG AddRef() override { return ++refs_; }
  ce::ULONG Release() override {
    // The count is kept in a local because refs_ is gone once the object deletes itself.
    const ce::ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }

  HRESULT GetStreamCount(uint32_t* inputs, uint32_t* outputs) override {
    if (inputs == nullptr || outputs == nullptr) return ce::E_POINTER;
    *inputs = 1;
    *outputs = 1;
    return ce::S_OK;
  }

  HRESULT GetOutputType(uint32_t stream, uint32_t index, MediaType* type) override {
    if (stream != 0) return ce::E_INVALIDARG;
    if (context_ == nullptr) return kTypeNotSet;
    if (index > 0) return kNoMoreItems;
    // A null record only asks whether the type exists.
    if (type == nullptr) return ce::S_OK;
    *type = MediaType{};
    type->majortype = kMediaTypeVideo;
    type->subtype = kSubtypeRgb565;
    type->fixedSizeSamples = 1;
    type->sampleSize = ImageBytes();
    type->formattype = kFormatVideoInfo;
    // calloc pairs with the free in FreeMediaType, and its zeros cover the fields not written
    // below.
    type->format = static_cast<uint8_t*>(std::calloc(kVideoInfoBytes, 1));
    if (type->format == nullptr) return ce::E_OUTOFMEMORY;
    type->formatSize = kVideoInfoBytes;
    uint8_t* bih = type->format + kBitmapHeaderAt;
    PutLe32(bih, 40);
    PutLe32(bih + 4, static_cast<uint32_t>(width_));
    PutLe32(bih + 8, static_cast<uint32_t>(height_));  // positive: bottom-up
    // This field and the next are 16 bits wide; their high bytes are already zero.
    bih[12] = 1;
    bih[14] = 16;
    PutLe32(bih + 16, 3);
    PutLe32(bih + 20, ImageBytes());
    return ce::S_OK;
  }

  HRESULT SetInputType(uint32_t stream, const MediaType* type, uint32_t) override {
    if (stream != 0 || type == nullptr) return ce::E_INVALIDARG;
    if (!(type->majortype == kMediaTypeVideo) || !(type->formattype == kFormatVideoInfo) || type->format == nullptr ||
        type->formatSize < kVideoInfoBytes) {
      return kTypeNotAccepted;
    }
    AVCodecID id;
    // Only the first GUID field is compared. It holds the FourCC with the low byte first, so
    // 0x31564D57 reads W, M, V, 1.
    switch (type->subtype.data1) {
      case 0x31564D57u:
        id = AV_CODEC_ID_WMV1;
        break;
      case 0x32564D57u:
        id = AV_CODEC_ID_WMV2;
        break;
      case 0x33564D57u:
        id = AV_CODEC_ID_WMV3;
        break;
      default:
        return kTypeNotAccepted;
    }
    const uint8_t* bih = type->format + kBitmapHeaderAt;
    const uint32_t headerSize = Le32(bih);
    const auto width = static_cast<int32_t>(Le32(bih + 4));
    const auto height = static_cast<int32_t>(Le32(bih + 8));
    // Bytes beyond the 40-byte header are codec data and must lie inside the block: a formatSize
    // of 92 allows a headerSize of up to 44, which is 4 extra bytes. The lower bound on height
    // also keeps the negation below from overflowing.
    if (headerSize < 40 || headerSize > type->formatSize - kBitmapHeaderAt || width <= 0 || height == 0 ||
        width > kMaxSide || height > kMaxSide || height < -kMaxSide) {
      return kTypeNotAccepted;
    }
    // A type refused by the checks above leaves the earlier decoder in place; past this point it
    // is gone.
    avcodec_free_context(&context_);
    const AVCodec* codec = avcodec_find_decoder(id);
    if (codec == nullptr) return kTypeNotAccepted;
    context_ = avcodec_alloc_context3(codec);
    if (context_ == nullptr) return ce::E_OUTOFMEMORY;
    const uint32_t extra = headerSize - 40;
    if (extra > 0) {
      // libavcodec may read beyond the end of extradata, hence the zeroed padding. The block must
      // come from the av_ allocator because avcodec_free_context releases it.
      context_->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
      if (context_->extradata == nullptr) return ce::E_OUTOFMEMORY;
      std::memcpy(context_->extradata, bih + 40, extra);
      context_->extradata_size = static_cast<int>(extra);
    }
    width_ = width;
    // The sign only tells the row order, so -240 is kept as 240.
    height_ = height < 0 ? -height : height;
    context_->width = width_;
    context_->height = height_;
    // With more threads the codec may hold pictures back, while ProcessInput asks for one right
    // after each sample and stamps it with that sample's times.
    context_->thread_count = 1;
    context_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    if (avcodec_open2(context_, codec, nullptr) < 0) {
      avcodec_free_context(&context_);
      return kTypeNotAccepted;
    }
    if (frame_ == nullptr) frame_ = av_frame_alloc();
    if (packet_ == nullptr) packet_ = av_packet_alloc();
    return frame_ != nullptr && packet_ != nullptr ? ce::S_OK : ce::E_OUTOFMEMORY;
  }

  HRESULT SetOutputType(uint32_t stream, const MediaType* type, uint32_t) override {
    if (stream != 0 || type == nullptr) return ce::E_INVALIDARG;
    if (context_ == nullptr) return kTypeNotSet;
    // Only the subtype is compared; the picture size comes from the input type, whatever the
    // caller's format block says.
    if (!(type->subtype == kSubtypeRgb565)) return kTypeNotAccepted;
    outputSet_ = true;
    return ce::S_OK;
  }

  HRESULT GetOutputSizeInfo(uint32_t stream, uint32_t* size, uint32_t* alignment) override {
    if (stream != 0 || size == nullptr || alignment == nullptr) return ce::E_INVALIDARG;
    if (!outputSet_) return kTypeNotSet;
    *size = ImageBytes();
    *alignment = 1;
    return ce::S_OK;
  }

  HRESULT Flush() override {
    // Drops the codec's buffered state but keeps it open with the same types; clearing pending_
    // discards a picture not yet fetched, so input is accepted again at once.
    if (context_ != nullptr) avcodec_flush_buffers(context_);
    pending_ = false;
    return ce::S_OK;
  }
  HRESULT Discontinuity(uint32_t stream) override { return stream == 0 ? ce::S_OK : ce::E_INVALIDARG; }
  HRESULT AllocateStreamingResources() override { return outputSet_ ? ce::S_OK : kTypeNotSet; }
  HRESULT FreeStreamingResources() override {
    pending_ = false;
    return ce::S_OK;
  }

  HRESULT GetInputStatus(uint32_t stream, uint32_t* flags) override {
    if (stream != 0 || flags == nullptr) return ce::E_INVALIDARG;
    *flags = pending_ ? 0 : kInputAcceptData;
    return ce::S_OK;
  }

  HRESULT ProcessInput(uint32_t stream, IMediaBuffer* buffer, uint32_t flags, int64_t start, int64_t length) override {
    if (stream != 0 || buffer == nullptr) return ce::E_INVALIDARG;
    if (!outputSet_) return kTypeNotSet;
    if (pending_) return kNotAccepting;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (buffer->GetBufferAndLength(&data, &size) < 0 || data == nullptr || size == 0) return ce::E_INVALIDARG;
    // The copy gives the decoder the padding it needs after the data, which the caller's buffer
    // need not have.
    if (av_new_packet(packet_, static_cast<int>(size)) < 0) return ce::E_OUTOFMEMORY;
    std::memcpy(packet_->data, data, size);
    const int sent = avcodec_send_packet(context_, packet_);
    // The codec holds its own reference by now, so the packet can be emptied for the next sample.
    av_packet_unref(packet_);
    if (sent < 0 && sent != AVERROR(EAGAIN)) return ce::S_FALSE;  // taken, nothing came of it
    // No picture yet is not an error: pending_ stays clear and ProcessOutput answers S_FALSE.
    if (avcodec_receive_frame(context_, frame_) < 0) return ce::S_OK;
    if (!Convert()) return ce::S_FALSE;
    pending_ = true;
    // Copies just the three sample flags and drops other bits. Flags of 2 on a key frame end as 3,
    // because the codec's key-frame mark adds the sync point.
    pendingFlags_ = (flags & kBufferSyncPoint) | ((flags & kBufferTime) != 0 ? kBufferTime : 0) |
                    ((flags & kBufferTimeLength) != 0 ? kBufferTimeLength : 0);
    if (frame_->key_frame != 0) pendingFlags_ |= kBufferSyncPoint;
    // Stored even if the flags leave the times out; the status bits tell the receiver whether they
    // count.
    start_ = start;
    length_ = length;
    return ce::S_OK;
  }

  HRESULT ProcessOutput(uint32_t, uint32_t count, OutputDataBuffer* buffers, uint32_t* status) override {
    if (count != 1 || buffers == nullptr || status == nullptr || buffers[0].buffer == nullptr) return ce::E_INVALIDARG;
    *status = 0;
    buffers[0].status = 0;
    if (!pending_) {
      buffers[0].buffer->SetLength(0);
      return ce::S_FALSE;
    }
    uint8_t* out = nullptr;
    uint32_t had = 0;
    uint32_t max = 0;
    // Checked before pending_ is cleared, so a caller whose buffer was too small can try again
    // with a larger one and still get the picture.
    if (buffers[0].buffer->GetBufferAndLength(&out, &had) < 0 || buffers[0].buffer->GetMaxLength(&max) < 0 ||
        out == nullptr || max < picture_.size()) {
      return ce::E_INVALIDARG;
    }
    std::memcpy(out, picture_.data(), picture_.size());
    buffers[0].buffer->SetLength(static_cast<uint32_t>(picture_.size()));
    buffers[0].status = pendingFlags_;
    buffers[0].timestamp = start_;
    buffers[0].timelength = length_;
    pending_ = false;
    return ce::S_OK;
  }

 private:
  // Two bytes a pixel with no row padding. With sides up to 4096 the largest result is 33,554,432,
  // well inside 32 bits.
  uint32_t ImageBytes() const { return static_cast<uint32_t>(width_) * static_cast<uint32_t>(height_) * 2; }

  bool Convert() {
    // A stream that changes size midway is refused, since the sizes told to the caller come from
    // width_ and height_.
    if (frame_->width != width_ || frame_->height != height_) return false;
    // Returns the same scaler while size and pixel format stay the same, and otherwise frees it
    // and makes a new one.
    scaler_ = sws_getCachedContext(scaler_, width_, height_, static_cast<AVPixelFormat>(frame_->format), width_,
                                   height_, AV_PIX_FMT_RGB565LE, SWS_POINT, nullptr, nullptr, nullptr);
    if (scaler_ == nullptr) return false;
    picture_.assign(ImageBytes(), 0);
    // Bottom-up: start at the last row and step backwards.
    uint8_t* rows[4] = {picture_.data() + static_cast<size_t>(height_ - 1) * static_cast<size_t>(width_) * 2, nullptr,
                        nullptr, nullptr};
    // For 320 x 240 the first source row goes to byte 152,960 and each later one 640 bytes lower,
    // so the last lands at byte 0.
    const int strides[4] = {-2 * width_, 0, 0, 0};
    return sws_scale(scaler_, frame_->data, frame_->linesize, 0, height_, rows, strides) == height_;
  }

  // Starts at one, the creator's own reference.
  std::atomic<ce::ULONG> refs_{1};
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  SwsContext* scaler_ = nullptr;
  int32_t width_ = 0;
  int32_t height_ = 0;
  bool outputSet_ = false;
  bool pending_ = false;
  uint32_t pendingFlags_ = 0;
  int64_t start_ = 0;
  int64_t length_ = 0;
  std::vector<uint8_t> picture_;
};

class WmvDecoderFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, ce::LPVOID* object) override {
    if (object == nullptr) return ce::E_POINTER;
    if (iid == kIidClassFactory || iid == kIidUnknown) {
      AddRef();
      *object = static_cast<IClassFactory*>(this);
      return ce::S_OK;
    }
    *object = nullptr;
    return ce::E_NOINTERFACE;
  }
  ce::ULONG AddRef() override { return ++refs_; }
  ce::ULONG Release() override {
    const ce::ULONG left = --refs_;
    if (left == 0) delete this;
    return left;
  }
  HRESULT CreateInstance(ce::IUnknown* outer, REFIID iid, void** object) override {
    if (object == nullptr) return ce::E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return ce::E_INVALIDARG;
    auto* decoder = new WmvDecoderObject();
    const HRESULT hr = decoder->QueryInterface(iid, object);
    // Drops the creation reference. On success the one taken by QueryInterface keeps the decoder
    // alive; for an unknown interface the count reaches zero and the decoder is deleted here.
    decoder->Release();
    return hr;
  }
  HRESULT LockServer(ce::BOOL) override { return ce::S_OK; }

 private:
  std::atomic<ce::ULONG> refs_{1};
};

HRESULT GetClassObject(const GUID& clsid, REFIID iid, void** object) {
  if (object == nullptr) return ce::E_POINTER;
  *object = nullptr;
  if (!(clsid == kClsidWmvDecoder)) return ce::REGDB_E_CLASSNOTREG;
  auto* factory = new WmvDecoderFactory();
  const HRESULT hr = factory->QueryInterface(iid, object);
  // Same hand-over as in CreateInstance: the factory survives only if QueryInterface took a
  // reference.
  factory->Release();
  return hr;
}

ce::BOOL Entry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  // The libav log level is global to the host program, so this silences other users of the library
  // as well.
  if (reason == ce::DLL_PROCESS_ATTACH) av_log_set_level(AV_LOG_QUIET);
  return ce::TRUE;
}

}  // namespace

void FreeMediaType(MediaType& type) {
  // free ignores null, and clearing both fields makes a second call on the same record harmless.
  std::free(type.format);
  type.format = nullptr;
  type.formatSize = 0;
}

ce::sim::ModuleSpec WmvDmoModule() {
  ce::sim::ModuleSpec spec;
  spec.fileName = "WMVDMOD.dll";
  spec.entry = &Entry;
  // The only export; decoders are reached through the factory it returns.
  spec.exports = {{"DllGetClassObject", reinterpret_cast<ce::FARPROC>(&GetClassObject)}};
  return spec;
}

}  // namespace wmvdmo
