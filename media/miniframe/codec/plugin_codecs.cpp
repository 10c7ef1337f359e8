// The decoder plug-ins of each codec: their set-up, header hand-over and per-sample rules.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "ce/kernel.h"
#include "media/miniframe/codec/codec_wrapper.h"
#include "plugins/ks_reader.h"

namespace miniframe {

namespace {

constexpr ce::HRESULT kTypeNotAccepted = static_cast<ce::HRESULT>(0x8004022Au);
constexpr uint32_t kFourCCAvc1 = 0x31435641u;  // "AVC1"
constexpr uint32_t kFourCCavc1 = 0x31637661u;  // "avc1"
constexpr uint32_t kFourCCH264 = 0x34363248u;  // "H264"
constexpr uint32_t kFourCCh264 = 0x34363268u;  // "h264"
constexpr int32_t kMainProfile = 77;

bool AnyNonZero(const std::vector<uint8_t>& bytes) {
  for (uint8_t b : bytes) {
    if (b != 0) return true;
  }
  return false;
}

// Takes either start-code streams or length-prefixed units, and nalSize_ tells which: 0 sends
// Decode to the base class, 1 to 4 is the byte count of each prefix, and -1 means it has still to
// be found. SetInputType fixes it together with the matching stream mode, so it must run before
// Start, which reads header_ differently for the two forms.
class CH264Codec final : public CPluginCodec {
 public:
  CH264Codec(int32_t w, int32_t h, const uint8_t* header, int32_t n)
      : CPluginCodec(u"ksH264Dec.dll", "ksH264Dec", w, h, header, n) {}

  ce::HRESULT SetInputType(const MediaType& type) override {
    CCodecWrapper::SetInputType(type);
    if (inputFourCC_ == kFourCCH264 || inputFourCC_ == kFourCCh264) {
      nalSize_ = 0;
      return SetInt(ksvdec::kParamH264StreamMode, 0) == 0 ? ce::S_OK : ce::E_FAIL;
    }
    if (inputFourCC_ != kFourCCAvc1 && inputFourCC_ != kFourCCavc1) return kTypeNotAccepted;
    const uint32_t flags = inputFlags_;
    if (flags == 255) {
      nalSize_ = -1;  // found from the first sample
      return SetInt(ksvdec::kParamH264StreamMode, 2) == 0 ? ce::S_OK : ce::E_FAIL;
    }
    nalSize_ = flags >= 1 && flags <= 4 ? static_cast<int32_t>(flags) : 4;
    return SetInt(ksvdec::kParamH264StreamMode, 1) == 0 ? ce::S_OK : ce::E_FAIL;
  }

  bool Start() override {
    if (nalSize_ != 0) {
      // Pairs of parameter sets, each a 16-bit big-endian length and its bytes.
      size_t at = 0;
      // Sequence and picture sets alternate: 00 04 and 4 bytes, then 00 02 and 2 bytes, make one
      // pair. A length running past the end fails the start, while a single leftover byte is
      // ignored.
      while (at + 2 <= header_.size()) {
        for (int32_t id : {ksvdec::kParamH264Sps, ksvdec::kParamH264Pps}) {
          if (at + 2 > header_.size()) break;
          const size_t len = static_cast<size_t>(header_[at]) << 8 | header_[at + 1];
          at += 2;
          if (at + len > header_.size()) return false;
          // Byte 0 of the set is the NAL header and byte 1 the profile, so a Main profile stream
          // is refused here; len > 1 keeps the read inside the set.
          if (id == ksvdec::kParamH264Sps && len > 1 && header_[at + 1] == kMainProfile) return false;
          if (len > 0) SetBytes(id, header_.data() + at, static_cast<int32_t>(len));
          at += len;
        }
      }
    } else if (!header_.empty()) {
      SetBytes(ksvdec::kParamHeader, header_.data(), static_cast<int32_t>(header_.size()));
    }
    int32_t size[2] = {0, 0};
    // Widths are compared after rounding up to 16, so 1912 against 1920 counts as the same coded
    // width and the declared size stays.
    if (GetBytes(ksvdec::kParamPictureSize, size, 8) == 0 && size[0] > 0 && size[1] > 0 &&
        ((size[0] + 15) & ~15) != ((width_ + 15) & ~15)) {
      width_ = size[0];
      height_ = size[1];
    }
    return true;
  }

