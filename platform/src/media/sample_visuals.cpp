// Sample photos and colour-bar clips encoded with libavcodec, libavformat and libswscale.
#include "ce/sim/sample_visuals.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace ce::sim {
namespace {

// Draws test pictures and encodes them as photos and short video clips. WriteSampleVisuals drives
// the rest: photos run from QuartersPicture through EncodePhoto to bytes that WriteBytes stores,
// while WriteColourBarClip muxes straight into its file. Both routes use FrameOf to turn packed
// RGB pixels into a frame in the encoder's pixel format. The small deleter types hand the libav
// objects to unique_ptr, so early returns release them. Failure shows as false or an empty vector,
// usually with a reason in error.
struct CodecFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct SwsFree {
  void operator()(SwsContext* s) const { sws_freeContext(s); }
};

// The false result serves callers that return bool; those returning a vector ignore it and return
// an empty one.
bool Fail(std::string* error, const std::string& why) {
  if (error != nullptr) *error = why;
  return false;
}

// The picture converted into a new frame of the wanted pixel format.
std::unique_ptr<AVFrame, FrameFree> FrameOf(const RgbPicture& p, AVPixelFormat format) {
  std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
  if (!frame) return nullptr;
  frame->format = format;
  frame->width = p.width;
  frame->height = p.height;
  // The buffer's size follows from format, width and height, so those must be set before this
  // call.
  if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
  // 64 zeroed bytes after the picture: the scaler's vector loads read a little past its last row.
  std::vector<uint8_t> rgb(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3 + 64);
  // Each pixel is a packed 0xRRGGBB value: 0xFF8000 is stored as the bytes FF, 80, 00.
  for (size_t i = 0; i < p.rgb.size(); ++i) {
    rgb[i * 3] = static_cast<uint8_t>(p.rgb[i] >> 16);
    rgb[i * 3 + 1] = static_cast<uint8_t>(p.rgb[i] >> 8);
    rgb[i * 3 + 2] = static_cast<uint8_t>(p.rgb[i]);
  }
  // Source and target have the same size, so nothing is rescaled; the context only converts the
  // pixel format.
  std::unique_ptr<SwsContext, SwsFree> sws(sws_getContext(p.width, p.height, AV_PIX_FMT_RGB24, p.width, p.height,
                                                          format, SWS_POINT, nullptr, nullptr, nullptr));
  if (!sws) return nullptr;
  const uint8_t* src[4] = {rgb.data(), nullptr, nullptr, nullptr};
  // The rows are packed without padding, three bytes per pixel: a picture 320 wide has a stride of
  // 960.
  const int srcStride[4] = {p.width * 3, 0, 0, 0};
  sws_scale(sws.get(), src, srcStride, 0, p.height, frame->data, frame->linesize);
  return frame;
}

// Sends one picture through an encoder whose packet data already forms a complete image file, so
// no muxer is needed. GIF does need one and goes through EncodeGif.
std::vector<uint8_t> EncodeStill(AVCodecID id, AVPixelFormat format, const RgbPicture& p, std::string* error) {
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) {
    Fail(error, std::string("no encoder ") + avcodec_get_name(id));
    return {};
  }
  std::unique_ptr<AVCodecContext, CodecFree> ctx(avcodec_alloc_context3(codec));
  ctx->width = p.width;
  ctx->height = p.height;
  ctx->pix_fmt = format;
  // Video encoders need a valid time base to open, even for a single picture.
  ctx->time_base = {1, 25};
  ctx->thread_count = 1;
  // JPEG is encoded at a fixed quality rather than a bit rate, and marked as full range to match
  // the YUVJ420P frame it is given.
  if (id == AV_CODEC_ID_MJPEG) {
    ctx->flags |= AV_CODEC_FLAG_QSCALE;
    ctx->global_quality = FF_QP2LAMBDA * 2;
    ctx->color_range = AVCOL_RANGE_JPEG;
  }
  if (avcodec_open2(ctx.get(), codec, nullptr) < 0) {
    Fail(error, "encoder did not open");
    return {};
  }
  auto frame = FrameOf(p, format);
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!frame || !packet || avcodec_send_frame(ctx.get(), frame.get()) < 0) {
    Fail(error, "encoding failed");
    return {};
  }
  // Ends the input, so that an encoder holding the picture back lets it go and the loop below
  // receives it.
  avcodec_send_frame(ctx.get(), nullptr);
  std::vector<uint8_t> out;
  while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
    out.insert(out.end(), packet->data, packet->data + packet->size);
    av_packet_unref(packet.get());
  }
  if (out.empty()) Fail(error, "encoder gave nothing");
  return out;
}

