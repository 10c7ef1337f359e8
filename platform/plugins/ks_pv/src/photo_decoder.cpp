/*
 * Reads device files, decodes their bytes to a PhotoImage and resamples such pictures. DecodePhoto
 * lets SniffPhoto choose the decoder, sends the file through a fresh codec context and gives the
 * frame to ToImage, which sets the result only after the conversion worked. Codec, packet, frame
 * and scaler objects sit in unique_ptrs with their own deleters, so the many early returns free
 * them. Nothing is kept between calls except libavutil's log level, which is global.
 */
#include "photo_decoder.h"

#include <cstring>
#include <memory>

#include "ce/files.h"
#include "ce/kernel.h"
#include "platform/src/files/whole_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

namespace kspv {
namespace {

// Bounds both the read and the decode. It also keeps the size well inside an int, which
// DecodePhoto relies on when it makes the packet.
constexpr size_t kMaxFileBytes = 64u << 20;

// libavcodec's free functions take the address of the pointer and null it. Here that is the
// deleter's own copy, which is harmless.
struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

AVCodecID CodecOf(PhotoFormat f) {
  switch (f) {
    case PhotoFormat::kJpeg:
      return AV_CODEC_ID_MJPEG;
    case PhotoFormat::kBmp:
      return AV_CODEC_ID_BMP;
    case PhotoFormat::kGif:
      return AV_CODEC_ID_GIF;
    case PhotoFormat::kPng:
      return AV_CODEC_ID_PNG;
    case PhotoFormat::kTiff:
      return AV_CODEC_ID_TIFF;
    case PhotoFormat::kUnknown:
      break;
  }
  return AV_CODEC_ID_NONE;
}

// Gives DecodePhoto a one-line failure return; a null `error` means the caller does not want the
// reason.
bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

// The JPEG formats as their plain twins with full range (the converter asks for that form).
AVPixelFormat PlainFormat(AVPixelFormat f, bool& fullRange) {
  // Set for the YUVJ cases and taken back in the default branch, so other formats reach the
  // converter unchanged.
  fullRange = true;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      fullRange = false;
      return f;
  }
}

// BGRA rows (little-endian words 0xAARRGGBB) to the picture, blended over black.
bool ToImage(const AVFrame& frame, PhotoImage& out) {
  bool fullRange = false;
  const AVPixelFormat source = PlainFormat(static_cast<AVPixelFormat>(frame.format), fullRange);
  // Source and target have the same size, so this converts the pixel format only and SWS_POINT has
  // nothing to resample.
  std::unique_ptr<SwsContext, SwsFree> sws(
      sws_getContext(frame.width, frame.height, source, frame.width, frame.height, AV_PIX_FMT_BGRA,
                     SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
  if (!sws) return false;
  // With the plain format the scaler would assume limited range (luma 16 to 235) and stretch it,
  // giving too much contrast. The current settings are read first so that only the source range
  // changes.
  if (fullRange) {
    int* inTable = nullptr;
    int* outTable = nullptr;
    int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
    if (sws_getColorspaceDetails(sws.get(), &inTable, &srcRange, &outTable, &dstRange, &brightness, &contrast,
                                 &saturation) >= 0) {
      sws_setColorspaceDetails(sws.get(), inTable, 1, outTable, dstRange, brightness, contrast, saturation);
    }
  }
  PhotoImage image(frame.width, frame.height);
  std::vector<uint8_t> bgra(static_cast<size_t>(frame.width) * 4 * static_cast<size_t>(frame.height));
  uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {frame.width * 4, 0, 0, 0};
  // The scaler returns the number of rows written; fewer than the full height counts as failure,
  // and `out` stays as it was.
  if (sws_scale(sws.get(), frame.data, frame.linesize, 0, frame.height, dst, dstStride) != frame.height) return false;
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const uint8_t* p = &bgra[i * 4];
    // Blending over black is just scaling by alpha: a channel of 200 at alpha 128 becomes 200 *
    // 128 / 255 = 100, and alpha 255 leaves it alone. The top byte of the result stays 0, as
    // PhotoImage requires.
    const uint32_t a = p[3];
    const uint32_t r = p[2] * a / 255, g = p[1] * a / 255, b = p[0] * a / 255;
    image.pixels[i] = r << 16 | g << 8 | b;
  }
  out = std::move(image);
  return true;
}

}  // namespace

// Goes by content alone, so a wrong file extension does no harm. The size is compared before the
// bytes, which makes short or empty input kUnknown.
PhotoFormat SniffPhoto(std::span<const uint8_t> b) {
  const auto starts = [&](std::initializer_list<uint8_t> magic) {
    return b.size() >= magic.size() && std::equal(magic.begin(), magic.end(), b.begin());
  };
  if (starts({0xFF, 0xD8, 0xFF})) return PhotoFormat::kJpeg;
  // Two letters are a weak mark that other files can share, so a minimum length is asked for as
  // well.
  if (starts({'B', 'M'}) && b.size() >= 26) return PhotoFormat::kBmp;
  if (starts({'G', 'I', 'F', '8'})) return PhotoFormat::kGif;
  if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return PhotoFormat::kPng;
  // TIFF comes in both byte orders: "II" is little-endian and "MM" big-endian, with the number 42
  // stored accordingly.
  if (starts({'I', 'I', 42, 0}) || starts({'M', 'M', 0, 42})) return PhotoFormat::kTiff;
  return PhotoFormat::kUnknown;
}

// On failure `out` is left untouched and `error`, when given, gets a short reason.
bool DecodePhoto(std::span<const uint8_t> bytes, PhotoImage& out, std::string* error) {
  const PhotoFormat format = SniffPhoto(bytes);
  if (format == PhotoFormat::kUnknown) return Fail(error, "not a JPEG, BMP, GIF, PNG or TIFF file");
  if (bytes.size() > kMaxFileBytes) return Fail(error, "file too large");
  av_log_set_level(AV_LOG_QUIET);  // a damaged photo is reported by the result, not on stderr
  const AVCodec* codec = avcodec_find_decoder(CodecOf(format));
  if (codec == nullptr) return Fail(error, "no decoder for the format");
  std::unique_ptr<AVCodecContext, CodecContextFree> ctx(avcodec_alloc_context3(codec));
  if (!ctx) return Fail(error, "out of memory");
  ctx->thread_count = 1;  // decoded on the caller's thread only
  // Lets the decoder refuse an oversized picture before it allocates the frame; the check after
  // decoding covers the size the frame really has.
  ctx->max_pixels = kMaxPhotoPixels;
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) return Fail(error, "decoder did not open");
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  // av_new_packet adds the zeroed padding that libavcodec's readers may run into past the end of
  // the data. The caller's bytes have no such padding, hence the copy.
  if (!packet || !frame || av_new_packet(packet.get(), static_cast<int>(bytes.size())) < 0) {
    return Fail(error, "out of memory");
  }
  std::memcpy(packet->data, bytes.data(), bytes.size());
  packet->flags |= AV_PKT_FLAG_KEY;
  if (avcodec_send_packet(ctx.get(), packet.get()) < 0) return Fail(error, "damaged picture");
  // A null packet tells the decoder that the input is over, so one that holds frames back gives
  // out the picture now instead of asking for more data.
  avcodec_send_packet(ctx.get(), nullptr);
  if (avcodec_receive_frame(ctx.get(), frame.get()) < 0) return Fail(error, "damaged picture");
  // Multiplied in 64 bits, since two large int sides could overflow. Only the product counts:
  // 6000x4000 and 4000x6000 both just pass.
  if (frame->width <= 0 || frame->height <= 0 || static_cast<int64_t>(frame->width) * frame->height > kMaxPhotoPixels) {
    return Fail(error, "picture size out of range");
  }
  // A decoder may return a frame in spite of errors; such a partly decoded picture is refused as
  // well.
  if ((frame->decode_error_flags != 0) || (frame->flags & AV_FRAME_FLAG_CORRUPT) != 0) {
    return Fail(error, "damaged picture");
  }
  if (!ToImage(*frame, out)) return Fail(error, "pixel format not converted");
  return true;
}