  int32_t Decode(void* out, int32_t* size, bool* key, int64_t* start, int64_t* stop) override {
    if (nalSize_ == 0) return CPluginCodec::Decode(out, size, key, start, stop);
    // Each call feeds at most one unit. A result of 1 with *size at 0 means input was used up
    // without a picture; 0 means that nothing is left, no decoder is open or size is null.
    if (size == nullptr) return 0;
    const int32_t capacity = *size;
    *size = 0;
    if (decoder_ == nullptr || remaining_ <= 0) return 0;
    if (remaining_ <= 4) {
      remaining_ = 0;
      return 1;
    }
    if (nalSize_ < 0 && !FindPrefixSize()) {
      remaining_ = 0;
      return 1;
    }
    uint32_t unit = 0;
    for (int32_t i = 0; i < nalSize_; ++i) unit = unit << 8 | input_[i];
    const auto left = static_cast<uint32_t>(remaining_ - nalSize_);
    if (unit == 0 || unit > left) {
      remaining_ = 0;
      return 1;
    }
    const uint8_t* nal = input_ + nalSize_;
    // input_ moves on before decoding, hence the separate nal pointer. With a 4-byte prefix and 30
    // bytes left, a unit of 10 leaves 16. A tail of 4 bytes or fewer is dropped, so the next call
    // returns 0.
    input_ += nalSize_ + static_cast<int32_t>(unit);
    remaining_ -= nalSize_ + static_cast<int32_t>(unit);
    if (remaining_ <= 4) remaining_ = 0;
    ksvdec::VideoPlanes planes{};
    ksvdec::VideoInfo info{};
    int32_t used = 0;
    if (RunProcess(nal, static_cast<int32_t>(unit), &used, &planes, &info) != 0) {
      ce::Sleep(5);
      remaining_ = 0;
      return 1;
    }
    if (planes.y == nullptr || info.frameType == ksvdec::kFrameNone || !TakePicture(planes, info)) {
      if (remaining_ == 0 && pictures_ > 3) ce::Sleep(5);
      return 1;
    }
    ++pictures_;
    *size = capacity;
    Deliver(out, size, key, start, stop, info.frameType);
    return 1;
  }

  void Flush() override {
    CCodecWrapper::Flush();
    uint8_t block[228] = {};
    SetBytes(ksvdec::kParamH264Flush, block, sizeof block);
    SetInt(ksvdec::kParamH264Reset, 1);
  }

 private:
  // A prefix whose value equals the bytes left after it gives the prefix size.
  bool FindPrefixSize() {
    // With 00 00 00 05 and 5 more bytes, remaining_ is 9: sizes 1 to 3 read 0 against 8, 7 and 6,
    // and size 4 reads 5 against 5. The size found is kept for later samples; on failure nalSize_
    // stays -1 and the next sample is tried.
    uint32_t value = 0;
    for (int32_t n = 1; n <= 4 && n < remaining_; ++n) {
      value = value << 8 | input_[n - 1];
      if (value == static_cast<uint32_t>(remaining_ - n)) {
        nalSize_ = n;
        return true;
      }
    }
    return false;
  }

  int32_t MinimumRemainder() const override { return 7; }

  int32_t nalSize_ = 0;  // 0 start codes; -1 not known yet
  int32_t pictures_ = 0;
};

// Set-up, input and decoding come unchanged from CPluginCodec; only the values below differ.
class CH263Codec final : public CPluginCodec {
 public:
  CH263Codec(int32_t w, int32_t h, const uint8_t* header, int32_t n)
      : CPluginCodec(u"ksH263Dec.dll", "ksH263Dec", w, h, header, n) {}

 protected:
  int32_t MinimumRemainder() const override { return 7; }
  int32_t ErrorResult() const override { return 0; }
  int32_t FlushParameter() const override { return 0x40300001; }
};

// Adds two things to the base decoding: a check of which samples decoding may begin with, and
// start times that move forward even when the container repeats them.
class CMpeg4Codec final : public CPluginCodec {
 public:
  CMpeg4Codec(int32_t w, int32_t h, const uint8_t* header, int32_t n)
      : CPluginCodec(u"ksMpeg4Dec.dll", "ksMPEG4Dec", w, h, header, n) {}

