// Demultiplexing and decoding for the file reader.
#include "platform/plugins/ks_flt_fr/file_demuxer.h"

#include <algorithm>
#include <cstring>

#include "ce/files.h"
#include "ce/kernel.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

namespace ks::reader {
namespace {

// Reads a media file through the platform's file calls, splits it into packets and hands decoded
// I420 pictures and 44.1 kHz stereo sound to the caller's sinks. Open picks at most one video and
// one audio stream; OpenDecoders must follow before Step, Drain or KeyPictureAt can produce
// anything. Packets pass through DecodeVideo and ToPicture, or DecodeAudio and ToSound. All of
// them share packet_, frame_ and the read position, so calls on one object must not overlap. Times
// are in 100 ns units from the container's start time.
constexpr int64_t kHns = 10'000'000;
constexpr AVRational kHnsBase{1, 10'000'000};
constexpr int kIoBuffer = 4096;
// Pictures larger than this are not decoded (a damaged header must not ask for gigabytes).
constexpr int kMaxSide = 4096;

// The codecs of the media maker's decoders.
bool Decodable(AVCodecID id) {
  switch (id) {
    case AV_CODEC_ID_H264:
    case AV_CODEC_ID_MPEG4:
    case AV_CODEC_ID_H263:
    case AV_CODEC_ID_H263P:
    case AV_CODEC_ID_MSMPEG4V1:
    case AV_CODEC_ID_MSMPEG4V2:
    case AV_CODEC_ID_MSMPEG4V3:
    case AV_CODEC_ID_WMV1:
    case AV_CODEC_ID_WMV2:
    case AV_CODEC_ID_WMV3:
    case AV_CODEC_ID_VC1:
    case AV_CODEC_ID_MJPEG:
    case AV_CODEC_ID_MPEG1VIDEO:
    case AV_CODEC_ID_MPEG2VIDEO:
    case AV_CODEC_ID_RV10:
    case AV_CODEC_ID_RV20:
    case AV_CODEC_ID_RV30:
    case AV_CODEC_ID_RV40:
    case AV_CODEC_ID_FLV1:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_MP1:
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_WMAV1:
    case AV_CODEC_ID_WMAV2:
    case AV_CODEC_ID_AMR_NB:
    case AV_CODEC_ID_AMR_WB:
    case AV_CODEC_ID_PCM_S16LE:
    case AV_CODEC_ID_PCM_U8:
    case AV_CODEC_ID_ADPCM_IMA_WAV:
    case AV_CODEC_ID_ADPCM_MS:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_COOK:
    case AV_CODEC_ID_VORBIS:
      return true;
    default:
      return false;
  }
}

// Returns an opened context that the caller owns, or nullptr. The list in Decodable is asked
// first, so a codec outside it is refused even if libavcodec could decode it.
AVCodecContext* OpenCodec(AVStream* st) {
  if (!Decodable(st->codecpar->codec_id)) return nullptr;
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (codec == nullptr) return nullptr;
  AVCodecContext* c = avcodec_alloc_context3(codec);
  if (c == nullptr) return nullptr;
  c->pkt_timebase = st->time_base;
  // One thread also avoids the extra delay of frame threading, where pictures come out several
  // packets late.
  c->thread_count = 1;
  if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
    avcodec_free_context(&c);
    return nullptr;
  }
  return c;
}

}  // namespace

// Reads through the platform's file calls; the file must stay where it was opened.
struct FileDemuxer::Io {
  std::u16string path;
  ce::HANDLE file = ce::INVALID_HANDLE_VALUE;
  int64_t size = 0;
  int64_t pos = 0;
  // Set by a failing read and not cleared again; Step and KeyPictureAt use it to tell a lost file
  // from the normal end, since av_read_frame gives a negative result for both.
  bool failed = false;