// An empty file fails like an unreadable one, so callers report both as kPvNoFile.
bool ReadDeviceFile(const char16_t* path, std::vector<uint8_t>& out) {
  out.clear();
  if (path == nullptr || *path == 0) return false;
  auto bytes = ce::files::ReadWholeFile(path, kMaxFileBytes, nullptr);
  if (!bytes || bytes->empty()) return false;
  out = std::move(*bytes);
  return true;
}

// An empty picture, a target side of 0 or less, or a scaler that cannot be made gives an empty
// picture.
PhotoImage ScaleImage(const PhotoImage& in, int32_t width, int32_t height) {
  if (in.Empty() || width <= 0 || height <= 0) return {};
  if (width == in.width && height == in.height) return in;
  // Shrinking on either side selects area averaging, even if the other side grows.
  const int flags = (width < in.width || height < in.height) ? SWS_AREA : SWS_BILINEAR;
  std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(in.width, in.height, AV_PIX_FMT_BGR0, width, height,
                                                          AV_PIX_FMT_BGR0, flags, nullptr, nullptr, nullptr));
  if (!sws) return {};
  PhotoImage out(width, height);
  const uint8_t* src[4] = {reinterpret_cast<const uint8_t*>(in.pixels.data()), nullptr, nullptr, nullptr};
  const int srcStride[4] = {in.width * 4, 0, 0, 0};
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.pixels.data()), nullptr, nullptr, nullptr};
  const int dstStride[4] = {width * 4, 0, 0, 0};
  sws_scale(sws.get(), src, srcStride, 0, in.height, dst, dstStride);
  // The fourth byte of BGR0 is undefined after scaling; the mask brings back the 0x00RRGGBB form.
  for (uint32_t& p : out.pixels) p &= 0xFFFFFFu;
  return out;
}

}  // namespace kspv
