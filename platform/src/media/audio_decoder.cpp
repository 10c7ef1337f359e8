// Decoding and conversion of the audio stream. A seek opens the stream anew and drops the
// decoded frames before the target, so that playing from any position gives the samples a
// play from the start gives there.
#include "platform/src/media/audio_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mathematics.h>
#include <libswresample/swresample.h>
}

namespace ce::media {

std::unique_ptr<AudioDecoder> AudioDecoder::Open(std::shared_ptr<const std::vector<uint8_t>> bytes,
                                                 std::string* error) {
  std::unique_ptr<AudioDecoder> d(new AudioDecoder);
  // On failure the half-built decoder is destroyed here, and its destructor frees whatever Start
  // had allocated.
  if (!d->Start(std::move(bytes), error)) return nullptr;
  return d;
}

AudioDecoder::~AudioDecoder() { Release(); }

// The FFmpeg free functions also set the pointers to null, so Release can run more than once and
// Start can build anew on the same object. A null swr_ makes Convert set up a new resampler.
void AudioDecoder::Release() {
  if (codec_ != nullptr) avcodec_free_context(&codec_);
  if (swr_ != nullptr) swr_free(&swr_);
  if (packet_ != nullptr) av_packet_free(&packet_);
  if (frame_ != nullptr) av_frame_free(&frame_);
  source_.reset();
}

bool AudioDecoder::Start(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error) {
  Release();
  // Seek calls Start on a decoder already in use, so every flag, queue and counter has to go back
  // to its beginning.
  draining_ = ended_ = flushedResampler_ = false;
  pending_.clear();
  position_ = dropUntil_ = decodedFrames_ = 0;
  source_ = MediaSource::Open(std::move(bytes), error);
  if (!source_) return false;
  AVStream* st = source_->Stream(source_->AudioStream());
  if (st == nullptr) {
    if (error != nullptr) *error = "no audio stream";
    return false;
  }
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (codec == nullptr) {
    if (error != nullptr) *error = "no decoder for the audio stream";
    return false;
  }
  codec_ = avcodec_alloc_context3(codec);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr ||
      avcodec_parameters_to_context(codec_, st->codecpar) < 0) {
    if (error != nullptr) *error = "out of memory";
    return false;
  }
  // Tells the decoder the unit of the packets' timestamps.
  codec_->pkt_timebase = st->time_base;
  if (avcodec_open2(codec_, codec, nullptr) < 0) {
    if (error != nullptr) *error = "the audio decoder does not open";
    return false;
  }
  return true;
}

// Resamples one decoded frame to interleaved 16-bit stereo and queues it. A null frame drains what
// the resampler still holds; it may be passed only once swr_ exists, because the setup reads the
// frame.
void AudioDecoder::Convert(const AVFrame* frame) {
  if (swr_ == nullptr) {
    AVChannelLayout out = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout in{};
    // Some streams give only a channel count. The default layout for that count then stands in, as
    // the resampler needs to know which channel is which.
    if (av_channel_layout_copy(&in, &frame->ch_layout) < 0 || in.order == AV_CHANNEL_ORDER_UNSPEC) {
      av_channel_layout_uninit(&in);
      av_channel_layout_default(&in, frame->ch_layout.nb_channels);
    }
    const int rc = swr_alloc_set_opts2(&swr_, &out, AV_SAMPLE_FMT_S16, kOutputRate, &in,
                                       static_cast<AVSampleFormat>(frame->format), frame->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&in);
    if (rc < 0 || swr_init(swr_) < 0) {
      if (swr_ != nullptr) swr_free(&swr_);
      ended_ = true;
      return;
    }
  }
  // An upper bound that includes samples held back from earlier frames, so the real count n may be
  // smaller.
  const int room = swr_get_out_samples(swr_, frame != nullptr ? frame->nb_samples : 0);
  if (room <= 0) return;
  std::vector<int16_t> out(static_cast<size_t>(room) * kOutputChannels);
  uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
  const int n =
      swr_convert(swr_, planes, room, frame != nullptr ? const_cast<const uint8_t**>(frame->extended_data) : nullptr,
                  frame != nullptr ? frame->nb_samples : 0);
  if (n <= 0) return;
  for (int i = 0; i < n; ++i) {
    // After a seek, frames before the target are decoded but not queued. With dropUntil_ at 1000,
    // decodedFrames_ at 900 and n at 256, the first 100 are dropped and 156 are queued.
    if (decodedFrames_ + i < dropUntil_) continue;
    pending_.push_back(out[2 * i]);
    pending_.push_back(out[2 * i + 1]);
  }
  // Dropped frames count too, as this is the position in the whole stream.
  decodedFrames_ += n;
}

