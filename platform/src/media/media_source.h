// A media container opened from memory by libavformat: its streams and packets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;
struct AVStream;

namespace ce::media {

inline constexpr int64_t kHnsPerSecond = 10'000'000;

class MediaSource {
 public:
  // nullptr with a reason when libavformat does not recognise the bytes.
  static std::unique_ptr<MediaSource> Open(std::shared_ptr<const std::vector<uint8_t>> bytes, std::string* error);
  ~MediaSource();
  MediaSource(const MediaSource&) = delete;
  MediaSource& operator=(const MediaSource&) = delete;

  int AudioStream() const { return audio_; }  // -1 when none
  int VideoStream() const { return video_; }  // -1 when none
  AVStream* Stream(int index) const;
  // Length of the container in 100-ns units, -1 when unknown.
  int64_t DurationHns() const;
  // The next packet of any stream into pkt (unref'd first); false at the end or on an error.
  bool ReadPacket(AVPacket* pkt);
  // Moves to a key frame at or before t (100-ns units) of the stream.
  bool Seek(int stream, int64_t hns);
  const std::shared_ptr<const std::vector<uint8_t>>& Bytes() const { return bytes_; }

 private:
  MediaSource() = default;
  struct Reader;
  std::shared_ptr<const std::vector<uint8_t>> bytes_;
  std::unique_ptr<Reader> reader_;
  AVIOContext* io_ = nullptr;
  AVFormatContext* format_ = nullptr;
  int audio_ = -1;
  int video_ = -1;
};

}  // namespace ce::media
