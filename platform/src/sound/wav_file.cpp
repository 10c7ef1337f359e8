// Reading and writing PCM WAV files (RIFF, little-endian).
#include <cstring>

#include "ce/sim/audio.h"

namespace ce::sim {
namespace {

uint32_t Le32(const uint8_t* p) {
  // Each byte is widened first: a plain uint8_t promotes to int, where a shift by 24 could reach
  // the sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
void Put16(std::vector<uint8_t>& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutTag(std::vector<uint8_t>& out, const char* tag) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(tag[i]));
}

// Always returns false, so a caller can set the text and leave in one statement; a null error is
// allowed.
bool Fail(std::string* error, const char* text) {
  if (error) *error = text;
  return false;
}

}  // namespace

// Walks the chunks after the 12-byte header until the first data chunk. The result is built in a
// local, so *out stays untouched on failure.
bool ReadPcmWav(const std::vector<uint8_t>& file, PcmSound* out, std::string* error) {
  if (file.size() < 12 || std::memcmp(file.data(), "RIFF", 4) != 0 || std::memcmp(file.data() + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a RIFF WAVE file");
  }
  bool haveFormat = false;
  bool haveData = false;
  PcmSound sound;
  size_t pos = 12;
  while (pos + 8 <= file.size() && !haveData) {
    const uint8_t* chunk = file.data() + pos;
    const size_t size = Le32(chunk + 4);
    const size_t available = file.size() - pos - 8;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The fields read below end 16 bytes into the chunk body, so both the stated size and the
      // file must cover them.
      if (size < 16 || size > available) return Fail(error, "bad format chunk");
      const uint16_t tag = Le16(chunk + 8);
      sound.channels = Le16(chunk + 10);
      sound.sampleRate = Le32(chunk + 12);
      sound.bitsPerSample = Le16(chunk + 22);
      if (tag != 1) return Fail(error, "not PCM");
      if (sound.channels < 1 || sound.channels > 8 || sound.sampleRate < 1000 || sound.sampleRate > 192000 ||
          (sound.bitsPerSample != 8 && sound.bitsPerSample != 16)) {
        return Fail(error, "unsupported PCM layout");
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // The frame size comes from the format; without it the modulo below would divide by zero.
      if (!haveFormat) return Fail(error, "data before format");
      const size_t frame = static_cast<size_t>(sound.channels) * sound.bitsPerSample / 8;
      size_t bytes = size < available ? size : available;  // a cut file keeps what it holds
      // Drops a partial last frame: 10 bytes of 16-bit stereo, at 4 bytes a frame, keep 8.
      bytes -= bytes % frame;
      sound.data.assign(chunk + 8, chunk + 8 + bytes);
      haveData = true;
    }
    // A chunk that runs past the end of the file has no successor to move to.
    if (size > available) break;
    // Chunks are padded to even length: one of size 5 advances by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  if (!haveFormat || !haveData) return Fail(error, "no format or data chunk");
  *out = std::move(sound);
  return true;
}

std::vector<uint8_t> WritePcmWav(const PcmSound& sound) {
  std::vector<uint8_t> out;
  out.reserve(44 + sound.data.size() + 1);
  const auto dataSize = static_cast<uint32_t>(sound.data.size());
  const uint16_t blockAlign = static_cast<uint16_t>(sound.channels * sound.bitsPerSample / 8);
  PutTag(out, "RIFF");
  // Counts everything after the first 8 bytes, padding included: 5 data bytes make a 50-byte file
  // and a value of 42 here.
  Put32(out, 36 + dataSize + (dataSize & 1));
  PutTag(out, "WAVE");
  PutTag(out, "fmt ");
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, sound.channels);
  Put32(out, sound.sampleRate);
  Put32(out, sound.sampleRate * blockAlign);
  Put16(out, blockAlign);
  Put16(out, sound.bitsPerSample);
  PutTag(out, "data");
  // The data size leaves out the padding byte, so a reader does not take it for a sample.
  Put32(out, dataSize);
  for (uint8_t b : sound.data) out.push_back(b);
  if (dataSize & 1) out.push_back(0);
  return out;
}

}  // namespace ce::sim