// Runs until something is queued or the stream has ended. Finished frames are taken from the
// decoder first, and a new packet is sent only when it asks for more input. One frame may queue
// nothing, because of a seek or the resampler's delay, hence the loop.
void AudioDecoder::Refill() {
  while (pending_.empty() && !ended_) {
    const int got = avcodec_receive_frame(codec_, frame_);
    if (got == 0) {
      Convert(frame_);
      av_frame_unref(frame_);
      continue;
    }
    if (got == AVERROR_EOF) {
      // The decoder is empty, but the resampler may still hold the last samples. The flag makes
      // sure it is drained only once.
      if (!flushedResampler_ && swr_ != nullptr) {
        flushedResampler_ = true;
        Convert(nullptr);
        continue;
      }
      ended_ = true;
      break;
    }
    if (got != AVERROR(EAGAIN)) {  // a broken stream ends where it breaks
      ended_ = true;
      break;
    }
    // No more input can follow once draining has begun, so a decoder that still asks for some
    // would keep this loop running forever.
    if (draining_) {
      ended_ = true;
      break;
    }
    bool sent = false;
    while (source_->ReadPacket(packet_)) {
      if (packet_->stream_index != source_->AudioStream()) continue;
      // Bad packets are skipped: the song plays what it holds.
      if (avcodec_send_packet(codec_, packet_) == 0) {
        sent = true;
        break;
      }
    }
    av_packet_unref(packet_);
    if (!sent) {
      draining_ = true;
      // A null packet starts the drain: the decoder gives out the frames it held back and then
      // reports AVERROR_EOF.
      avcodec_send_packet(codec_, nullptr);
    }
  }
}

// Counts in stereo frames, so out needs room for frames * kOutputChannels samples. Fewer frames
// than asked for means that the stream has ended.
size_t AudioDecoder::Read(int16_t* out, size_t frames) {
  size_t done = 0;
  while (done < frames) {
    Refill();
    if (pending_.empty()) break;
    // Convert queues both channels together, so pending_ holds whole frames and the division
    // leaves no rest.
    const size_t take = std::min(frames - done, pending_.size() / kOutputChannels);
    for (size_t i = 0; i < take * kOutputChannels; ++i) {
      out[done * kOutputChannels + i] = pending_.front();
      pending_.pop_front();
    }
    done += take;
  }
  position_ += static_cast<int64_t>(done);
  return done;
}

bool AudioDecoder::Seek(int64_t hns) {
  if (hns < 0) hns = 0;
  // av_rescale multiplies and divides without overflowing 64 bits in between. Half of
  // kHnsPerSecond gives half of kOutputRate.
  const int64_t target = av_rescale(hns, kOutputRate, kHnsPerSecond);
  // From the start, decoding and dropping up to the target: exact, and cheap against the
  // length of a song.
  std::shared_ptr<const std::vector<uint8_t>> bytes = source_->Bytes();
  // The bytes were taken from source_ above because Start releases it before opening the new one.
  if (!Start(std::move(bytes), nullptr)) return false;
  // Set after Start, which clears both. The position shows the target at once, while the decoding
  // and dropping happen in the next Read. A target past the end makes that Read return 0.
  dropUntil_ = target;
  position_ = target;
  return true;
}

}  // namespace ce::media
