// Encoding sample tones with libavcodec and libavformat into memory, and writing ID3 tags.
#include "ce/sim/sample_media.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

namespace ce::sim {
namespace {

// A seekable in-memory output, so that the muxer can write its headers at the end.
struct MemoryOut {
  // Holds everything written so far; pos may lie before the end while the muxer goes back to patch
  // a header.
  std::vector<uint8_t> bytes;
  size_t pos = 0;
  // Overwrites in place and grows the vector only for what reaches past its end. With 100 bytes
  // held and pos at 4, writing 10 replaces bytes 4 to 13, leaves the length at 100 and moves pos
  // to 14.
  static int Write(void* opaque, uint8_t* buf, int size) {
    auto* m = static_cast<MemoryOut*>(opaque);
    if (m->pos + static_cast<size_t>(size) > m->bytes.size()) m->bytes.resize(m->pos + static_cast<size_t>(size));
    std::memcpy(m->bytes.data() + m->pos, buf, static_cast<size_t>(size));
    m->pos += static_cast<size_t>(size);
    return size;
  }
  // Unlike a reader's seek, this accepts a target past the end; the next write then fills the gap
  // with zeros through resize.
  static int64_t Seek(void* opaque, int64_t offset, int whence) {
    auto* m = static_cast<MemoryOut*>(opaque);
    int64_t base = 0;
    switch (whence & ~AVSEEK_FORCE) {
      case AVSEEK_SIZE:
        return static_cast<int64_t>(m->bytes.size());
      case SEEK_SET:
        base = 0;
        break;
      case SEEK_CUR:
        base = static_cast<int64_t>(m->pos);
        break;
      case SEEK_END:
        base = static_cast<int64_t>(m->bytes.size());
        break;
      default:
        return -1;
    }
    if (base + offset < 0) return -1;
    m->pos = static_cast<size_t>(base + offset);
    return static_cast<int64_t>(m->pos);
  }
};

// Owns every libav object of one encoding, so EncodeTone can return at any point and the
// destructor releases whatever had been created. The I/O context points at out, so an Encoder must
// stay where it was built.
struct Encoder {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVIOContext* io = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  MemoryOut out;
  ~Encoder() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    // Freeing the format context also frees its stream but not the custom I/O context, which
    // follows separately with its current buffer.
    if (format != nullptr) avformat_free_context(format);
    if (io != nullptr) {
      av_freep(&io->buffer);
      avio_context_free(&io);
    }
  }
  // Moves the finished packets from the encoder to the muxer. The loop ends when the encoder wants
  // more input or is fully flushed; false means the muxer refused a packet.
  bool Drain() {
    while (avcodec_receive_packet(codec, packet) == 0) {
      // The muxer may choose its own stream time base when the header is written. A packet at
      // 44100 in units of 1/44100 becomes 1000 in a stream counting 1/1000.
      av_packet_rescale_ts(packet, codec->time_base, format->streams[0]->time_base);
      packet->stream_index = 0;
      // The muxer takes over the packet's data and leaves the packet blank for the next round, so
      // no unref is needed.
      if (av_interleaved_write_frame(format, packet) < 0) return false;
    }
    return true;
  }
};

// Encodes each 16-bit unit in one to three bytes by its size: U+00E9 becomes C3 A9.
std::string Utf8(const std::u16string& s) {
  std::string out;
  for (char16_t c : s) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Returns false so that a bool function can return the call directly; EncodeTone puts it before a
// comma and returns an empty vector.
bool Fail(std::string* error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

// The codec's list ends with AV_SAMPLE_FMT_NONE. A codec without a list counts as supporting
// nothing.
bool SupportsFormat(const AVCodec* codec, AVSampleFormat f) {
  if (codec->sample_fmts == nullptr) return false;
  for (const AVSampleFormat* p = codec->sample_fmts; *p != AV_SAMPLE_FMT_NONE; ++p) {
    if (*p == f) return true;
  }
  return false;
}

// The parameter first is the frame's position in the whole tone, which keeps the sine continuous
// across frames: at 44100 Hz a second frame of 1152 samples starts at t = 1152 / 44100, not at 0.
// The formats handled are planar, with one plane per channel, and are the same three that
// EncodeTone chooses from.
void FillTone(AVFrame* frame, const ToneSpec& tone, int64_t first) {
  const auto fmt = static_cast<AVSampleFormat>(frame->format);
  const int channels = frame->ch_layout.nb_channels;
  for (int i = 0; i < frame->nb_samples; ++i) {
    const double t = static_cast<double>(first + i) / tone.sampleRate;
    const double v = tone.amplitude * std::sin(2.0 * std::numbers::pi * tone.frequency * t);
    for (int c = 0; c < channels; ++c) {
      if (fmt == AV_SAMPLE_FMT_FLTP) {
        reinterpret_cast<float*>(frame->extended_data[c])[i] = static_cast<float>(v);
      } else if (fmt == AV_SAMPLE_FMT_S16P) {
        // An amplitude of 1.0 peaks at 32767, the largest 16-bit value; anything above 1.0 would
        // not fit.
        reinterpret_cast<int16_t*>(frame->extended_data[c])[i] = static_cast<int16_t>(std::lrint(v * 32767.0));
      } else if (fmt == AV_SAMPLE_FMT_S32P) {
        reinterpret_cast<int32_t*>(frame->extended_data[c])[i] = static_cast<int32_t>(std::lrint(v * 2147483647.0));
      }
    }
  }
}

// Cuts the text at width and leaves the rest of a shorter field as it was, which is zero in
// Id3v1Tag. Characters above 0xFF become a question mark.
void Latin1Field(std::vector<uint8_t>& out, size_t at, const std::u16string& s, size_t width) {
  for (size_t i = 0; i < width && i < s.size(); ++i) out[at + i] = s[i] < 0x100 ? static_cast<uint8_t>(s[i]) : '?';
}

// Spreads the low 28 bits over four bytes of seven bits each, leaving every top bit clear: 257
// becomes 00 00 02 01.
void SyncSafe(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>((v >> 21) & 0x7F);
  p[1] = static_cast<uint8_t>((v >> 14) & 0x7F);
  p[2] = static_cast<uint8_t>((v >> 7) & 0x7F);
  p[3] = static_cast<uint8_t>(v & 0x7F);
}

// Writes up to three parts one after another, which is how a tag gets in front of or behind the
// audio. After a short write the later parts are skipped, but the file is still closed.
bool WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b = {},
                const std::vector<uint8_t>& c = {}) {
  std::filesystem::create_directories(path.parent_path());
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = true;
  for (const auto* part : {&a, &b, &c}) {
    if (!part->empty()) ok = ok && std::fwrite(part->data(), 1, part->size(), f) == part->size();
  }
  // Closing flushes buffered data, so its result counts towards success as well.
  return std::fclose(f) == 0 && ok;
}

}  // namespace

// Encodes one tone completely in memory and returns the file's bytes, or an empty vector on
// failure. The order is fixed: configure and open the codec, copy its parameters to the stream,
// write the header, feed frames, flush, write the trailer. The tags are used for WMA only; MP3
// tags are added around the result by WriteSampleCard.
std::vector<uint8_t> EncodeTone(SampleFormat kind, const ToneSpec& tone, const SongTags& wmaTags, std::string* error) {
  Encoder e;
  const bool mp3 = kind == SampleFormat::Mp3;
  const AVCodec* codec = avcodec_find_encoder(mp3 ? AV_CODEC_ID_MP3 : AV_CODEC_ID_WMAV2);
  const AVOutputFormat* muxer = av_guess_format(mp3 ? "mp3" : "asf", nullptr, nullptr);
  if (codec == nullptr || muxer == nullptr) return Fail(error, "no encoder or muxer"), std::vector<uint8_t>{};
  if (avformat_alloc_output_context2(&e.format, muxer, nullptr, nullptr) < 0) return {};
  constexpr int kIoBuffer = 65536;
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBuffer));
  e.io = avio_alloc_context(buffer, kIoBuffer, 1, &e.out, nullptr, &MemoryOut::Write, &MemoryOut::Seek);
  e.format->pb = e.io;
  // Tells libavformat that pb belongs to the caller, here to Encoder.
  e.format->flags |= AVFMT_FLAG_CUSTOM_IO;
  AVStream* st = avformat_new_stream(e.format, nullptr);
  e.codec = avcodec_alloc_context3(codec);
  if (st == nullptr || e.codec == nullptr) return {};
  e.codec->sample_rate = tone.sampleRate;
  av_channel_layout_default(&e.codec->ch_layout, tone.channels);
  // Takes the first of the three formats the codec offers, so 16-bit is preferred to float and
  // float to 32-bit.
  for (AVSampleFormat f : {AV_SAMPLE_FMT_S16P, AV_SAMPLE_FMT_FLTP, AV_SAMPLE_FMT_S32P}) {
    if (SupportsFormat(codec, f)) {
      e.codec->sample_fmt = f;
      break;
    }
  }
  if (tone.bitRate > 0) {
    e.codec->bit_rate = tone.bitRate;
  } else {
    // A bit rate of zero selects constant quality instead, which gives the variable-rate MP3
    // sample.
    e.codec->flags |= AV_CODEC_FLAG_QSCALE;
    e.codec->global_quality = 4 * FF_QP2LAMBDA;
    e.codec->bit_rate = 0;
  }
  // One tick per sample, so a frame's pts is simply the number of samples before it.
  e.codec->time_base = AVRational{1, tone.sampleRate};
  // Some containers keep the codec's setup data in their own header; the encoder has to know this
  // before it is opened.
  if (e.format->oformat->flags & AVFMT_GLOBALHEADER) e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(e.codec, codec, nullptr) < 0) return Fail(error, "encoder does not open"), std::vector<uint8_t>{};
  avcodec_parameters_from_context(st->codecpar, e.codec);
  st->time_base = e.codec->time_base;
  AVDictionary* options = nullptr;
  if (mp3) {
    // The muxer's own ID3v2 tag is switched off so that the file carries just the tag added later
    // by WriteSampleCard.
    av_dict_set(&options, "id3v2_version", "0", 0);
    // The Xing frame holds totals known only at the end, so the muxer seeks back to fill it in;
    // this needs MemoryOut::Seek.
    av_dict_set(&options, "write_xing", "1", 0);
  } else {
    // Metadata goes into the ASF header and must therefore be set before avformat_write_header.
    av_dict_set(&e.format->metadata, "title", Utf8(wmaTags.title).c_str(), 0);
    av_dict_set(&e.format->metadata, "author", Utf8(wmaTags.artist).c_str(), 0);
    av_dict_set(&e.format->metadata, "WM/AlbumTitle", Utf8(wmaTags.album).c_str(), 0);
  }
  const int header = avformat_write_header(e.format, &options);
  // The muxer leaves the options it did not use in the dictionary, so it is freed whether or not
  // the header succeeded.
  av_dict_free(&options);
  if (header < 0) return Fail(error, "muxer header failed"), std::vector<uint8_t>{};
  e.frame = av_frame_alloc();
  e.packet = av_packet_alloc();
  // An encoder that reports a frame size of 0 takes frames of any length, and 1152 is used.
  const int frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1152;
  // Three seconds at 44100 Hz are 132300 samples: with frames of 1152, that is 114 full frames and
  // a last one of 972.
  const auto total = static_cast<int64_t>(std::llround(tone.seconds * tone.sampleRate));
  for (int64_t done = 0; done < total;) {
    // Each round gets new buffers, because the encoder may still hold a reference to the previous
    // frame's data.
    av_frame_unref(e.frame);
    e.frame->format = e.codec->sample_fmt;
    e.frame->nb_samples = static_cast<int>(std::min<int64_t>(frameSize, total - done));
    e.frame->sample_rate = tone.sampleRate;
    av_channel_layout_copy(&e.frame->ch_layout, &e.codec->ch_layout);
    if (av_frame_get_buffer(e.frame, 0) < 0) return {};
    FillTone(e.frame, tone, done);
    e.frame->pts = done;
    if (avcodec_send_frame(e.codec, e.frame) < 0 || !e.Drain())
      return Fail(error, "encoding failed"), std::vector<uint8_t>{};
    done += e.frame->nb_samples;
  }
  // A null frame starts the flush; without it the samples the encoder still holds back would be
  // missing from the file.
  avcodec_send_frame(e.codec, nullptr);
  if (!e.Drain() || av_write_trailer(e.format) < 0) return Fail(error, "encoding failed"), std::vector<uint8_t>{};
  // Pushes what is left in the 64 KB I/O buffer into out before the bytes are copied.
  avio_flush(e.io);
  return e.out.bytes;
}

