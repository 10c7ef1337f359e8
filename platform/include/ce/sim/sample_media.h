// Sample media made with FFmpeg's libraries for tests and "devsim samples": tones of a known
// frequency encoded as MP3 (constant bit rate, or variable with a Xing header) or WMA, and the
// tags songs carry (ID3v1, ID3v2.3 and ID3v2.4 with UTF-16 text).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace ce::sim {

struct ToneSpec {
  double frequency = 440.0;  // Hz
  double seconds = 1.0;
  int sampleRate = 44100;
  int channels = 2;
  int bitRate = 128000;    // 0: variable bit rate (MP3 with a Xing header)
  double amplitude = 0.5;  // of full scale
};

struct SongTags {
  std::u16string title;
  std::u16string artist;
  std::u16string album;
};

enum class SampleFormat { Mp3, Wma };

// The encoded file, without ID3 tags; WMA carries the tags in its own header. Empty with a
// reason when the encoder is missing.
std::vector<uint8_t> EncodeTone(SampleFormat format, const ToneSpec& tone, const SongTags& wmaTags, std::string* error);
// A 128-byte ID3v1 tag (Latin-1; other characters become '?').
std::vector<uint8_t> Id3v1Tag(const SongTags& tags);
// An ID3v2 tag of version 2, 3 or 4 with title, artist and album frames (TT2, TP1, TAL in v2.2;
// TIT2, TPE1, TALB after) in UTF-16 with a byte-order mark.
std::vector<uint8_t> Id3v2Tag(const SongTags& tags, int version);

// The sample card in `dir` (made when missing): "Music\..." MP3s with each tag kind, a VBR MP3,
// a WMA. The names written, relative to dir.
std::vector<std::filesystem::path> WriteSampleCard(const std::filesystem::path& dir, std::string* error);

}  // namespace ce::sim