// GIF: the encoder's picture wrapped by the muxer (header, palette, trailer), through a file.
std::vector<uint8_t> EncodeGif(const RgbPicture& p, std::string* error) {
  // The picture's address is part of the name, which keeps encodings of different pictures running
  // at once in one process from sharing a file.
  const std::filesystem::path tmp = std::filesystem::temp_directory_path() /
                                    ("nav-sample-" + std::to_string(reinterpret_cast<uintptr_t>(&p)) + ".gif");
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, "gif", tmp.c_str()) < 0 || fmt == nullptr) {
    Fail(error, "no gif muxer");
    return {};
  }
  // The deleter closes the output if it is still open, then frees the context with its stream. fmt
  // remains a plain alias for the calls below.
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(fmt, [](AVFormatContext* f) {
    if (f->pb != nullptr) avio_closep(&f->pb);
    avformat_free_context(f);
  });
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_GIF);
  if (codec == nullptr) {
    Fail(error, "no gif encoder");
    return {};
  }
  std::unique_ptr<AVCodecContext, CodecFree> ctx(avcodec_alloc_context3(codec));
  ctx->width = p.width;
  ctx->height = p.height;
  ctx->pix_fmt = AV_PIX_FMT_RGB8;
  ctx->time_base = {1, 25};
  AVStream* stream = avformat_new_stream(fmt, nullptr);
  if (stream == nullptr || avcodec_open2(ctx.get(), codec, nullptr) < 0 ||
      avcodec_parameters_from_context(stream->codecpar, ctx.get()) < 0 ||
      avio_open(&fmt->pb, tmp.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(fmt, nullptr) < 0) {
    Fail(error, "gif output did not open");
    return {};
  }
  stream->time_base = ctx->time_base;
  auto frame = FrameOf(p, AV_PIX_FMT_RGB8);
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!frame || !packet) return {};
  frame->pts = 0;
  avcodec_send_frame(ctx.get(), frame.get());
  avcodec_send_frame(ctx.get(), nullptr);
  while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
    packet->stream_index = 0;
    av_interleaved_write_frame(fmt, packet.get());
  }
  av_write_trailer(fmt);
  // The file must be closed before it is read back, or its last buffered bytes could be missing.
  // avio_closep also nulls pb, so the deleter does not close it again.
  avio_closep(&fmt->pb);
  std::ifstream in(tmp, std::ios::binary);
  // The extra parentheses keep this from being parsed as a function declaration.
  std::vector<uint8_t> out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::error_code ec;
  // Uses the form that does not throw: a leftover temporary file is no reason to lose the encoded
  // picture.
  std::filesystem::remove(tmp, ec);
  if (out.empty()) Fail(error, "gif output empty");
  return out;
}

// Replaces an existing file but creates no directories; WriteSampleVisuals makes them beforehand.
bool WriteBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

RgbPicture QuartersPicture(int width, int height) {
  RgbPicture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
  // The lower half adds 2 to the colour index and the right half adds 1, so the order is top left,
  // top right, bottom left, bottom right. In a 640 x 480 picture, the pixel at x = 400, y = 100
  // gets index 1. With an odd size the extra row or column falls to the lower or right part.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      p.rgb[static_cast<size_t>(y * width + x)] = kQuarterColours[(y >= height / 2) * 2 + (x >= width / 2)];
  return p;
}

RgbPicture ColourBarsPicture(int width, int height) {
  RgbPicture p{width, height, std::vector<uint32_t>(static_cast<size_t>(width) * static_cast<size_t>(height))};
  // Multiplying before dividing spreads the seven bars evenly. At width 320, x = 45 gives 315 /
  // 320 = 0, x = 46 gives 322 / 320 = 1, and x = 319 gives 6, so the index stays in range.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) p.rgb[static_cast<size_t>(y * width + x)] = kBarColours[x * 7 / width];
  return p;
}

// Pairs each photo format with an encoder and a pixel format which that encoder accepts. The log
// level set here applies to the whole process, not just to this call.
std::vector<uint8_t> EncodePhoto(PhotoFormat format, const RgbPicture& picture, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);  // failures are reported by the result, not on stderr
  // Checked first because the buffer sizes further down cast width and height to unsigned types.
  if (picture.width <= 0 || picture.height <= 0) {
    Fail(error, "empty picture");
    return {};
  }
  switch (format) {
    case PhotoFormat::Jpeg:
      return EncodeStill(AV_CODEC_ID_MJPEG, AV_PIX_FMT_YUVJ420P, picture, error);
    case PhotoFormat::Bmp:
      return EncodeStill(AV_CODEC_ID_BMP, AV_PIX_FMT_BGR24, picture, error);
    case PhotoFormat::Png:
      return EncodeStill(AV_CODEC_ID_PNG, AV_PIX_FMT_RGB24, picture, error);
    case PhotoFormat::Tiff:
      return EncodeStill(AV_CODEC_ID_TIFF, AV_PIX_FMT_RGB24, picture, error);
    case PhotoFormat::Gif:
      return EncodeGif(picture, error);
  }
  return {};
}