// Fixed 128-byte layout: the mark at 0, title at 3, artist at 33, album at 63, genre at 127. The
// bytes from 93 to 126 stay zero. It belongs at the very end of the file.
std::vector<uint8_t> Id3v1Tag(const SongTags& tags) {
  std::vector<uint8_t> t(128, 0);
  std::memcpy(t.data(), "TAG", 3);
  Latin1Field(t, 3, tags.title, 30);
  Latin1Field(t, 33, tags.artist, 30);
  Latin1Field(t, 63, tags.album, 30);
  t[127] = 255;  // no genre
  return t;
}

// Builds the text frames first, since the ten-byte tag header must state their total size. The
// version changes the frame identifiers and the way frame sizes are stored.
std::vector<uint8_t> Id3v2Tag(const SongTags& tags, int version) {
  std::vector<uint8_t> frames;
  auto frame = [&](const char* id, const std::u16string& text) {
    if (text.empty()) return;
    // The leading 1 names the text encoding. The text "A" gives a seven-byte body: 1, FF, FE, 41,
    // 0, 0, 0, the last two being the terminator.
    std::vector<uint8_t> body{1, 0xFF, 0xFE};  // UTF-16 with a little-endian byte-order mark
    for (char16_t c : text) {
      body.push_back(static_cast<uint8_t>(c & 0xFF));
      body.push_back(static_cast<uint8_t>(c >> 8));
    }
    body.push_back(0);
    body.push_back(0);
    const auto size = static_cast<uint32_t>(body.size());
    if (version == 2) {  // three-character identifier, three size bytes, no flags
      frames.insert(frames.end(), id, id + 3);
      frames.push_back(static_cast<uint8_t>(size >> 16));
      frames.push_back(static_cast<uint8_t>(size >> 8));
      frames.push_back(static_cast<uint8_t>(size));
    } else {
      uint8_t h[10];
      std::memcpy(h, id, 4);
      // Version 4 stores frame sizes seven bits to a byte, version 3 as a plain big-endian number:
      // 200 is 00 00 01 48 in the first and 00 00 00 C8 in the second.
      if (version >= 4) {
        SyncSafe(h + 4, size);
      } else {
        h[4] = static_cast<uint8_t>(size >> 24);
        h[5] = static_cast<uint8_t>(size >> 16);
        h[6] = static_cast<uint8_t>(size >> 8);
        h[7] = static_cast<uint8_t>(size);
      }
      h[8] = h[9] = 0;
      frames.insert(frames.end(), h, h + 10);
    }
    frames.insert(frames.end(), body.begin(), body.end());
  };
  frame(version == 2 ? "TT2" : "TIT2", tags.title);
  frame(version == 2 ? "TP1" : "TPE1", tags.artist);
  frame(version == 2 ? "TAL" : "TALB", tags.album);
  std::vector<uint8_t> tag(10 + frames.size(), 0);
  tag[0] = 'I';
  tag[1] = 'D';
  tag[2] = '3';
  tag[3] = static_cast<uint8_t>(version);
  // The tag size has seven bits to a byte in every version and leaves out the ten header bytes.
  SyncSafe(tag.data() + 6, static_cast<uint32_t>(frames.size()));
  std::copy(frames.begin(), frames.end(), tag.begin() + 10);
  return tag;
}

