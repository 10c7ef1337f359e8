// The video decoder stand-ins on libavcodec: one decoder context per handle, opened at the
// first sample (or the first size request) with the header and size given before.
#include "plugins/ks_video_dec.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace ksvdec {
namespace {

// Limits the size hints a caller may give and, squared, the picture area libavcodec accepts.
constexpr int32_t kMaxSide = 4096;
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};
// Limit of 1 MiB for NAL units waiting for a slice, so that a stream without slices can't grow the
// buffer forever.
constexpr size_t kMaxPendingBytes = 1 << 20;

// One decoder instance. Header, size and parameter sets are only stored when they are given and
// take effect in OpenContext, so they must arrive before the first successful open.
struct Decoder {
  Codec codec = Codec::kH264;
  AVCodecContext* context = nullptr;
  // frame holds the picture whose planes the caller has; spare receives the next one. Process
  // swaps them only when a new picture really arrives.
  AVFrame* frame = nullptr;
  AVFrame* spare = nullptr;
  AVPacket* packet = nullptr;
  bool opened = false;
  std::vector<uint8_t> header;
  uint32_t fourCC = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t h264Mode = 0;  // 0 start codes, else one NAL unit without prefix per input
  // Kept as the caller gave them; OpenContext puts the start codes in front.
  std::vector<uint8_t> sps;
  std::vector<uint8_t> pps;
  // Packet under construction, rebuilt for each input by PacketBytes. pendingUnits carries H.264
  // units over to a later input.
  std::vector<uint8_t> data;
  std::vector<uint8_t> pendingUnits;

  ~Decoder() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    av_frame_free(&spare);
    avcodec_free_context(&context);
  }
};

// For most codecs the answer is fixed, but WMV and RealVideo depend on the header. Until that is
// known the result is AV_CODEC_ID_NONE, no decoder is found and EnsureOpen fails without harm to a
// later try.
AVCodecID CodecIdFor(const Decoder& d) {
  switch (d.codec) {
    case Codec::kH264:
      return AV_CODEC_ID_H264;
    case Codec::kH263:
      return AV_CODEC_ID_H263;
    case Codec::kMpeg4:
      return AV_CODEC_ID_MPEG4;
    case Codec::kMpeg2:
      return AV_CODEC_ID_MPEG2VIDEO;
    case Codec::kMjpeg:
      return AV_CODEC_ID_MJPEG;
    case Codec::kDivX3:
      return AV_CODEC_ID_MSMPEG4V3;
    case Codec::kWmv9:
      switch (d.fourCC) {
        // The characters read from the low byte up: 57 4D 56 31 is "WMV1".
        case 0x31564D57u:
          return AV_CODEC_ID_WMV1;  // "WMV1"
        case 0x32564D57u:
          return AV_CODEC_ID_WMV2;
        case 0x33564D57u:
          return AV_CODEC_ID_WMV3;
        default:
          return AV_CODEC_ID_NONE;
      }
    case Codec::kRealVideo: {
      if (d.header.size() < 8) return AV_CODEC_ID_NONE;
      // The upper four bits of the fifth header byte choose the version: 0x30 >> 4 is 3, which
      // gives RV30.
      switch (d.header[4] >> 4) {  // major version of the sub-id
        case 1:
          return AV_CODEC_ID_RV10;
        case 2:
          return AV_CODEC_ID_RV20;
        case 3:
          return AV_CODEC_ID_RV30;
        case 4:
          return AV_CODEC_ID_RV40;
        default:
          return AV_CODEC_ID_NONE;
      }
    }
  }
  return AV_CODEC_ID_NONE;
}

bool OpenContext(Decoder& d);

// Opens the decoder with what is known so far; a failed open is tried again later (the
// size may come with the first sample).
bool EnsureOpen(Decoder& d) {
  if (d.opened) return true;
  if (OpenContext(d)) return true;
  // A failed try may leave a context behind, and the next one allocates a new one, so it is freed
  // here. Frames and packet are kept for reuse.
  avcodec_free_context(&d.context);
  return false;
}

