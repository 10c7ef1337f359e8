/*
 * Turns raw file figures into display text and ordered table rows. The two row builders call the
 * formatters and pair each value with a language text id instead of a label, so labels can be
 * looked up again after a language change without gathering the file's data anew.
 */
#include "media/kinolet/screens/property_texts.h"

#include "media/kinolet/services/file_util.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

std::u16string Widen(const char* text) {
  std::u16string out;
  // The unsigned cast prevents sign extension: byte 0xE9 becomes U+00E9, not U+FFE9.
  for (const char* p = text; *p != '\0'; ++p) out.push_back(static_cast<unsigned char>(*p));
  return out;
}

std::u16string Decimal(int64_t value) { return Widen(std::to_string(value).c_str()); }

struct CodecEntry {
  uint32_t code;
  const char16_t* name;
};

constexpr CodecEntry kVideoCodecs[] = {{1, u"H264"},   {2, u"H263"},    {4, u"H261"},  {16, u"MPEG4"},  {32, u"MPEG2"},
                                       {64, u"MPEG1"}, {256, u"MJPEG"}, {512, u"WMV"}, {1024, u"DIVX"}, {2048, u"RV"}};
// Codes are whole values, not flags: 0x900000 contains the bits of both 0x800000 and 0x100000, so
// lookup must compare for equality.
constexpr CodecEntry kAudioCodecs[] = {
    {0x10000, u"AAC"},     {0x20000, u"AMR"},     {0x40000, u"AWB"},  {0x50000, u"AWBP"},  {0x80000, u"QCELP"},
    {0x100000, u"EVRC"},   {0x200000, u"MP3"},    {0x400000, u"MP2"}, {0x800000, u"MP1"},  {0x900000, u"OGG"},
    {0x1000000, u"WMA"},   {0x2000000, u"MIDI"},  {0x4000000, u"RA"}, {0x8000000, u"QTA"}, {0x10000000, u"PCM"},
    {0x20000000, u"LPCM"}, {0x80000000u, u"AC3"},
};

}  // namespace

std::u16string FormatDuration(uint32_t ms) {
  const uint32_t hours = ms / 3600000u;
  // Drops milliseconds and whole hours: 3725999 ms gives 1 hour and 125 s, shown as 01:02:05.
  // Hours are not wrapped at 24 and may take more than two digits.
  const uint32_t s = (ms / 1000u) % 3600u;
  return CSimpleStr().Format(u"%02u:%02u:%02u", hours, s / 60u, s % 60u).str();
}

std::u16string FormatFrameRate(int32_t hundredths) {
  // 2997 is shown as 29.97.
  return CSimpleStr().Format(u"%2.2f", static_cast<double>(hundredths) / 100.0).str();
}

std::u16string FormatPictureSize(int32_t width, int32_t height) { return Decimal(width) + u" X " + Decimal(height); }

const char16_t* CodecName(uint32_t code) {
  for (const CodecEntry& e : kVideoCodecs) {
    if (e.code == code) return e.name;
  }
  for (const CodecEntry& e : kAudioCodecs) {
    if (e.code == code) return e.name;
  }
  return u"Unknown";
}

std::vector<PropertyRow> PhotoPropertyRows(std::u16string_view path, int32_t width, int32_t height, int64_t fileSize) {
  // Splits at the last backslash: "\Card\Pics\a.jpg" gives "a.jpg" and "\Card\Pics". Without a
  // backslash the whole path is the name and the folder is empty.
  const size_t slash = path.rfind(u'\\');
  const std::u16string name(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
  const std::u16string folder(slash == std::u16string_view::npos ? std::u16string_view() : path.substr(0, slash));
  return {{2012, name},
          {2013, folder},
          {2014, FormatPictureSize(width, height)},
          {2015, CFileUtil::FormatFileSize(fileSize)}};
}

std::vector<PropertyRow> MediaPropertyRows(const MediaFileProperties& info) {
  // Row order here is display order. Video and audio each add three rows, so a file with both has
  // ten.
  std::vector<PropertyRow> rows = {{2012, info.firstText},
                                   {2013, info.secondText},
                                   {2016, FormatDuration(info.durationMs)},
                                   {2015, CFileUtil::FormatFileSize(info.fileSize)}};
  if (info.videoPresent) {
    rows.push_back({2017, CodecName(static_cast<uint32_t>(info.videoCodec))});
    rows.push_back({2018, FormatPictureSize(info.videoWidth, info.videoHeight)});
    rows.push_back({2089, FormatFrameRate(info.frameRate)});
  }
  if (info.audioPresent) {
    // The cast back to unsigned restores codes above INT32_MAX, such as 0x80000000 for AC3, which
    // are negative in the signed field.
    rows.push_back({2019, CodecName(static_cast<uint32_t>(info.audioCodec))});
    rows.push_back({2020, Decimal(info.audioFigure1)});
    rows.push_back({2021, Decimal(info.audioFigure2)});
  }
  return rows;
}

}  // namespace kinolet