// Encodes, tags and writes the songs in turn, and returns their names relative to dir. The first
// failure returns an empty list, while files already written stay on disk.
std::vector<std::filesystem::path> WriteSampleCard(const std::filesystem::path& dir, std::string* error) {
  struct Song {
    const char* name;
    SampleFormat format;
    ToneSpec tone;
    SongTags tags;
    int tagKind;  // 1: ID3v1, 3 / 4: ID3v2 version, 0: none (WMA carries its own)
  };
  const std::vector<Song> songs = {
      {"Music/Tones/A440 v1.mp3", SampleFormat::Mp3, {440.0, 3.0}, {u"A440 Tone", u"Tone Maker", u"Test Tones"}, 1},
      {"Music/Tones/E660 v23.mp3", SampleFormat::Mp3, {660.0, 3.0}, {u"E660 Tone", u"Tone Maker", u"Test Tones"}, 3},
      {"Music/Tones/C523 v24.mp3",
       SampleFormat::Mp3,
       {523.25, 3.0},
       {u"C\u00e9 523 \u00fcber", u"Tone Maker", u"Test Tones"},
       4},
      {"Music/Rock/Rock and Roll.mp3",
       SampleFormat::Mp3,
       {330.0, 4.0},
       {u"Rock & Roll", u"The Sines", u"Rock & Roll"},
       3},
      {"Music/Rock/Vbr Sweep.mp3",
       SampleFormat::Mp3,
       {880.0, 5.0, 44100, 2, 0},
       {u"VBR Tone", u"The Sines", u"Rock & Roll"},
       4},
      {"Music/Wma/Low Tone.wma", SampleFormat::Wma, {220.0, 3.0}, {u"Low Tone", u"Wave Folk", u"Windows Tones"}, 0},
  };
  std::vector<std::filesystem::path> written;
  for (const Song& s : songs) {
    const std::vector<uint8_t> audio = EncodeTone(s.format, s.tone, s.tags, error);
    if (audio.empty()) return {};
    const std::filesystem::path path = dir / s.name;
    bool ok = false;
    // An ID3v1 tag follows the audio, an ID3v2 tag precedes it.
    if (s.tagKind == 1) {
      ok = WriteBytes(path, audio, Id3v1Tag(s.tags));
    } else if (s.tagKind >= 3) {
      ok = WriteBytes(path, Id3v2Tag(s.tags, s.tagKind), audio);
    } else {
      ok = WriteBytes(path, audio);
    }
    if (!ok) {
      if (error != nullptr) *error = "cannot write " + path.string();
      return {};
    }
    written.emplace_back(s.name);
  }
  return written;
}

}  // namespace ce::sim
