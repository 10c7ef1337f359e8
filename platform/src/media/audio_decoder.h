// The audio decoder of a graph: the source's audio stream decoded by libavcodec and converted
// by libswresample to the renderer's format, 44.1 kHz stereo 16-bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "platform/src/media/media_source.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace ce::media {

inline constexpr int kOutputRate = 44100;
inline constexpr int kOutputChannels = 2;

class AudioDecoder {
 public:
  // nullptr with a reason when the source has no audio stream or no decoder for it.
  static std::unique_ptr<AudioDecoder> Open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // Up to `frames` interleaved frames into out; fewer only at the end of the stream.
  size_t Read(int16_t* out, size_t frames);
  bool AtEnd() const { return ended_ && pending_.empty(); }
  // Output frames delivered since the start of the stream.
  int64_t PositionFrames() const { return position_; }
  // Moves to the frame at hns (100-ns units); decoding goes on from there.
  bool Seek(int64_t hns);
  // Length in 100-ns units from the container, -1 when unknown.
  int64_t DurationHns() const { return source_->DurationHns(); }

 private:
  AudioDecoder() = default;
  bool Start(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error);
  void Release();
  // Decodes until some frames are pending or the stream ended.
  void Refill();
  void Convert(const AVFrame* frame);

  std::unique_ptr<MediaSource> source_;
  AVCodecContext* codec_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  bool draining_ = false;
  bool ended_ = false;
  bool flushedResampler_ = false;
  std::deque<int16_t> pending_;  // interleaved samples decoded but not read yet
  int64_t position_ = 0;
  int64_t dropUntil_ = 0;  // output frames before this one are decoded and dropped (after a seek)
  int64_t decodedFrames_ = 0;
};

}  // namespace ce::media