// Writes clip.frames frames, the first clip.darkFrames of them black and the rest colour bars. The
// extension, matched in lower case, selects the codec, and the parent directory must already
// exist. A failure after the output was opened leaves a partial file behind.
bool WriteColourBarClip(const std::filesystem::path& file, const ClipSpec& clip, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);
  const std::string ext = file.extension().string();
  AVCodecID id = AV_CODEC_ID_MPEG4;
  if (ext == ".mp4")
    id = AV_CODEC_ID_H264;
  else if (ext == ".wmv")
    id = AV_CODEC_ID_WMV2;
  else if (ext != ".avi")
    return Fail(error, "clips are .mp4, .avi or .wmv");
  const AVCodec* codec = avcodec_find_encoder(id);
  if (codec == nullptr) return Fail(error, std::string("no encoder ") + avcodec_get_name(id));
  AVFormatContext* fmt = nullptr;
  if (avformat_alloc_output_context2(&fmt, nullptr, ext == ".wmv" ? "asf" : nullptr, file.c_str()) < 0 ||
      fmt == nullptr) {
    return Fail(error, "no muxer for " + ext);
  }
  std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> format(fmt, [](AVFormatContext* f) {
    if (f->pb != nullptr) avio_closep(&f->pb);
    avformat_free_context(f);
  });
  std::unique_ptr<AVCodecContext, CodecFree> ctx(avcodec_alloc_context3(codec));
  ctx->width = clip.width;
  ctx->height = clip.height;
  ctx->pix_fmt = AV_PIX_FMT_YUV420P;
  ctx->time_base = {1, clip.framesPerSecond};
  ctx->framerate = {clip.framesPerSecond, 1};
  // At most one second lies between key frames, which keeps seeking cheap.
  ctx->gop_size = clip.framesPerSecond;
  // Without B-frames the packets leave the encoder in display order.
  ctx->max_b_frames = 0;
  ctx->thread_count = 1;
  ctx->bit_rate = 400000;
  // Has to be decided before avcodec_open2, because that is where the encoder puts its setup data
  // in extradata for the container's header.
  if ((fmt->oformat->flags & AVFMT_GLOBALHEADER) != 0) ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* options = nullptr;
  if (id == AV_CODEC_ID_H264) {
    av_dict_set(&options, "preset", "veryfast", 0);
    av_dict_set(&options, "tune", "stillimage", 0);
    av_dict_set(&options, "x264-params", "log=-1", 0);  // no statistics on stderr
  }
  AVStream* stream = avformat_new_stream(fmt, nullptr);
  const int opened = stream != nullptr ? avcodec_open2(ctx.get(), codec, &options) : -1;
  // The encoder removes the options it used; the others are freed here on success and failure
  // alike.
  av_dict_free(&options);
  if (opened < 0 || avcodec_parameters_from_context(stream->codecpar, ctx.get()) < 0) {
    return Fail(error, "video encoder did not open");
  }
  // Only a request: avformat_write_header may replace it, so drain reads the stream's time base
  // afresh for each packet.
  stream->time_base = ctx->time_base;
  stream->avg_frame_rate = ctx->framerate;
  if (avio_open(&fmt->pb, file.c_str(), AVIO_FLAG_WRITE) < 0) return Fail(error, "cannot write " + file.string());
  if (avformat_write_header(fmt, nullptr) < 0) return Fail(error, "container header failed");
  const RgbPicture dark{clip.width, clip.height,
                        std::vector<uint32_t>(static_cast<size_t>(clip.width) * static_cast<size_t>(clip.height), 0)};
  const RgbPicture bars = ColourBarsPicture(clip.width, clip.height);
  auto darkFrame = FrameOf(dark, AV_PIX_FMT_YUV420P);
  auto barsFrame = FrameOf(bars, AV_PIX_FMT_YUV420P);
  std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
  if (!darkFrame || !barsFrame || !packet) return Fail(error, "out of memory");
  // The lead-in is black below the video range (Y = 0), as dark as a picture gets, so that a
  // reader looking for the first bright frame passes over it.
  for (int y = 0; y < clip.height; ++y) {
    // Cleared row by row, as linesize may be larger than the width. Only the luma plane is
    // touched; the chroma planes keep the neutral values from the conversion.
    std::memset(darkFrame->data[0] + static_cast<ptrdiff_t>(y) * darkFrame->linesize[0], 0,
                static_cast<size_t>(clip.width));
  }
  // Passes the finished packets to the muxer, converting times from frames to the stream's units.
  // At 10 frames per second, frame 3 becomes 300 in a stream counting 1/1000.
  const auto drain = [&] {
    while (avcodec_receive_packet(ctx.get(), packet.get()) == 0) {
      av_packet_rescale_ts(packet.get(), ctx->time_base, stream->time_base);
      packet->stream_index = stream->index;
      if (av_interleaved_write_frame(fmt, packet.get()) < 0) return false;
    }
    return true;
  };
  // The frame number is the pts, in units of one frame. At 10 frames per second with darkFrames at
  // 3, frames 0 to 2 are black and the bars begin at 0.3 s.
  for (int i = 0; i < clip.frames; ++i) {
    AVFrame* frame = i < clip.darkFrames ? darkFrame.get() : barsFrame.get();
    // The same two frames are sent again and again, and the encoder may still refer to their data;
    // this call gives the frame a buffer of its own in that case.
    if (av_frame_make_writable(frame) < 0) return Fail(error, "frame not writable");
    frame->pts = i;
    if (avcodec_send_frame(ctx.get(), frame) < 0 || !drain()) return Fail(error, "encoding failed");
  }
  // Flushes the encoder; the packets it still holds must reach the muxer before the trailer is
  // written.
  avcodec_send_frame(ctx.get(), nullptr);
  if (!drain() || av_write_trailer(fmt) < 0) return Fail(error, "finishing the clip failed");
  return true;
}