// Everything set on the context here has to be in place before avcodec_open2, which reads the
// header and size while opening.
bool OpenContext(Decoder& d) {
  const AVCodec* codec = avcodec_find_decoder(CodecIdFor(d));
  if (codec == nullptr) return false;
  d.context = avcodec_alloc_context3(codec);
  if (d.frame == nullptr) d.frame = av_frame_alloc();
  if (d.spare == nullptr) d.spare = av_frame_alloc();
  if (d.packet == nullptr) d.packet = av_packet_alloc();
  if (d.context == nullptr || d.frame == nullptr || d.spare == nullptr || d.packet == nullptr) return false;
  std::vector<uint8_t> extra = d.header;
  // A sequence set given by parameter replaces the general header. Sets of 10 and 4 bytes become 4
  // + 10 + 4 + 4 = 22 bytes of start codes and sets; a picture set alone is not used.
  if (d.codec == Codec::kH264 && !d.sps.empty()) {
    extra.clear();
    for (const auto* set : {&d.sps, &d.pps}) {
      if (set->empty()) continue;
      extra.insert(extra.end(), kStartCode, kStartCode + 4);
      extra.insert(extra.end(), set->begin(), set->end());
    }
  }
  if (!extra.empty()) {
    // libavcodec may read beyond the end of extradata, hence the zeroed padding, which is not
    // counted in extradata_size. The block must come from av_malloc because avcodec_free_context
    // frees it.
    d.context->extradata = static_cast<uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (d.context->extradata == nullptr) return false;
    std::memcpy(d.context->extradata, extra.data(), extra.size());
    d.context->extradata_size = static_cast<int>(extra.size());
  }
  // A size is passed on only when both sides are in range; otherwise the decoder has to learn it
  // from the stream.
  if (d.width > 0 && d.height > 0 && d.width <= kMaxSide && d.height <= kMaxSide) {
    d.context->width = d.width;
    d.context->height = d.height;
    d.context->coded_width = d.width;
    d.context->coded_height = d.height;
  }
  // One thread and low delay keep pictures from being held back, as frame threading would do,
  // because Process takes at most one picture per input.
  d.context->thread_count = 1;
  d.context->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Limits the area, 4096 * 4096 = 16777216 pixels, and not the single sides.
  d.context->max_pixels = static_cast<int64_t>(kMaxSide) * kMaxSide;
  if (avcodec_open2(d.context, codec, nullptr) < 0) return false;
  d.opened = true;
  return true;
}

// The J formats differ from the plain ones in value range, not in plane layout, so they share a
// code. Any other format gives -1, which Process turns into an error.
int32_t LayoutOf(int format) {
  switch (format) {
    case AV_PIX_FMT_YUV444P:
    case AV_PIX_FMT_YUVJ444P:
      return 0;
    case AV_PIX_FMT_YUV422P:
    case AV_PIX_FMT_YUVJ422P:
      return 1;
    case AV_PIX_FMT_YUV440P:
    case AV_PIX_FMT_YUVJ440P:
      return 2;
    case AV_PIX_FMT_YUV420P:
    case AV_PIX_FMT_YUVJ420P:
      return 3;
    default:
      return -1;
  }
}

int32_t FrameTypeOf(const AVFrame* frame) {
  // The key frame flag wins over the picture type, so a key frame counts as intra whatever its
  // type says.
  if (frame->key_frame != 0) return kFrameIntra;
  switch (frame->pict_type) {
    case AV_PICTURE_TYPE_I:
      return kFrameIntra;
    case AV_PICTURE_TYPE_P:
      return 1;
    case AV_PICTURE_TYPE_B:
      return 2;
    default:
      return 3;
  }
}