  bool Start() override {
    if (AnyNonZero(header_)) {
      SetBytes(ksvdec::kParamHeader, header_.data(), static_cast<int32_t>(header_.size()));
      int32_t size[2] = {0, 0};
      if (GetBytes(ksvdec::kParamPictureSize, size, 8) == 0 && size[0] > 0 && size[1] > 0) {
        width_ = size[0];
        height_ = size[1];
      }
    }
    return true;
  }

  // A key picture or a VOS/VOL/GOV header starts decoding.
  bool CanStartWith(const uint8_t* d, int32_t n) const override {
    if (d == nullptr || n < 8) return false;
    if (d[4] == 0 && d[5] == 0 && d[6] == 1 && d[7] == 0x20) return true;  // a layer header at byte 4
    if (d[0] != 0 || d[1] != 0 || d[2] != 1) return false;
    if (d[3] == 0xB0 || d[3] == 0xB3 || d[3] == 0x20) return true;
    // The top two bits after a B6 start code give the picture type, 0 being intra: 0x10 passes,
    // while 0x50 (type 1, predicted) does not.
    return d[3] == 0xB6 && (d[4] >> 6) == 0;
  }

  void SetInput(const uint8_t* data, int32_t length, bool key, int64_t start, int64_t stop) override {
    CCodecWrapper::SetInput(data, length, key, start, stop);
    AdvanceTime(false, start_, stop_);
  }

 protected:
  int32_t MinimumRemainder() const override { return 9; }
  int32_t FlagsParameter() const override { return 0x40200003; }
  int32_t FlushParameter() const override { return 0x40200001; }

 private:
  // Start times made strictly increasing.
  void AdvanceTime(bool discard, int64_t& start, int64_t& stop) {
    if (discard) {
      last_ = 0;
      return;
    }
    // With last_ and frameDuration_ both 400000, a sample at 400000 moves to 800000 and its stop
    // shifts by the same 400000, so its length is kept. A first sample at 0 moves to
    // frameDuration_, because last_ begins at 0. A start more than 10000 past last_ is left alone.
    if (start <= last_ + 10000) {
      const int64_t moved = last_ + frameDuration_ - start;
      start += moved;
      stop += moved;
    }
    last_ = start;
  }
  int64_t last_ = 0;
};

// Serves MPEG-1 as well. The header is split in two: the sequence header goes in as a parameter,
// and whatever follows it is run through the decoder as data.
class CMpeg2Codec final : public CPluginCodec {
 public:
  CMpeg2Codec(int32_t w, int32_t h, const uint8_t* header, int32_t n)
      : CPluginCodec(u"ksMPEG2Dec.dll", "ksMPEG2Dec", w, h, header, n) {}

  bool Start() override {
    const int32_t n = HeaderLength();
    if (n > 0) {
      SetBytes(ksvdec::kParamHeader, header_.data(), n);
      int32_t size[2] = {0, 0};
      if (GetBytes(ksvdec::kParamPictureSize, size, 8) == 0 && size[0] > 0 && size[1] > 0) {
        width_ = size[0];
        height_ = size[1];
      }
      // Only the effect on the decoder's state counts here: the planes and the result are ignored,
      // so an error in these bytes does not fail Start.
      if (static_cast<size_t>(n) < header_.size()) {
        ksvdec::VideoPlanes planes{};
        ksvdec::VideoInfo info{};
        int32_t used = 0;
        RunProcess(header_.data() + n, static_cast<int32_t>(header_.size()) - n, &used, &planes, &info);
      }
    }
    return true;
  }

  // The sample is given with a picture start code prefix after it.
  void SetInput(const uint8_t* data, int32_t length, bool key, int64_t start, int64_t stop) override {
    // The copy lives in a member so that the bytes stay in place after this call, until the next
    // sample replaces them. The start code at the end marks where the picture stops without
    // waiting for the next sample; an empty sample gets none.
    sample_.clear();
    if (data != nullptr && length > 0) {
      sample_.assign(data, data + length);
      sample_.insert(sample_.end(), {0, 0, 1, 0});
    }
    CCodecWrapper::SetInput(sample_.data(), static_cast<int32_t>(sample_.size()), key, start, stop);
  }

