/*
 * Turns a media path into a container code. DetectMediaFileFormat refuses paths outside its length
 * limits, answers stream schemes from the prefix alone, and otherwise has Sniff read the head of
 * the file through the MediaFileIo callbacks. Probe compares signatures at fixed offsets and also
 * tries an MPEG audio or ADTS frame header behind a possible ID3v2 tag. A kUnknown from that
 * stage, whether the file failed to open or held nothing known, leaves the decision to the
 * extension table.
 */
#include "media/kinolet/io/format_sniffer.h"

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "media/kinolet/io/format_codes.h"
#include "media/kinolet/services/simple_str.h"

namespace KINOLET_BUILD_NS {

namespace {

using namespace kinolet::format;

constexpr uint8_t kAsfGuid[16] = {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11,
                                  0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C};
// Paths are bounded: longer ones are refused before any copy.
constexpr size_t kMaxPathLength = 1024;

// The size test comes first, so memcmp stays within the n bytes: "WAVE" at offset 8 needs n of at
// least 12.
bool At(const uint8_t* data, size_t n, size_t offset, std::string_view text) {
  return n >= offset + text.size() && std::memcmp(data + offset, text.data(), text.size()) == 0;
}

// Bit rates in kbit/s: [MPEG-1 L1, L2, L3, MPEG-2/2.5 L1, L2/L3][index].
constexpr int32_t kBitRates[5][16] = {
    {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
constexpr int32_t kSampleRates[3] = {44100, 48000, 32000};

struct ExtensionCode {
  const char16_t* extension;
  uint32_t code;
};

// Entries are upper case and without the dot, because FormatFromExtension upper-cases the ending
// before an exact comparison; a lower-case entry would not match.
constexpr ExtensionCode kExtensions[] = {
    {u"ASF", kAsf},         {u"ASFD", kAsf},        {u"WMV", kAsf},
    {u"WMVD", kAsf},        {u"ASX", kAsf},         {u"WAX", kAsf},
    {u"WVX", kAsf},         {u"WMX", kAsf},         {u"AVI", kAvi},
    {u"DIVX", kAvi},        {u"MOV", kQuickTime},   {u"RM", kReal},
    {u"RA", kReal},         {u"RMVB", kReal},       {u"MPG", kMpegPs},
    {u"MPEG", kMpegPs},     {u"DAT", kMpegPs},      {u"MPV", kMpegPs},
    {u"MPE", kMpegPs},      {u"TS", kMpegTs},       {u"MP4", kMp4},
    {u"M4A", kMp4},         {u"M4V", kMp4},         {u"3GP", kMp4},
    {u"3G2", kMp4},         {u"3GPP", kMp4},        {u"WAV", kWav},
    {u"WAD", kWav},         {u"WMA", kWma},         {u"WMAD", kWma},
    {u"MID", kMidi},        {u"MIDI", kMidi},       {u"MMF", kMidi},
    {u"MIDD", kMidi},
#ifndef KINOLET_THUMBNAIL_BUILD
    {u"XMF", kMidi},        {u"MXMF", kMidi},       {u"MA1", kMidi},
    {u"MA2", kMidi},        {u"MA3", kMidi},
#endif
    {u"AMR", kAmr},         {u"AWB", kAmrWb},       {u"AAC", kAac},
    {u"QCP", kQcelp},       {u"MP3", kMpegAudio},   {u"MP2", kMpegAudio},
    {u"MP1", kMpegAudio},   {u"MPD", kMpegAudio},   {u"MP3-DRM", kMpegAudio},
    {u"264", kH264},        {u"H264", kH264},       {u"263", kH263},
    {u"H263", kH263},       {u"MPG4", kMpeg4Video}, {u"MPEG4", kMpeg4Video},
    {u"MPV4", kMpeg4Video}, {u"DV", kDv},           {u"RGB32", kRawVideo},
    {u"RGB24", kRawVideo},  {u"RGB565", kRawVideo}, {u"RGB555", kRawVideo},
    {u"YUV", kRawVideo},    {u"YVU", kRawVideo},    {u"AYUV", kRawVideo},
    {u"UYVY", kRawVideo},   {u"Y411", kRawVideo},   {u"Y211", kRawVideo},
    {u"YUY2", kRawVideo},   {u"YVYU", kRawVideo},   {u"YUYV", kRawVideo},
    {u"IYUV", kRawVideo},   {u"YV12", kRawVideo},   {u"YVU9", kRawVideo},
    {u"SDP", kSdp},         {u"SDP2", kSdp},        {u"OGG", kOgg},
    {u"FLAC", kFlac},
#ifndef KINOLET_THUMBNAIL_BUILD
    {u"FLV", kFlv},
#endif
};

}  // namespace

// Example FF FB 90: version 3, layer 1, bit rate index 9 and rate index 0 give 128 kbit/s, so
// 16000 bytes per second, 44100 Hz and 1152 samples per frame. The thumbnail build also reads
// h[3], so four bytes must be readable.
bool CMpegAudioSync::Check(const uint8_t* h) {
  if (h[0] != 0xFF || h[1] < 0xE0) return false;
  const int32_t version = (h[1] >> 3) & 3;
  const int32_t layer = (h[1] >> 1) & 3;
  const int32_t bitrateIndex = h[2] >> 4;
  const int32_t rateIndex = (h[2] >> 2) & 3;
  // Reserved version, layer and rate values are refused, which also keeps the table lookups below
  // in range. An ADTS header has layer bits 0 and drops out here, so Probe can go on to
  // CAdtsHeader.
  if (version == 1 || layer == 0 || rateIndex == 3 || bitrateIndex == 0 || bitrateIndex == 15) return false;
  if (version_ >= 0 && (version != version_ || layer != layer_)) return false;
  version_ = version;
  layer_ = layer;
  const int32_t divisor = version == 3 ? 1 : (version == 2 ? 2 : 4);
  sampleRate_ = kSampleRates[rateIndex] / divisor;
  // Layer values run backwards: for MPEG-1, 3 (layer I) picks row 0 and 1 (layer III) picks row 2.
  // The lower versions share row 4 for layers II and III.
  const int32_t table = version == 3 ? 3 - layer : (layer == 3 ? 3 : 4);
  bytesPerSecond_ = kBitRates[table][bitrateIndex] * 1000 / 8;
  if (layer == 3)
    samplesPerFrame_ = 384;
  else if (layer == 2 || version == 3)
    samplesPerFrame_ = 1152;
  else
    samplesPerFrame_ = 576;
#ifdef KINOLET_THUMBNAIL_BUILD
  protection_ = h[1] & 1;
  privateBit_ = h[2] & 1;
  modeExtension_ = (h[3] >> 4) & 3;
  copyright_ = (h[3] >> 3) & 1;
  original_ = (h[3] >> 2) & 1;
  emphasis_ = h[3] & 3;
#endif
  return true;
}

// The frame length is 13 bits spread over three bytes: h[3]=80, h[4]=2E, h[5]=7F (hex) give 0 +
// 368 + 3 = 371. The limits on length, profile and rate index make a chance match of the sync bits
// less likely.
bool CAdtsHeader::Plausible(const uint8_t* h) {
  if (h[0] != 0xFF || h[1] < 0xF0) return false;
  const int32_t profile = h[2] >> 6;
  if (profile != 1 && profile != 2) return false;
  const int32_t length = ((h[3] & 3) << 11) | (h[4] << 3) | (h[5] >> 5);
  const int32_t rateIndex = (h[2] >> 2) & 0xF;
  return length > 4 && length <= 2048 && rateIndex <= 11;
}

// The size holds seven bits per byte and leaves out the 10-byte tag header: size bytes 00 00 02 01
// mean 257, so the result is 267. It is not limited to n, so callers must check the offset before
// reading there.
size_t CFormatSniffer::SkipId3v2(const uint8_t* data, size_t n) {
  if (n < 10 || std::memcmp(data, "ID3", 3) != 0) return 0;
  const size_t size = (static_cast<size_t>(data[6] & 0x7F) << 21) | ((data[7] & 0x7F) << 14) | ((data[8] & 0x7F) << 7) |
                      (data[9] & 0x7F);
  return 10 + size;
}

uint32_t CFormatSniffer::Probe(const uint8_t* d, size_t n) {
  if (n > 5 && At(d, n, 4, "ftyp") && (At(d, n, 8, "3g") || At(d, n, 8, "mp"))) return kMp4;
  if (n >= 6 && At(d, n, 4, "ftyp") && At(d, n, 8, "qt")) return kQuickTime;
  if (n > 15 && std::memcmp(d, kAsfGuid, 16) == 0) return kAsf;
  if (n > 11 && At(d, n, 0, "RIFF") && At(d, n, 8, "AVI ")) return kAvi;
  if (n > 3 && At(d, n, 0, ".RMF")) return kReal;
  if (n >= 6 && At(d, n, 0, "#!AMR\n")) return kAmr;
  // The narrow-band test above cannot catch this signature: its sixth byte is a line feed, where
  // this one has '-'.
  if (n > 8 && At(d, n, 0, "#!AMR-WB\n")) return kAmrWb;
  if (n > 11 && At(d, n, 0, "RIFF") && At(d, n, 8, "QLCM")) return kQcelp;
  if (n > 11 && At(d, n, 0, "RIFF") && At(d, n, 8, "WAVE")) return kWav;
  if (n > 3 && At(d, n, 0, "MThd")) return kMidi;
  if (n > 3 && At(d, n, 0, "fLaC")) return kFlac;
  if (n > 3 && At(d, n, 0, "OggS")) return kOgg;
  // A tag that reaches past the bytes read fails both range checks below, and the extension then
  // decides.
  const size_t start = SkipId3v2(d, n);
  if (start + 4 <= n) {
    CMpegAudioSync sync;
    if (sync.Check(d + start)) return kMpegAudio;
  }
  // Must follow the MPEG audio test: Plausible does not look at the layer bits, so an MP3 header
  // could pass as ADTS.
  if (start + 7 <= n && CAdtsHeader::Plausible(d + start)) return kAac;
#ifndef KINOLET_THUMBNAIL_BUILD
  if (n > 2 && At(d, n, 0, "FLV")) return kFlv;
#endif
  return kUnknown;
}

uint32_t CFormatSniffer::Sniff(const char16_t* path, const MediaFileIo& io) {
  void* file = io.open(path, 1);
  if (file == nullptr) return kUnknown;
  std::vector<uint8_t> buffer(kSniffBytes);
  int32_t count = 0;
  const int32_t got = io.read(file, buffer.data(), kSniffBytes, &count);
  io.close(file);
  if (got <= 0) return kUnknown;
  // Passes on the number of bytes delivered, not the buffer size, so the zero-filled rest after a
  // short file is not probed.
  return Probe(buffer.data(), static_cast<size_t>(got));
}

uint32_t FormatFromExtension(const char16_t* path) {
  if (path == nullptr) return kUnknown;
  const std::u16string_view p(path);
  // The last dot of the whole path counts, even one in a folder name: "a.b\clip" yields "B\CLIP",
  // which matches no entry.
  const size_t dot = p.rfind(u'.');
  if (dot == std::u16string_view::npos) return kUnknown;
  const std::u16string extension = kinolet::ToUpper(p.substr(dot + 1));
  for (const ExtensionCode& e : kExtensions) {
    if (extension == e.extension) return e.code;
  }
  return kUnknown;
}

uint32_t DetectMediaFileFormat(const char16_t* path, bool extensionOnly) {
  if (path == nullptr) return kUnknown;
  const std::u16string_view p(path, std::char_traits<char16_t>::length(path));
  if (p.size() < 4 || p.size() >= kMaxPathLength) return kUnknown;
  if (kinolet::EqualsNoCase(p.substr(0, 7), u"rtsp://") || kinolet::EqualsNoCase(p.substr(0, 9), u"MobiTV://")) {
    return kStreaming;
  }
  if (!extensionOnly) {
    const uint32_t code = CFormatSniffer::Sniff(path, BufferedFileIo());
    if (code != kUnknown) return code;
  }
  return FormatFromExtension(path);
}

}  // namespace KINOLET_BUILD_NS
