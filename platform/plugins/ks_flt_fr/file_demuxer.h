// The file reader's demultiplexer and decoders: libavformat reading the device file through
// the platform's file calls (a read failure, such as the card taken out, is told apart from the
// end), libavcodec for the streams the plug-in decodes, pictures as I420 and sound as 44.1 kHz
// stereo 16-bit.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ce/types.h"

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;
struct SwrContext;
struct SwsContext;

namespace ks::reader {

inline constexpr int kAudioRate = 44100;
inline constexpr int kAudioChannels = 2;

struct Picture {
  int64_t timeHns = 0;  // from the start of the file
  bool key = false;
  std::vector<uint8_t> i420;
};

struct Sound {
  int64_t timeHns = 0;
  std::vector<int16_t> samples;  // interleaved stereo
};

enum class ReadResult { Ok, End, Failed };

class FileDemuxer {
 public:
  // nullptr when the file cannot be opened or holds no stream at all.
  static std::unique_ptr<FileDemuxer> Open(const std::u16string& path);
  ~FileDemuxer();
  FileDemuxer(const FileDemuxer&) = delete;
  FileDemuxer& operator=(const FileDemuxer&) = delete;

  bool HasVideo() const { return video_ >= 0; }
  bool HasAudio() const { return audio_ >= 0; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  int64_t FrameTimeHns() const { return frameTime_; }
  int64_t DurationHns() const { return duration_; }
  // The streams' codecs by libavcodec's short names ("h264", "mp3"...), empty without the stream;
  // the sound's own sample rate (Hz) and bit rate (bits per second, 0 when the file does not say).
  std::string VideoCodecName() const;
  std::string AudioCodecName() const;
  int AudioSampleRate() const;
  int64_t AudioBitRate() const;

  // Opens the decoders of the streams present; false when one of them is not decodable.
  bool OpenDecoders();
  // Reads one packet and decodes it; pictures and sounds go to the sinks.
  ReadResult Step(const std::function<void(Picture&)>& picture, const std::function<void(Sound&)>& sound);
  // Drains the decoders at the end.
  void Drain(const std::function<void(Picture&)>& picture, const std::function<void(Sound&)>& sound);
  // Moves to the key frame at or before t; decoders are flushed.
  bool Seek(int64_t hns);
  // Fast motion: the key-frame picture at or before t; false when none decodes.
  bool KeyPictureAt(int64_t hns, Picture& out, ReadResult& read);

 private:
  FileDemuxer() = default;
  struct Io;
  void DecodeVideo(AVPacket* pkt, const std::function<void(Picture&)>& sink);
  void DecodeAudio(AVPacket* pkt, const std::function<void(Sound&)>& sink);
  bool ToPicture(const AVFrame* frame, Picture& out);
  void ToSound(const AVFrame* frame, const std::function<void(Sound&)>& sink);
  int64_t FrameHns(const AVFrame* frame, int stream) const;

  std::unique_ptr<Io> io_;
  AVIOContext* avio_ = nullptr;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* videoCodec_ = nullptr;
  AVCodecContext* audioCodec_ = nullptr;
  SwsContext* sws_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int video_ = -1;
  int audio_ = -1;
  int width_ = 0;
  int height_ = 0;
  int64_t frameTime_ = 0;
  int64_t duration_ = 0;
  int64_t startHns_ = 0;
  int64_t audioNextHns_ = -1;  // time of the next converted sample
};

}  // namespace ks::reader