  ~Io() {
    if (file != ce::INVALID_HANDLE_VALUE) ce::CloseHandle(file);
  }
  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* io = static_cast<Io*>(opaque);
    // The end is judged by the size taken at opening, so a read that returns nothing before that
    // point counts as a failure.
    if (io->pos >= io->size) return AVERROR_EOF;
    // A file that went away (its card taken out) fails the read.
    ce::DWORD got = 0;
    if (ce::GetFileAttributes(io->path.c_str()) == ce::INVALID_FILE_ATTRIBUTES ||
        !ce::ReadFile(io->file, buf, static_cast<ce::DWORD>(size), &got, nullptr) || got == 0) {
      io->failed = true;
      return AVERROR(EIO);
    }
    io->pos += got;
    return static_cast<int>(got);
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* io = static_cast<Io*>(opaque);
    int64_t base = 0;
    // AVSEEK_FORCE is a flag that may be added to whence, so it is masked off before the
    // comparison. AVSEEK_SIZE asks for the size and moves nothing.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return io->size;
      case SEEK_SET:
        base = 0;
        break;
      case SEEK_CUR:
        base = io->pos;
        break;
      case SEEK_END:
        base = io->size;
        break;
      default:
        return -1;
    }
    const int64_t target = base + offset;
    // Standing exactly at the end is allowed. The upper limit is the largest distance that fits
    // the signed 32-bit argument below; it also keeps 0xFFFFFFFF free to mean failure.
    if (target < 0 || target > io->size || target > 0x7FFFFFFF) return -1;
    if (ce::SetFilePointer(io->file, static_cast<ce::LONG>(target), nullptr, ce::FILE_BEGIN) == 0xFFFFFFFFu) return -1;
    io->pos = target;
    return target;
  }
};