  // Sequence header length: 12 bytes, 76 with one quantiser matrix, 140 with both.
  int32_t HeaderLength() const {
    const auto size = static_cast<int32_t>(header_.size());
    if (size < 12) return size;
    // Bit 1 of byte 11 announces the intra matrix; without one, bit 0 announces the non-intra
    // matrix. A value of 1 therefore means 12 + 64 = 76 bytes. With an intra matrix the second
    // flag sits behind it, in the low bit of byte 75, and if set the total is 76 + 64 = 140.
    const int32_t bits = header_[11] & 3;
    if (bits == 0) return 12;
    if (bits == 1) return size >= 76 ? 76 : size;
    if (size < 76) return bits;
    return (header_[75] & 1) != 0 ? (size >= 140 ? 140 : size) : 76;
  }

 protected:
  int32_t CallInit(ce::FARPROC init) override { return reinterpret_cast<ksvdec::InitModeProc>(init)(&decoder_, 0); }
  bool SetUp() override { return SetInt(ksvdec::kParamMpeg2Mode, 0) == 0; }
  int32_t MinimumRemainder() const override { return 9; }
  int32_t FlagsParameter() const override { return 0x40100002; }
  int32_t FlushParameter() const override { return 0x40100001; }

 private:
  std::vector<uint8_t> sample_;
};

class CMjpegCodec final : public CPluginCodec {
 public:
  CMjpegCodec(int32_t w, int32_t h, const uint8_t* header, int32_t n)
      : CPluginCodec(u"ksMJpegDec.dll", "ksMJPEGDec", w, h, header, n) {}

 protected:
  int32_t MinimumRemainder() const override { return 33; }
  int32_t ErrorResult() const override { return 0; }

  // Chroma brought to 4:2:0 by the decoder's layout code; strides become width / 2.
  bool TakePicture(const ksvdec::VideoPlanes& p, const ksvdec::VideoInfo& info) override {
    if (info.width <= 0 || info.height <= 0) return false;
    // Rounding up keeps the last column and row of an odd size: width 5 gives 3 samples, taken
    // from columns 0, 2 and 4 when the source has full width.
    const int32_t cw = (info.width + 1) / 2;
    const int32_t ch = (info.height + 1) / 2;
    for (int plane = 0; plane < 2; ++plane) {
      const uint8_t* src = plane == 0 ? p.u : p.v;
      const int32_t stride = plane == 0 ? p.uStride : p.vStride;
      std::vector<uint8_t>& dst = chroma_[plane];
      dst.assign(static_cast<size_t>(cw) * static_cast<size_t>(ch), 128);
      for (int32_t r = 0; r < ch; ++r) {
        for (int32_t c = 0; c < cw; ++c) {
          uint8_t value;
          // Layout 0 has full-size chroma and gives up every second sample and row; 2 is halved in
          // height only, 1 in width only, and 3 in both already. An unknown layout drops the
          // picture.
          switch (info.layout) {
            case 0:
              value = src[static_cast<std::ptrdiff_t>(2 * r) * stride + 2 * c];
              break;
            case 2:
              value = src[static_cast<std::ptrdiff_t>(r) * stride + 2 * c];
              break;
            case 1: {
              // Two rows are averaged with rounding, so 10 and 13 give 12. At an odd height the
              // last row has no partner and is averaged with itself, which leaves it unchanged.
              const int32_t r2 = 2 * r + 1 < info.height ? 2 * r + 1 : 2 * r;
              value = static_cast<uint8_t>((src[static_cast<std::ptrdiff_t>(2 * r) * stride + c] +
                                            src[static_cast<std::ptrdiff_t>(r2) * stride + c] + 1) /
                                           2);
              break;
            }
            case 3:
              value = src[static_cast<std::ptrdiff_t>(r) * stride + c];
              break;
            default:
              return false;
          }
          dst[static_cast<size_t>(r) * static_cast<size_t>(cw) + static_cast<size_t>(c)] = value;
        }
      }
    }
    ksvdec::VideoPlanes planes = p;
    planes.u = chroma_[0].data();
    planes.v = chroma_[1].data();
    planes.uStride = cw;
    planes.vStride = cw;
    return CPluginCodec::TakePicture(planes, info);
  }

 private:
  std::vector<uint8_t> chroma_[2];
};

class CWmv9Codec final : public CPluginCodec {
 public:
  CWmv9Codec(int32_t w, int32_t h, const uint8_t* header, int32_t n)
      : CPluginCodec(u"ksWMV9Dec.dll", "ksWMV9Dec", w, h, header, n) {}

