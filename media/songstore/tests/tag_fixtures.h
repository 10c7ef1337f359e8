// Helpers of the tag tests: tool-made files and hand-built tag bytes.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>

#include <zlib.h>

namespace songstore::test {

inline std::string ReadHostFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteHostFile(const std::filesystem::path& p, const std::string& bytes) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a shell command quietly; its exit status.
inline int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

// A short silent MP3 without tags, made by ffmpeg.
inline bool MakeSilentMp3(const std::filesystem::path& p) {
  return Shell(
             "ffmpeg -nostdin -y -f lavfi -i anullsrc=r=8000:cl=mono -t 0.3 -c:a libmp3lame -id3v2_version 0 "
             "-write_xing 0 '" +
             p.string() + "'") == 0;
}

inline std::string Be32(uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
}
inline std::string Le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
inline std::string Le64(uint64_t v) {
  std::string s;
  for (int i = 0; i < 8; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return s;
}
inline std::string Synchsafe(uint32_t v) {
  return {static_cast<char>((v >> 21) & 0x7F), static_cast<char>((v >> 14) & 0x7F), static_cast<char>((v >> 7) & 0x7F),
          static_cast<char>(v & 0x7F)};
}
// UTF-16LE bytes of an ASCII or BMP text.
inline std::string Utf16Le(std::u16string_view text) {
  std::string s;
  for (char16_t c : text) s += Le16(static_cast<uint16_t>(c));
  return s;
}

// An ID3v2 frame with the size bytes given as they are stored.
inline std::string Frame(const std::string& id, const std::string& sizeBytes, uint8_t encoding,
                         const std::string& text) {
  return id + sizeBytes + std::string(2, '\0') + static_cast<char>(encoding) + text;
}
// An ID3v2.2 frame: three-character identifier, three size bytes (the size as given), no flags.
inline std::string Frame22(const std::string& id, uint32_t size, uint8_t encoding, const std::string& text) {
  return id + std::string{static_cast<char>(size >> 16), static_cast<char>(size >> 8), static_cast<char>(size)} +
         static_cast<char>(encoding) + text;
}
// An ID3v2 tag of the version holding frames; the tag size counts frames and padding.
inline std::string Id3v2(uint8_t version, const std::string& frames, uint32_t padding = 16, uint8_t flags = 0) {
  return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
         Synchsafe(static_cast<uint32_t>(frames.size() + padding)) + frames + std::string(padding, '\0');
}
// A 128-byte ID3v1 record from its three text fields (each cut or zero-padded to 30 bytes).
inline std::string Id3v1(const std::string& title, const std::string& artist, const std::string& album,
                         const std::string& rest = std::string(35, '\0')) {
  auto field = [](std::string s) {
    s.resize(30, '\0');
    return s;
  };
  std::string r = "TAG" + field(title) + field(artist) + field(album) + rest;
  r.resize(127, '\0');
  return r + '\x0C';
}

// Unsynchronisation as a tagger writes it: a zero byte after every 0xFF.
inline std::string Unsynchronise(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    out += c;
    if (c == '\xFF') out += '\0';
  }
  return out;
}
// An ID3v2.4 frame with its format flags; the stored body as given.
inline std::string Frame24(const std::string& id, uint8_t format, const std::string& body) {
  return id + Synchsafe(static_cast<uint32_t>(body.size())) + '\0' + static_cast<char>(format) + body;
}
// UTF-16 text with a byte-order mark (0xFF 0xFE: unsynchronisation changes it).
inline std::string Utf16Bom(std::u16string_view text) {
  std::string s = "\xFF\xFE";
  for (char16_t c : text) s += {static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return s;
}
// The bytes compressed by zlib.
inline std::string Zlib(const std::string& bytes) {
  std::string packed(compressBound(bytes.size()), '\0');
  uLongf size = packed.size();
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size());
  packed.resize(size);
  return packed;
}
// The three ID3v2.4 tags that real taggers write and a plain reader misses, each with title,
// artist and album: unsynchronised by the tag's flag (every frame), unsynchronised by each
// frame's own flag, and with zlib-compressed frames (data length indicator first).
inline std::string Id3v24TagUnsynchronised(std::u16string_view title, std::u16string_view artist,
                                           std::u16string_view album) {
  using Field = std::pair<const char*, std::u16string_view>;
  std::string frames;
  for (const auto& [id, text] : {Field{"TIT2", title}, Field{"TPE1", artist}, Field{"TALB", album}}) {
    frames += Frame24(id, 0, Unsynchronise('\x01' + Utf16Bom(text)));
  }
  return Id3v2(4, frames, 16, 0x80);
}
inline std::string Id3v24FrameUnsynchronised(std::u16string_view title, std::u16string_view artist,
                                             std::u16string_view album) {
  using Field = std::pair<const char*, std::u16string_view>;
  std::string frames;
  for (const auto& [id, text] : {Field{"TIT2", title}, Field{"TPE1", artist}, Field{"TALB", album}}) {
    frames += Frame24(id, 0x02, Unsynchronise('\x01' + Utf16Bom(text)));
  }
  return Id3v2(4, frames);
}
inline std::string Id3v24Compressed(const std::string& title, const std::string& artist, const std::string& album) {
  using Field = std::pair<const char*, const std::string&>;
  std::string frames;
  for (const auto& [id, text] : {Field{"TIT2", title}, Field{"TPE1", artist}, Field{"TALB", album}}) {
    const std::string content = '\x03' + text;  // UTF-8
    const std::string packed = Zlib(content);
    frames += Frame24(id, 0x08 | 0x01, Synchsafe(static_cast<uint32_t>(content.size())) + packed);
  }
  return Id3v2(4, frames);
}

// ASF: a header object holding the given objects, then a tail that stands for the data object.
inline std::string AsfGuid(uint32_t d1, uint16_t d2, uint16_t d3, const char* rest8) {
  return std::string{static_cast<char>(d1), static_cast<char>(d1 >> 8), static_cast<char>(d1 >> 16),
                     static_cast<char>(d1 >> 24)} +
         Le16(d2) + Le16(d3) + std::string(rest8, 8);
}
inline std::string AsfContentGuid() { return AsfGuid(0x75B22633, 0x668E, 0x11CF, "\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"); }
inline std::string AsfExtendedGuid() { return AsfGuid(0xD2D0A440, 0xE307, 0x11D2, "\x97\xF0\x00\xA0\xC9\x5E\xA8\x50"); }
inline std::string AsfHeaderGuid() { return AsfGuid(0x75B22630, 0x668E, 0x11CF, "\xA6\xD9\x00\xAA\x00\x62\xCE\x6C"); }
inline std::string AsfObject(const std::string& guid, const std::string& body) {
  return guid + Le64(24 + body.size()) + body;
}
inline std::string AsfFile(const std::string& objects) {
  const std::string header = AsfHeaderGuid() + Le64(30 + objects.size()) + std::string("\x02\0\0\0\x01\x02", 6);
  return header + objects + std::string(64, 'D');
}
inline std::string AsfContent(std::u16string_view title, std::u16string_view author) {
  const std::string t = Utf16Le(title) + std::string(2, '\0');
  const std::string a = Utf16Le(author) + std::string(2, '\0');
  return AsfObject(AsfContentGuid(), Le16(static_cast<uint16_t>(t.size())) + Le16(static_cast<uint16_t>(a.size())) +
                                         Le16(0) + Le16(0) + Le16(0) + t + a);
}

}  // namespace songstore::test