// Each early return destroys d, and the destructor releases whatever has been built so far, with
// null pointers marking the rest. The log level set here applies to the whole process.
std::unique_ptr<FileDemuxer> FileDemuxer::Open(const std::u16string& path) {
  av_log_set_level(AV_LOG_QUIET);
  std::unique_ptr<FileDemuxer> d(new FileDemuxer);
  d->io_ = std::make_unique<Io>();
  d->io_->path = path;
  d->io_->file =
      ce::CreateFile(path.c_str(), ce::GENERIC_READ, ce::FILE_SHARE_READ, nullptr, ce::OPEN_EXISTING, 0, nullptr);
  if (d->io_->file == ce::INVALID_HANDLE_VALUE) return nullptr;
  d->io_->size = ce::GetFileSize(d->io_->file, nullptr);
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  if (buffer == nullptr) return nullptr;
  // On success the buffer belongs to avio_, and libavformat may exchange it for another. That is
  // why the destructor frees avio_->buffer and no copy of this pointer is kept.
  d->avio_ = avio_alloc_context(buffer, kIoBuffer, 0, d->io_.get(), &Io::Read, nullptr, &Io::Seek);
  if (d->avio_ == nullptr) {
    av_free(buffer);
    return nullptr;
  }
  d->format_ = avformat_alloc_context();
  if (d->format_ == nullptr) return nullptr;
  d->format_->pb = d->avio_;
  // With this flag avformat_close_input leaves pb alone, so the destructor has to free avio_
  // itself.
  d->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&d->format_, nullptr, nullptr, nullptr) < 0) {
    // A failed avformat_open_input has already freed the context; the pointer must be null so that
    // the destructor does not close it again.
    d->format_ = nullptr;
    return nullptr;
  }
  if (avformat_find_stream_info(d->format_, nullptr) < 0) return nullptr;
  d->video_ = av_find_best_stream(d->format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  d->audio_ = av_find_best_stream(d->format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  if (d->video_ >= 0) {
    const AVCodecParameters* p = d->format_->streams[d->video_]->codecpar;
    // Cover art and pictures without a size are not a video stream.
    if (p->width <= 0 || p->height <= 0 || p->width > kMaxSide || p->height > kMaxSide ||
        (d->format_->streams[d->video_]->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
      d->video_ = -1;
    } else {
      d->width_ = p->width;
      d->height_ = p->height;
      const AVRational rate = d->format_->streams[d->video_]->avg_frame_rate;
      // The duration of one frame: 25/1 gives 400000, and 30000/1001 gives 333667 after rounding.
      // 0 means the rate is unknown.
      d->frameTime_ = rate.num > 0 && rate.den > 0 ? av_rescale(kHns, rate.den, rate.num) : 0;
    }
  }
  // A missing stream is reported as a negative error code; -1 is the one value kept for it.
  if (d->video_ < 0) d->video_ = -1;
  if (d->audio_ < 0) d->audio_ = -1;
  // A container of other streams only opens; it simply offers no pin.
  if (d->format_->nb_streams == 0) return nullptr;
  d->duration_ = d->format_->duration > 0 ? av_rescale(d->format_->duration, kHns, AV_TIME_BASE) : 0;
  // FrameHns subtracts this offset and Seek adds it back, so callers see times that begin near 0
  // even if the container's do not.
  d->startHns_ = d->format_->start_time != AV_NOPTS_VALUE ? av_rescale(d->format_->start_time, kHns, AV_TIME_BASE) : 0;
  d->packet_ = av_packet_alloc();
  d->frame_ = av_frame_alloc();
  if (d->packet_ == nullptr || d->frame_ == nullptr) return nullptr;
  return d;
}

FileDemuxer::~FileDemuxer() {
  if (videoCodec_ != nullptr) avcodec_free_context(&videoCodec_);
  if (audioCodec_ != nullptr) avcodec_free_context(&audioCodec_);
  if (sws_ != nullptr) sws_freeContext(sws_);
  if (swr_ != nullptr) swr_free(&swr_);
  if (packet_ != nullptr) av_packet_free(&packet_);
  if (frame_ != nullptr) av_frame_free(&frame_);
  // The format context goes before avio_, which it still points to. The Io object outlives both,
  // as members are destroyed after this body, and then closes the file.
  if (format_ != nullptr) avformat_close_input(&format_);
  if (avio_ != nullptr) {
    av_freep(&avio_->buffer);
    avio_context_free(&avio_);
  }
}

std::string FileDemuxer::VideoCodecName() const {
  return video_ >= 0 ? avcodec_get_name(format_->streams[video_]->codecpar->codec_id) : "";
}

std::string FileDemuxer::AudioCodecName() const {
  return audio_ >= 0 ? avcodec_get_name(format_->streams[audio_]->codecpar->codec_id) : "";
}

int FileDemuxer::AudioSampleRate() const { return audio_ >= 0 ? format_->streams[audio_]->codecpar->sample_rate : 0; }

int64_t FileDemuxer::AudioBitRate() const {
  if (audio_ < 0) return 0;
  const int64_t stream = format_->streams[audio_]->codecpar->bit_rate;
  // A file of sound alone: the container's rate is the sound's (a VBR MP3 tells only that one).
  return stream > 0 ? stream : video_ < 0 && format_->bit_rate > 0 ? format_->bit_rate : 0;
}

// Decoders already open are kept, so a repeated call is harmless. After false, the video decoder
// may be open while the audio one is not.
bool FileDemuxer::OpenDecoders() {
  if (video_ >= 0 && videoCodec_ == nullptr) {
    videoCodec_ = OpenCodec(format_->streams[video_]);
    if (videoCodec_ == nullptr) return false;
  }
  if (audio_ >= 0 && audioCodec_ == nullptr) {
    audioCodec_ = OpenCodec(format_->streams[audio_]);
    if (audioCodec_ == nullptr) return false;
  }
  return true;
}

int64_t FileDemuxer::FrameHns(const AVFrame* frame, int stream) const {
  const int64_t ts = frame->best_effort_timestamp;
  if (ts == AV_NOPTS_VALUE) return -1;
  // For example, with a 1/90000 time base, timestamp 180000 is 20000000; a start of 14000000
  // leaves 6000000. The -1 above stands for a frame without a timestamp.
  return av_rescale_q(ts, format_->streams[stream]->time_base, kHnsBase) - startHns_;
}

bool FileDemuxer::ToPicture(const AVFrame* frame, Picture& out) {
  // The buffer and the reported size are fixed at opening, so a frame of another size is dropped.
  if (frame->width != width_ || frame->height != height_) return false;  // a size change mid-stream
  sws_ = sws_getCachedContext(sws_, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width_,
                              height_, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
  if (sws_ == nullptr) return false;
  // Chroma sides round up for odd sizes: 5x3 has 3x2 chroma planes, in all 15 + 2 * 6 = 27 bytes.
  const int cw = (width_ + 1) / 2, ch = (height_ + 1) / 2;
  out.i420.resize(static_cast<size_t>(width_) * height_ + 2 * static_cast<size_t>(cw) * ch);
  uint8_t* planes[4] = {out.i420.data(), out.i420.data() + static_cast<size_t>(width_) * height_,
                        out.i420.data() + static_cast<size_t>(width_) * height_ + static_cast<size_t>(cw) * ch,
                        nullptr};
  int strides[4] = {width_, cw, cw, 0};
  // These formats already have the I420 plane layout. Copying row by row removes the padding that
  // linesize may include, as the output planes are packed without gaps.
  if (frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P) {
    av_image_copy_plane(planes[0], strides[0], frame->data[0], frame->linesize[0], width_, height_);
    av_image_copy_plane(planes[1], strides[1], frame->data[1], frame->linesize[1], cw, ch);
    av_image_copy_plane(planes[2], strides[2], frame->data[2], frame->linesize[2], cw, ch);
  } else if (sws_scale(sws_, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0) {
    return false;
  }
  out.key = frame->key_frame != 0 || frame->pict_type == AV_PICTURE_TYPE_I;
  out.timeHns = FrameHns(frame, video_);
  return true;
}

void FileDemuxer::DecodeVideo(AVPacket* pkt, const std::function<void(Picture&)>& sink) {
  // A null packet starts draining. Its error is ignored so that the loop below still collects the
  // pictures held back; afterwards the decoder takes no packets until it is flushed.
  if (avcodec_send_packet(videoCodec_, pkt) < 0 && pkt != nullptr) return;  // a bad packet is skipped
  // One packet may yield no picture or several, so the decoder is read until it has no more to
  // give.
  while (avcodec_receive_frame(videoCodec_, frame_) == 0) {
    Picture p;
    if (ToPicture(frame_, p)) sink(p);
    av_frame_unref(frame_);
  }
}

// The resampler is built from the first frame's format and kept until Seek frees it. A null frame
// asks for the samples still inside it, and does nothing if none was built.
void FileDemuxer::ToSound(const AVFrame* frame, const std::function<void(Sound&)>& sink) {
  if (swr_ == nullptr) {
    if (frame == nullptr) return;
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in{};
    // A layout that gives only a channel count is replaced by the default layout for that count,
    // so the resampler knows how to mix to stereo.
    if (av_channel_layout_copy(&in, &frame->ch_layout) < 0 || in.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_uninit(&in);
      av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    }
    const int rc = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, kAudioRate, &in,
                                       static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || swr_init(swr_) < 0) {
      if (swr_ != nullptr) swr_free(&swr_);
      return;
    }
  }
  if (audioNextHns_ < 0) {
    const int64_t t = frame != nullptr ? FrameHns(frame, audio_) : -1;
    // Only the first sound after opening or seeking takes its time from the frame; a missing or
    // negative time becomes 0. Later times follow from the samples produced, so the blocks join
    // without gaps.
    audioNextHns_ = std::max<int64_t>(0, t);
  }
  // An upper bound that includes samples held inside the resampler; the vector is cut to the real
  // count after conversion.
  const int room = swr_get_out_samples(swr_, frame != nullptr ? frame->nb_samples : 0);
  if (room <= 0) return;
  Sound s;
  s.samples.resize(static_cast<size_t>(room) * kAudioChannels);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(s.samples.data())};
  const int n =
      swr_convert(swr_, planes, room, frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                  frame != nullptr ? frame->nb_samples : 0);
  if (n <= 0) return;
  s.samples.resize(static_cast<size_t>(n) * kAudioChannels);
  s.timeHns = audioNextHns_;
  // 1152 samples advance the time by 261224.
  audioNextHns_ += av_rescale(n, kHns, kAudioRate);
  sink(s);
}

void FileDemuxer::DecodeAudio(AVPacket* pkt, const std::function<void(Sound&)>& sink) {
  if (avcodec_send_packet(audioCodec_, pkt) < 0 && pkt != nullptr) return;
  while (avcodec_receive_frame(audioCodec_, frame_) == 0) {
    if (frame_->sample_rate > 0 && frame_->ch_layout.nb_channels > 0) ToSound(frame_, sink);
    av_frame_unref(frame_);
  }
}

ReadResult FileDemuxer::Step(const std::function<void(Picture&)>& picture, const std::function<void(Sound&)>& sound) {
  const int rc = av_read_frame(format_, packet_);
  // A read error that did not come from the file calls is treated as the end. Ok says only that a
  // packet was consumed: it may belong to another stream or give no output yet.
  if (rc < 0) return io_->failed ? ReadResult::Failed : ReadResult::End;
  if (packet_->stream_index == video_ && videoCodec_ != nullptr)
    DecodeVideo(packet_, picture);
  else if (packet_->stream_index == audio_ && audioCodec_ != nullptr)
    DecodeAudio(packet_, sound);
  av_packet_unref(packet_);
  return ReadResult::Ok;
}

void FileDemuxer::Drain(const std::function<void(Picture&)>& picture, const std::function<void(Sound&)>& sound) {
  if (videoCodec_ != nullptr) DecodeVideo(nullptr, picture);
  if (audioCodec_ != nullptr) {
    // The decoder's last frames must enter the resampler before its remainder is drawn out. Seek
    // has to follow before the decoders can be used again.
    DecodeAudio(nullptr, sound);
    if (swr_ != nullptr) ToSound(nullptr, sound);
  }
}

bool FileDemuxer::Seek(int64_t hns) {
  // Video leads when present, because its pictures can be decoded only from a key frame on.
  const int stream = video_ >= 0 ? video_ : audio_;
  if (stream < 0) return false;  // neither picture nor sound: nothing to seek
  const int64_t ts = av_rescale_q(std::max<int64_t>(0, hns) + startHns_, kHnsBase, format_->streams[stream]->time_base);
  // The first attempt looks for a key frame; the second accepts any frame, for files where no key
  // frame can be found.
  const bool ok = av_seek_frame(format_, stream, ts, AVSEEK_FLAG_BACKWARD) >= 0 ||
                  av_seek_frame(format_, stream, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) >= 0;
  // Decoders restart whatever the seek did.
  if (videoCodec_ != nullptr) avcodec_flush_buffers(videoCodec_);
  if (audioCodec_ != nullptr) avcodec_flush_buffers(audioCodec_);
  // Drops samples left from the old position; the next frame builds a new resampler, and the -1
  // below makes it set the time afresh.
  if (swr_ != nullptr) swr_free(&swr_);
  audioNextHns_ = -1;
  return ok;
}

bool FileDemuxer::KeyPictureAt(int64_t hns, Picture& out, ReadResult& read) {
  read = ReadResult::Ok;
  if (video_ < 0 || videoCodec_ == nullptr) return false;
  Seek(hns);
  bool got = false;
  // The first picture after the key frame; a few packets of the other streams come between.
  for (int packets = 0; !got && packets < 512; ++packets) {
    const int rc = av_read_frame(format_, packet_);
    if (rc < 0) {
      read = io_->failed ? ReadResult::Failed : ReadResult::End;
      // The wanted picture may still be inside the decoder at the end of the file, so it is
      // drained, then flushed to accept packets again. The result can thus be true while read says
      // End or Failed.
      DecodeVideo(nullptr, [&](Picture& p) {
        if (!got) out = std::move(p);
        got = true;
      });
      avcodec_flush_buffers(videoCodec_);
      break;
    }
    if (packet_->stream_index == video_) {
      DecodeVideo(packet_, [&](Picture& p) {
        // A packet can release several pictures; only the first is kept.
        if (!got) out = std::move(p);
        got = true;
      });
    }
    av_packet_unref(packet_);
  }
  return got;
}

}  // namespace ks::reader
