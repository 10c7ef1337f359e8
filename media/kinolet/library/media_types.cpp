/*
 * Maps a file extension to a media type or a format code by table, and turns the enabled type
 * flags into search patterns. Both lookups share LookUpExtension and differ only in the table.
 * CMediaTypeFilter holds the flags, and GetPatterns joins the groups that a scan selects. The
 * result is a text list that CMediaScanner::SplitPatterns cuts up, so the separators written here
 * and the steps taken there must agree.
 */
#include "media/kinolet/library/media_types.h"

#include "ce/sim/process_local.h"
#include "media/kinolet/services/reg_mng.h"
#include "media/kinolet/services/simple_str.h"

namespace kinolet {

namespace {

const ce::sim::ProcessLocal<CMediaTypeFilter> kFilter;

// Keys are upper case and without the dot, because the lookup raises the path's extension to upper
// case and compares exactly.
struct ExtensionValue {
  const char16_t* extension;
  int32_t value;
};

constexpr ExtensionValue kTypes[] = {
    {u"3GP", 4},  {u"3G2", 4},  {u"3GPP", 4}, {u"M4V", 4},  {u"MP4", 4},  {u"AVI", 4}, {u"WMV", 4},  {u"DIVX", 4},
    {u"ASF", 4},  {u"RM", 4},   {u"RMVB", 4}, {u"MPG", 4},  {u"MPEG", 4}, {u"FLV", 4}, {u"AAC", 2},  {u"AMR", 2},
    {u"AWB", 2},  {u"QCP", 2},  {u"MP3", 2},  {u"MP2", 2},  {u"WAV", 2},  {u"MPA", 2}, {u"WMA", 2},  {u"MID", 2},
    {u"MIDD", 2}, {u"MMF", 2},  {u"XMF", 2},  {u"MXMF", 2}, {u"MA1", 2},  {u"MA2", 2}, {u"MA3", 2},  {u"MIDI", 2},
    {u"FLAC", 2}, {u"JPG", 3},  {u"JPEG", 3}, {u"BMP", 3},  {u"GIF", 3},  {u"PNG", 3}, {u"TIFF", 3}, {u"TIF", 3},
    {u"WMF", 3},  {u"PCX", 3},  {u"264", 1},  {u"H264", 1}, {u"RGB", 1},  {u"YUV", 1}, {u"MPV4", 1}, {u"MPEG4", 1},
    {u"263", 1},  {u"H263", 1},
};

// Many values are the bits that the filter tests: MP3 is 0x40000 here and in GetAudioPatterns. The
// casts are needed because a value with bit 31 set does not fit int32_t and would be a narrowing
// error; such codes come back negative.
constexpr ExtensionValue kFormats[] = {
    {u"3GP", 0x1},
    {u"MP4", 0x1},
    {u"M4V", 0x1},
    {u"M4A", 0x1},
    {u"3GPP", 0x1},
    {u"3GP2", 0x1},
    {u"AVI", 0x2},
    {u"DIVX", 0x2},
    {u"WMV", 0x4},
    {u"ASF", 0x4},
    {u"MPG", 0x80},
    {u"MPEG", 0x80},
    {u"VOB", 0x80},
    {u"TS", 0x100},
    {u"AAC", 0x10000},
    {u"AMR", 0x20000},
    {u"AWB", 0x20000},
    {u"MP3", 0x40000},
    {u"WAV", 0x80000},
    {u"WMA", 0x100000},
    {u"MID", 0x200000},
    {u"MIDI", 0x200000},
    {u"MIDD", 0x200000},
    {u"MMF", 0x200000},
    {u"XMF", 0x200000},
    {u"MXMF", 0x200000},
    {u"MA1", 0x200000},
    {u"MA2", 0x200000},
    {u"MA3", 0x200000},
    {u"JPG", 0x1000000},
    {u"BMP", 0x2000000},
    {u"GIF", 0x4000000},
    {u"PNG", 0x8000000},
    {u"TIFF", 0x10000000},
    {u"TIF", 0x10000000},
    {u"WMF", 0x20000000},
    {u"264", 0x1000},
    {u"H264", 0x1000},
    {u"263", 0x1000},
    {u"H263", 0x1000},
    {u"MPV4", 0x1000},
    {u"MPEG4", 0x1000},
    {u"RGB", 0x1000},
    {u"RGB32", 0x1000},
    {u"RGB24", 0x1000},
    {u"RGB565", 0x1000},
    {u"RGB555", 0x1000},
    {u"YUYV", 0x1000},
    {u"UYVU", 0x1000},
    {u"IYUV", 0x1000},
    {u"YV12", 0x1000},
    {u"IYVU", 0x1000},
    {u"YUY2", 0x1000},
    {u"YUV", 0x1000},
    {u"OGG", static_cast<int32_t>(0x80000000u)},
    {u"RM", 0x10},
    {u"MOV", 0x8},
    {u"FLAC", static_cast<int32_t>(0x80000001u)},
};

template <size_t N>
int32_t LookUpExtension(std::u16string_view path, const ExtensionValue (&table)[N]) {
  const size_t dot = path.rfind(u'.');
  // The last dot of the whole path decides: "\a.b\song" yields "B\SONG", which is in no table, so
  // the result is 0.
  if (dot == std::u16string_view::npos || dot == 0) return 0;
  const std::u16string extension = ToUpper(path.substr(dot + 1));
  for (const ExtensionValue& e : table) {
    if (extension == e.extension) return e.value;
  }
  return 0;
}

}  // namespace

int32_t GetMediaTypeFromExtension(std::u16string_view path) { return LookUpExtension(path, kTypes); }
int32_t GetFormatFromExtension(std::u16string_view path) { return LookUpExtension(path, kFormats); }

CMediaTypeFilter& TheMediaTypeFilter() { return kFilter.Get(); }

// The default of -1 becomes 0xFFFFFFFF, all types on. The member starts with that value too, so
// the filter works before Load is called.
void CMediaTypeFilter::Load() { flags_ = static_cast<uint32_t>(TheRegMng().GetIntValue(1, -1)); }

// Each piece ends in "; ", the form SplitPatterns steps through. Flags of 0x14 give "*.ASF; *.WMV;
// *.RM; *.RMVB; ".
std::u16string CMediaTypeFilter::GetVideoPatterns() const {
  std::u16string p;
  if (flags_ & 0x1) p += u"*.3GP; *.3GPP; *.3G2; *.MP4; *.M4V; ";
  if (flags_ & 0x2) p += u"*.AVI; ";
  if (flags_ & 0x4) p += u"*.ASF; *.WMV; ";
  if (flags_ & 0x80) p += u"*.MPG; *.MPEG; ";
  if (flags_ & 0x8) p += u"*.MOV; ";
  if (flags_ & 0x1000) p += u"*.264; *.H264; *.263; *.H263; *.MPEG4; ";
  if (flags_ & 0x10) p += u"*.RM; *.RMVB; ";
  if (flags_ & 0x80000002u) p += u"*.FLV; ";
  return p;
}

std::u16string CMediaTypeFilter::GetAudioPatterns() const {
  std::u16string p;
  if (flags_ & 0x10000) p += u"*.AAC; *.M4A; ";
  if (flags_ & 0x20000) p += u"*.AMR; *.AWB; ";
  if (flags_ & 0x40000) p += u"*.MP3; ";
  if (flags_ & 0x80000) p += u"*.WAV; ";
  if (flags_ & 0x100000) p += u"*.WMA; ";
  if (flags_ & 0x200000) p += u"*.MID; *.MIDI; *.MMF; *.MIDD; *.XMF; *.MXMF; *.MA1; *.MA2; *.MA3; ";
  if (flags_ & 0x80000000u) p += u"*.OGG; ";
  // FLAC is not listed: the file reader has no decoder for it, so such a file would only fail to open.
  return p;
}

std::u16string CMediaTypeFilter::GetPhotoPatterns() const {
  std::u16string p;
  if (flags_ & 0x1000000) p += u"*.JPG; *.JPEG; ";
  if (flags_ & 0x2000000) p += u"*.BMP; ";
  if (flags_ & 0x4000000) p += u"*.GIF; ";
  if (flags_ & 0x8000000) p += u"*.PNG; ";
  if (flags_ & 0x10000000) p += u"*.TIF; *.TIFF;";
  return p;
}

std::u16string CMediaTypeFilter::GetPatterns(int32_t selector) const {
  std::u16string p;
  if (selector & kScanVideo) p += GetVideoPatterns();
  if (selector & kScanAudio) p += GetAudioPatterns();
  // Photo has to stay last: its list can end in "*.TIFF;" with no space, and SplitPatterns skips
  // two characters per semicolon, so a group added behind it would lose its leading asterisk.
  if (selector & kScanPhoto) p += GetPhotoPatterns();
  return p;
}

}  // namespace kinolet