  bool Start() override {
    // The record carries only a pointer to the header bytes, so header_ must stay unchanged while
    // the decoder may read them. inputFourCC_ must be set before this runs. A refused record fails
    // Start.
    const ksvdec::WmvHeader record{inputFourCC_, width_, height_, static_cast<int32_t>(header_.size()),
                                   header_.empty() ? nullptr : header_.data()};
    return SetBytes(ksvdec::kParamHeader, &record, static_cast<int32_t>(sizeof record)) == 0;
  }

 protected:
  int32_t MinimumRemainder() const override { return 33; }
  int32_t ErrorResult() const override { return 0; }
};

// An error from the decoder is remembered in hadError_ and acted on at the next Flush, which then
// reopens the decoder instead of flushing it.
class CDivX3Codec final : public CPluginCodec {
 public:
  CDivX3Codec(int32_t w, int32_t h, const uint8_t* header, int32_t n)
      : CPluginCodec(u"ksDivX3Dec.dll", "ksDIVX3Dec", w, h, header, n) {}

  void Flush() override {
    if (!hadError_) {
      CPluginCodec::Flush();
      return;
    }
    // After a decoder error the decoder is opened afresh.
    hadError_ = false;
    CCodecWrapper::Flush();
    Close();
    Open();
  }

 protected:
  bool SetUp() override {
    return SetInt(ksvdec::kParamWidth, width_) == 0 && SetInt(ksvdec::kParamHeight, height_) == 0;
  }
  int32_t MinimumRemainder() const override { return 9; }
  int32_t FlagsParameter() const override { return 0x40F00003; }
  int32_t FlushParameter() const override { return 0x40F00001; }
  int32_t RunProcess(const uint8_t* data, int32_t length, int32_t* used, ksvdec::VideoPlanes* planes,
                     ksvdec::VideoInfo* info) override {
    const int32_t r = CPluginCodec::RunProcess(data, length, used, planes, info);
    if (r != 0) hadError_ = true;
    return r;
  }

 private:
  bool hadError_ = false;
};

// Header and samples are both repacked into the records the decoder reads, and its pictures are
// checked against the size the codec was created with.
class CRealVideoCodec final : public CPluginCodec {
 public:
  CRealVideoCodec(int32_t w, int32_t h, const uint8_t* header, int32_t n)
      : CPluginCodec(u"ksRealVideoDec.dll", "ksRealVideoDec", w, h, header, n) {
    RewriteHeader();
  }

  bool Start() override {
    if (AnyNonZero(header_)) {
      SetBytes(ksvdec::kParamHeader, header_.data(), static_cast<int32_t>(header_.size()));
      int32_t size[2] = {0, 0};
      GetBytes(ksvdec::kParamPictureSize, size, 8);  // asked, not used
    }
    expectedWidth_ = createdWidth_;
    expectedHeight_ = createdHeight_;
    return true;
  }

 protected:
  int32_t FlushParameter() const override { return 0x00100002; }

  // {count byte n, segment table of 8 (n + 1) bytes, data} as the decoder's frame record.
  int32_t RunProcess(const uint8_t* data, int32_t length, int32_t* used, ksvdec::VideoPlanes* planes,
                     ksvdec::VideoInfo* info) override {
    *used = length;
    if (length < 1) return -1;
    // A count byte of 1 means 2 segments: in a 100-byte sample the table fills bytes 1 to 16, the
    // data starts at 17 and is 83 bytes long. A sample with no data after its table is refused
    // before pointers into it are made.
    const int32_t segments = data[0] + 1;
    const int32_t dataLength = length - 8 * segments - 1;
    if (dataLength <= 0) return -1;
    const ksvdec::RealVideoFrame frame{
        dataLength, data + 1 + 8 * segments, expectedWidth_, expectedHeight_, 0, segments, data + 1};
    // The decoder gets the address of the local record in place of the bitstream, so the base
    // RunProcess is bypassed. The record is gone once this method returns.
    ksvdec::VideoInput in{reinterpret_cast<const uint8_t*>(&frame), length, 0};
    const int32_t r = process_(decoder_, &in, planes, info);
    *used = length;
    return r;
  }