// The packet bytes of one input as libavcodec takes them.
bool PacketBytes(Decoder& d, const VideoInput& input) {
  // Returns false for input that can't be used. True with d.data empty means the input was taken
  // but there is nothing to decode yet.
  d.data.clear();
  if (d.codec == Codec::kRealVideo) {
    if (input.data == nullptr) return false;
    RealVideoFrame frame;
    // Copied out because the byte pointer need not be aligned for the record.
    std::memcpy(&frame, input.data, sizeof frame);
    // The segment count goes into one byte as count minus 1, which is why 256 is the maximum and 0
    // is refused.
    if (frame.segmentCount < 1 || frame.segmentCount > 256 || frame.dataLength <= 0 || frame.data == nullptr ||
        frame.segmentTable == nullptr || frame.dataLength > input.length) {
      return false;
    }
    // The picture size comes with the sample, and Process opens the decoder right after this call.
    // Once it is open the stored size has no more effect.
    if (!d.opened) {
      d.width = frame.width;
      d.height = frame.height;
    }
    // Layout libavcodec expects: count minus 1, the table, then the data. Three segments give the
    // byte 2, 24 table bytes and the frame data.
    d.data.push_back(static_cast<uint8_t>(frame.segmentCount - 1));
    d.data.insert(d.data.end(), frame.segmentTable, frame.segmentTable + 8 * frame.segmentCount);
    d.data.insert(d.data.end(), frame.data, frame.data + frame.dataLength);
    return true;
  }
  if (input.data == nullptr || input.length <= 0) return false;
  size_t n = static_cast<size_t>(input.length);
  if (d.codec == Codec::kH264 && d.h264Mode != 0) {
    // One NAL unit per input: units without a slice wait and go with the next slice.
    d.data.swap(d.pendingUnits);
    d.pendingUnits.clear();
    d.data.insert(d.data.end(), kStartCode, kStartCode + 4);
  }
  // A picture start code at the very end belongs to the next picture, so it is cut from this
  // packet.
  if (d.codec == Codec::kMpeg2 && n >= 4 && std::memcmp(input.data + n - 4, "\0\0\1\0", 4) == 0) n -= 4;
  d.data.insert(d.data.end(), input.data, input.data + n);
  if (d.codec == Codec::kH264 && d.h264Mode != 0) {
    const int type = input.data[0] & 0x1F;
    // Only types 1 and 5, the plain and the IDR slice, complete a packet. Anything else goes back
    // to wait together with what was already collected.
    if (type != 1 && type != 5) {
      d.pendingUnits.swap(d.data);
      d.data.clear();
      // Over the limit the whole collection is dropped, including the unit just added.
      if (d.pendingUnits.size() > kMaxPendingBytes) d.pendingUnits.clear();
    }
  }
  return true;
}

// Creates only the state; the codec is opened later by EnsureOpen, when the parameters are known.
int32_t Init(Codec codec, void** handle) {
  if (handle == nullptr) return -1;
  auto d = std::make_unique<Decoder>();
  d->codec = codec;
  *handle = d.release();
  return 0;
}

// The exported function has no codec argument, so each codec gets its own instance of this
// template.
template <Codec C>
int32_t InitFor(void** handle) {
  return Init(C, handle);
}

// Takes the extra mode argument callers of this plug-in pass; the decoder created is the same for
// all modes.
int32_t InitMpeg2(void** handle, int32_t) { return Init(Codec::kMpeg2, handle); }

// Frees the frames too, so planes handed out earlier end here.
int32_t Uninit(void* handle) {
  delete static_cast<Decoder*>(handle);
  return handle != nullptr ? 0 : -1;
}