// Writes the clips, then the photos, then one truncated JPEG, and returns their names relative to
// dir. The first failure returns an empty list and leaves the earlier files in place.
std::vector<std::filesystem::path> WriteSampleVisuals(const std::filesystem::path& dir, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // The error code is not examined, because a missing directory shows up when the first file in it
  // cannot be written.
  fs::create_directories(dir / "Video", ec);
  fs::create_directories(dir / "Photos", ec);
  std::vector<fs::path> written;
  struct Clip {
    const char* name;
    ClipSpec spec;
  };
  const Clip clips[] = {
      {"Video/Bars.mp4", {320, 240, 10, 30, 3}},
      {"Video/Bars Wide.avi", {480, 272, 25, 50, 5}},
      {"Video/Bars.wmv", {320, 240, 15, 30, 0}},
  };
  for (const Clip& c : clips) {
    if (!WriteColourBarClip(dir / c.name, c.spec, error)) return {};
    written.emplace_back(c.name);
  }
  struct Photo {
    const char* name;
    PhotoFormat format;
    int width, height;
  };
  const Photo photos[] = {
      {"Photos/Quarters.jpg", PhotoFormat::Jpeg, 640, 480}, {"Photos/Quarters.bmp", PhotoFormat::Bmp, 320, 240},
      {"Photos/Quarters.gif", PhotoFormat::Gif, 200, 150},  {"Photos/Quarters.png", PhotoFormat::Png, 480, 360},
      {"Photos/Portrait.tif", PhotoFormat::Tiff, 300, 400}, {"Photos/Large.jpg", PhotoFormat::Jpeg, 2048, 1536},
  };
  std::vector<uint8_t> firstJpeg;
  for (const Photo& p : photos) {
    const std::vector<uint8_t> bytes = EncodePhoto(p.format, QuartersPicture(p.width, p.height), error);
    if (bytes.empty() || !WriteBytes(dir / p.name, bytes)) {
      // With empty bytes EncodePhoto has already given its reason, so error is set here only when
      // the write failed.
      if (!bytes.empty()) Fail(error, std::string("cannot write ") + p.name);
      return {};
    }
    // Keeps the first JPEG's bytes, those of Quarters.jpg, as the source of the damaged file.
    if (firstJpeg.empty() && p.format == PhotoFormat::Jpeg) firstJpeg = bytes;
    written.emplace_back(p.name);
  }
  // Damaged: a JPEG's headers and the start of its scan, then the file ends.
  firstJpeg.resize(std::min<size_t>(firstJpeg.size(), 700));
  if (!WriteBytes(dir / "Photos/Damaged.jpg", firstJpeg)) {
    Fail(error, "cannot write Photos/Damaged.jpg");
    return {};
  }
  written.emplace_back("Photos/Damaged.jpg");
  return written;
}

}  // namespace ce::sim