  // A picture half as wide as expected at the expected height keeps every second row.
  bool TakePicture(const ksvdec::VideoPlanes& p, const ksvdec::VideoInfo& info) override {
    // With 640 x 480 expected, a 320 x 480 picture goes on as 320 x 240: the doubled strides step
    // over every other row, which restores the proportions.
    if (info.width * 2 == expectedWidth_ && info.height == expectedHeight_) {
      ksvdec::VideoPlanes halved = p;
      halved.yStride *= 2;
      halved.uStride *= 2;
      halved.vStride *= 2;
      ksvdec::VideoInfo smaller = info;
      smaller.height = info.height / 2;
      return CPluginCodec::TakePicture(halved, smaller);
    }
    return CPluginCodec::TakePicture(p, info);
  }

 private:
  // A header that starts with its own length (big-endian) and is not 26 bytes becomes
  // {pointer to the fields, 26 bytes of fields turned little-endian, extra length, pointer
  // to the extra bytes, the extra bytes}.
  void RewriteHeader() {
    const size_t n = header_.size();
    if (n <= 26) return;  // never read past the header
    const uint32_t first = static_cast<uint32_t>(header_[0]) << 24 | header_[1] << 16 | header_[2] << 8 | header_[3];
    if (first != n) return;
    std::vector<uint8_t> fields(header_.begin(), header_.begin() + 26);
    for (size_t at : {0u, 4u, 8u, 22u})
      std::reverse(fields.begin() + static_cast<std::ptrdiff_t>(at),
                   fields.begin() + static_cast<std::ptrdiff_t>(at + 4));
    for (size_t at = 12; at < 22; at += 2) std::swap(fields[at], fields[at + 1]);
    const uint32_t extra = static_cast<uint32_t>(n - 26);
    // With 8-byte pointers and a 34-byte header, extra is 8 and the block takes 8 + 26 + 4 + 8 + 8
    // = 54 bytes: fields at 8, extra length at 34, second pointer at 38, extra bytes at 46. The
    // values are copied with memcpy because offset 38 is not aligned for a pointer.
    rewritten_.assign(sizeof(void*) + 26 + 4 + sizeof(void*) + extra, 0);
    uint8_t* base = rewritten_.data();
    uint8_t* fieldsAt = base + sizeof(void*);
    uint8_t* extraAt = fieldsAt + 26 + 4 + sizeof(void*);
    std::memcpy(base, &fieldsAt, sizeof(void*));
    std::memcpy(fieldsAt, fields.data(), 26);
    std::memcpy(fieldsAt + 26, &extra, 4);
    std::memcpy(fieldsAt + 30, &extraAt, sizeof(void*));
    std::memcpy(extraAt, header_.data() + 26, extra);
    // header_ becomes a copy, but both pointers inside it still lead into rewritten_, so
    // rewritten_ must not be resized or cleared while the decoder may follow them.
    header_ = rewritten_;
  }

  std::vector<uint8_t> rewritten_;
  int32_t expectedWidth_ = 0;
  int32_t expectedHeight_ = 0;
};

}  // namespace

// Only constructs the wrapper; opening it is left to the caller, who must also expect null for an
// unknown id. WMV gets the plug-in decoder here, not CDmoWmvCodec.
std::unique_ptr<CCodecWrapper> CreateCodecWrapper(uint32_t codecId, int32_t width, int32_t height,
                                                  const uint8_t* header, int32_t headerLength) {
  switch (codecId) {
    case ksreader::kCodecH264:
      return std::make_unique<CH264Codec>(width, height, header, headerLength);
    case ksreader::kCodecH263:
      return std::make_unique<CH263Codec>(width, height, header, headerLength);
    case ksreader::kCodecMpeg4:
      return std::make_unique<CMpeg4Codec>(width, height, header, headerLength);
    case ksreader::kCodecMpeg1:
    case ksreader::kCodecMpeg2:
      return std::make_unique<CMpeg2Codec>(width, height, header, headerLength);
    case ksreader::kCodecMjpeg:
      return std::make_unique<CMjpegCodec>(width, height, header, headerLength);
    case ksreader::kCodecWmv:
      return std::make_unique<CWmv9Codec>(width, height, header, headerLength);
    case ksreader::kCodecDivX3:
      return std::make_unique<CDivX3Codec>(width, height, header, headerLength);
    case ksreader::kCodecRealVideo:
      return std::make_unique<CRealVideoCodec>(width, height, header, headerLength);
    default:
      return nullptr;
  }
}

}  // namespace miniframe