// Returns 0 both with and without a picture; planes->y and frameType tell which. Errors: -1 bad
// argument, -2 unusable input, -3 decoder not open, -4 out of memory, -5 refused by the decoder,
// -6 unusable picture.
int32_t Process(void* handle, VideoInput* input, VideoPlanes* planes, VideoInfo* info) {
  auto* d = static_cast<Decoder*>(handle);
  if (d == nullptr || input == nullptr || planes == nullptr || info == nullptr) return -1;
  *planes = VideoPlanes{};
  *info = VideoInfo{d->width, d->height, kFrameNone, 3};
  // Must come before EnsureOpen, because a RealVideo record may supply the size needed for
  // opening.
  if (!PacketBytes(*d, *input)) return -2;
  // The input counts as consumed in full, also when a NAL unit is only kept for later.
  input->used = input->length;
  if (!EnsureOpen(*d)) return -3;
  if (d->data.empty()) return 0;  // kept for the next input
  // The bytes are copied into a packet from libavcodec because it needs padding behind the data,
  // which the vector does not have.
  if (av_new_packet(d->packet, static_cast<int>(d->data.size())) < 0) return -4;
  std::memcpy(d->packet->data, d->data.data(), d->data.size());
  const int sent = avcodec_send_packet(d->context, d->packet);
  av_packet_unref(d->packet);
  if (sent < 0 && sent != AVERROR(EAGAIN)) return -5;
  // Into a spare frame: the planes handed out before stay valid when nothing comes out.
  if (avcodec_receive_frame(d->context, d->spare) < 0) return 0;
  // After the swap spare holds the previous picture, and its release ends the life of the planes
  // from the earlier call.
  std::swap(d->frame, d->spare);
  av_frame_unref(d->spare);
  const int32_t layout = LayoutOf(d->frame->format);
  // The planes are still null at this point, so a picture in an unsupported format is never half
  // reported.
  if (layout < 0 || d->frame->width <= 0 || d->frame->height <= 0) return -6;
  *planes = VideoPlanes{d->frame->data[0],     d->frame->data[1],     d->frame->data[2],
                        d->frame->linesize[0], d->frame->linesize[1], d->frame->linesize[2]};
  *info = VideoInfo{d->frame->width, d->frame->height, FrameTypeOf(d->frame), layout};
  return 0;
}

// Accepts exactly four bytes and leaves out unchanged on failure. memcpy allows an unaligned
// value.
int32_t ReadInt(const void* value, int32_t size, int32_t& out) {
  if (value == nullptr || size != 4) return -1;
  std::memcpy(&out, value, 4);
  return 0;
}

// Stores settings for OpenContext. An id that no branch takes ends as a flush and reports success.
int32_t SetParameter(void* handle, int32_t id, const void* value, int32_t size) {
  auto* d = static_cast<Decoder*>(handle);
  if (d == nullptr) return -1;
  int32_t n = 0;
  if (id == kParamHeader) {
    if (value == nullptr || size < 0) return -1;
    if (d->codec == Codec::kWmv9) {
      // WMV passes a record instead of plain bytes. The codec header it points at is copied, so it
      // need not outlive the call; if it is missing, an earlier header stays.
      if (size != static_cast<int32_t>(sizeof(WmvHeader))) return -1;
      WmvHeader h;
      std::memcpy(&h, value, sizeof h);
      d->fourCC = h.fourCC;
      d->width = h.width;
      d->height = h.height;
      if (h.headerLength > 0 && h.header != nullptr) d->header.assign(h.header, h.header + h.headerLength);
      return 0;
    }
    const auto* bytes = static_cast<const uint8_t*>(value);
    // Size 0 with a valid pointer clears the header.
    d->header.assign(bytes, bytes + size);
    return 0;
  }
  if (d->codec == Codec::kH264 && (id == kParamH264Sps || id == kParamH264Pps)) {
    if (value == nullptr || size <= 0) return -1;
    const auto* bytes = static_cast<const uint8_t*>(value);
    (id == kParamH264Sps ? d->sps : d->pps).assign(bytes, bytes + size);
    return 0;
  }
  // Any value but 0 selects one NAL unit per input, so modes 1 and 2 act alike in PacketBytes.
  if (d->codec == Codec::kH264 && id == kParamH264StreamMode) return ReadInt(value, size, d->h264Mode);
  if (id == kParamWidth) return ReadInt(value, size, d->width);
  if (id == kParamHeight) return ReadInt(value, size, d->height);
  // Checked but not stored. It needs its own branch, or it would fall through to the flush below.
  if (d->codec == Codec::kMpeg2 && id == kParamMpeg2Mode) return ReadInt(value, size, n);
  // Everything else is a flush request of one of the decoders.
  if (d->opened) avcodec_flush_buffers(d->context);
  return 0;
}

