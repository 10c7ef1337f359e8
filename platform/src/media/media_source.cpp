// Demuxing from a byte buffer: libavformat reads through a custom I/O context, so no host
// path is ever handed to the library.
#include "platform/src/media/media_source.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mathematics.h>
}

namespace ce::media {

// Lets libavformat demux a container held in memory. Open wires a Reader over the shared bytes
// into an AVIOContext, hangs that on a format context, probes the streams and picks the best audio
// and video ones. After that ReadPacket and Seek move the one read position all streams share, so
// a seek made for one stream also changes which packets come next for the others. The source holds
// the bytes by shared_ptr because Reader keeps a bare pointer to them.
struct MediaSource::Reader {
  const std::vector<uint8_t>* bytes = nullptr;
  size_t pos = 0;

  static int Read(void* opaque, uint8_t* buf, int size) {
    auto* r = static_cast<Reader*>(opaque);
    // Seek refuses targets beyond the end, so pos never exceeds the size and this subtraction
    // cannot wrap.
    const size_t left = r->bytes->size() - r->pos;
    const size_t n = std::min(left, static_cast<size_t>(size));
    // The end must be reported as AVERROR_EOF; libavformat does not accept 0 from a read callback
    // as end of file.
    if (n == 0) return AVERROR_EOF;
    std::memcpy(buf, r->bytes->data() + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
  }
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* r = static_cast<Reader*>(opaque);
    const auto size = static_cast<int64_t>(r->bytes->size());
    int64_t base = 0;
    // AVSEEK_FORCE is only a hint bit and is masked off before comparing; AVSEEK_SIZE asks for the
    // length and leaves pos alone.
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return size;
      case SEEK_SET:
        base = 0;
        break;
      case SEEK_CUR:
        base = static_cast<int64_t>(r->pos);
        break;
      case SEEK_END:
        base = size;
        break;
      default:
        return -1;
    }
    const int64_t target = base + offset;
    if (target < 0 || target > size) return -1;
    r->pos = static_cast<size_t>(target);
    return target;
  }
};

std::unique_ptr<MediaSource> MediaSource::Open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error) {
  av_log_set_level(AV_LOG_QUIET);  // a damaged file is reported by the result, not on stderr
  std::unique_ptr<MediaSource> s(new MediaSource);
  s->bytes_ = std::move(bytes);
  s->reader_ = std::make_unique<Reader>();
  s->reader_->bytes = s->bytes_.get();
  constexpr int kBufferSize = 32768;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
  if (buffer == nullptr) return nullptr;
  s->io_ = avio_alloc_context(buffer, kBufferSize, 0, s->reader_.get(), &Reader::Read, nullptr, &Reader::Seek);
  if (s->io_ == nullptr) {
    // Until the I/O context exists nothing else owns the buffer.
    av_free(buffer);
    return nullptr;
  }
  s->format_ = avformat_alloc_context();
  if (s->format_ == nullptr) return nullptr;
  s->format_->pb = s->io_;
  s->format_->flags |= AVFMT_FLAG_CUSTOM_IO;
  if (avformat_open_input(&s->format_, nullptr, nullptr, nullptr) < 0) {
    s->format_ = nullptr;  // freed by avformat_open_input on failure
    if (error != nullptr) *error = "unknown container";
    return nullptr;
  }
  if (avformat_find_stream_info(s->format_, nullptr) < 0) {
    if (error != nullptr) *error = "no stream information";
    return nullptr;
  }
  s->audio_ = av_find_best_stream(s->format_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  s->video_ = av_find_best_stream(s->format_, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // A missing stream comes back as a negative error code, folded here into the -1 that callers
  // test for.
  if (s->audio_ < 0) s->audio_ = -1;
  if (s->video_ < 0) s->video_ = -1;
  if (s->audio_ < 0 && s->video_ < 0) {
    if (error != nullptr) *error = "no audio or video stream";
    return nullptr;
  }
  return s;
}

// The format context goes first because it still refers to io_. The buffer is freed through
// io_->buffer, as libavformat may have replaced the one allocated in Open.
MediaSource::~MediaSource() {
  if (format_ != nullptr) avformat_close_input(&format_);
  if (io_ != nullptr) {
    av_freep(&io_->buffer);
    avio_context_free(&io_);
  }
}

AVStream* MediaSource::Stream(int index) const {
  if (index < 0 || static_cast<unsigned>(index) >= format_->nb_streams) return nullptr;
  return format_->streams[index];
}

int64_t MediaSource::DurationHns() const {
  if (format_->duration == AV_NOPTS_VALUE || format_->duration < 0) return -1;
  return av_rescale(format_->duration, kHnsPerSecond, AV_TIME_BASE);
}

bool MediaSource::ReadPacket(AVPacket* pkt) {
  av_packet_unref(pkt);
  return av_read_frame(format_, pkt) >= 0;
}

bool MediaSource::Seek(int stream, int64_t hns) {
  AVStream* st = Stream(stream);
  if (st == nullptr) return false;
  // For 1.5 s, hns is 15,000,000; with a stream time base of 1/1000 ts becomes 1500.
  const int64_t ts = av_rescale_q(hns, AVRational{1, static_cast<int>(kHnsPerSecond)}, st->time_base);
  return av_seek_frame(format_, stream, ts, AVSEEK_FLAG_BACKWARD) >= 0;
}

}  // namespace ce::media