int32_t GetParameter(void* handle, int32_t id, void* value, int32_t size) {
  auto* d = static_cast<Decoder*>(handle);
  if (d == nullptr || value == nullptr) return -1;
  if (id == kParamPictureSize) {
    // Asking for the size may open the decoder, so the header must be set first. The answer is
    // what the decoder read from it, or else the size given earlier.
    if (size != 8 || !EnsureOpen(*d)) return -1;
    const int32_t wh[2] = {d->context->width, d->context->height};
    std::memcpy(value, wh, 8);
    return 0;
  }
  if (size != 4) return -1;
  // Ids other than the picture size read as zero.
  const int32_t zero = 0;  // flags words
  std::memcpy(value, &zero, 4);
  return 0;
}

ce::BOOL Entry(ce::HINSTANCE, ce::DWORD reason, ce::LPVOID) {
  if (reason == ce::DLL_PROCESS_ATTACH) av_log_set_level(AV_LOG_QUIET);
  return ce::TRUE;
}

// init comes in already cast because its signature differs between the plug-ins; the other four
// entries are the same functions for all codecs.
ce::sim::ModuleSpec Spec(const char* fileName, const std::string& prefix, ce::FARPROC init) {
  ce::sim::ModuleSpec spec;
  spec.fileName = fileName;
  spec.entry = &Entry;
  spec.exports = {
      {prefix + "Init", init},
      {prefix + "Process", reinterpret_cast<ce::FARPROC>(&Process)},
      {prefix + "Uninit", reinterpret_cast<ce::FARPROC>(&Uninit)},
      {prefix + "SetParameter", reinterpret_cast<ce::FARPROC>(&SetParameter)},
      {prefix + "GetParameter", reinterpret_cast<ce::FARPROC>(&GetParameter)},
  };
  return spec;
}

template <Codec C>
ce::FARPROC InitEntry() {
  return reinterpret_cast<ce::FARPROC>(&InitFor<C>);
}

}  // namespace

// Export prefixes are not always spelled like the file name: "ksMpeg4Dec.dll" exports
// "ksMPEG4DecInit". MPEG-2 is the one case that passes the two-argument init.
ce::sim::ModuleSpec KsVideoDecModule(Codec codec) {
  switch (codec) {
    case Codec::kH264:
      return Spec("ksH264Dec.dll", "ksH264Dec", InitEntry<Codec::kH264>());
    case Codec::kH263:
      return Spec("ksH263Dec.dll", "ksH263Dec", InitEntry<Codec::kH263>());
    case Codec::kMpeg4:
      return Spec("ksMpeg4Dec.dll", "ksMPEG4Dec", InitEntry<Codec::kMpeg4>());
    case Codec::kMpeg2:
      return Spec("ksMPEG2Dec.dll", "ksMPEG2Dec", reinterpret_cast<ce::FARPROC>(&InitMpeg2));
    case Codec::kMjpeg:
      return Spec("ksMJpegDec.dll", "ksMJPEGDec", InitEntry<Codec::kMjpeg>());
    case Codec::kWmv9:
      return Spec("ksWMV9Dec.dll", "ksWMV9Dec", InitEntry<Codec::kWmv9>());
    case Codec::kDivX3:
      return Spec("ksDivX3Dec.dll", "ksDIVX3Dec", InitEntry<Codec::kDivX3>());
    case Codec::kRealVideo:
      return Spec("ksRealVideoDec.dll", "ksRealVideoDec", InitEntry<Codec::kRealVideo>());
  }
  return {};
}

}  // namespace ksvdec
