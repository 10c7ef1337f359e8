/*
 * Gathers what is needed to decode one video track and reads its compressed samples in sequence,
 * through the wrapper that created it. SetUp must succeed first: it stores the codec, size and
 * header and allocates the sample buffer. GetMediaType then packs those values into a media type,
 * and each NextFrame overwrites the buffer with the next sample. SetUp and NextFrame share a lock,
 * which GetMediaType does not take. The wrapper is held by reference and must outlive this object.
 */
#include "media/miniframe/reader/video_track_source.h"

#include <algorithm>

#include "media/miniframe/reader/reader_wrapper.h"

namespace miniframe {

namespace {

constexpr uint32_t kFourCCAvc1 = 0x31435641u;
constexpr uint32_t kMaxHeaderBytes = 1u << 20;
constexpr int32_t kMaxSide = 4096;

// Ties the critical section to a scope, so the early returns below release it too.
class Lock {
 public:
  explicit Lock(ce::CRITICAL_SECTION& cs) : cs_(cs) { ce::EnterCriticalSection(&cs_); }
  ~Lock() { ce::LeaveCriticalSection(&cs_); }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  ce::CRITICAL_SECTION& cs_;
};

}  // namespace

CVideoTrackSource::CVideoTrackSource(CReaderWrapper& reader) : reader_(reader) {
  ce::InitializeCriticalSection(&lock_);
}

CVideoTrackSource::~CVideoTrackSource() { ce::DeleteCriticalSection(&lock_); }

bool CVideoTrackSource::SetUp(void* file, void* track) {
  Lock lock(lock_);
  file_ = file;
  track_ = track;
  ksreader::TrackInfo info{};
  if (reader_.TrackInfo(file, track, &info) != 0 || info.type != ksreader::kTrackVideo) return false;
  codecId_ = info.codecId;
  // The cap keeps the cast from turning negative; a count of 300 gives 299 and a count of 0 gives
  // -1.
  frameCountMinusOne_ = static_cast<int32_t>(std::min<uint32_t>(info.frameCount, 0x7FFFFFFF)) - 1;
  largest_ = info.largestSample;
  // A missing FourCC is tolerated as 0, while a missing picture size ends the setup.
  if (reader_.TrackGetParameter(track, ksreader::kTrackFourCC, &fourCC_) != 0) fourCC_ = 0;
  subtype_ = wmvdmo::FourCCGuid(fourCC_);
  ksreader::PictureSize size{};
  if (reader_.TrackGetParameter(track, ksreader::kTrackPictureSize, &size) != 0) return false;
  if (size.width <= 0 || size.height <= 0 || size.width > kMaxSide || size.height > kMaxSide) return false;
  width_ = size.width;
  height_ = size.height;
  // Asked twice: with no buffer to learn the length, then with one to fetch the bytes. A shorter
  // second answer trims the header and a failed or longer one drops it, but setup goes on.
  ksreader::CodecHeader header{nullptr, 0};
  if (reader_.TrackGetParameter(track, ksreader::kTrackCodecHeader, &header) == 0 && header.length > 0 &&
      static_cast<uint32_t>(header.length) <= kMaxHeaderBytes) {
    header_.assign(static_cast<size_t>(header.length), 0);
    header.data = header_.data();
    if (reader_.TrackGetParameter(track, ksreader::kTrackCodecHeader, &header) != 0 || header.length < 0 ||
        static_cast<size_t>(header.length) > header_.size()) {
      header_.clear();
    } else {
      header_.resize(static_cast<size_t>(header.length));
    }
  }
  if (fourCC_ == kFourCCAvc1) {
    hasAvcBytes_ = reader_.TrackGetParameter(track, ksreader::kTrackAvcBytes, avcBytes_) == 0;
  }
  // Without a usable sample size, one byte per pixel is assumed: 320 x 240 gives 76800. The side
  // limit keeps this product within 32 bits.
  if (largest_ < 2) largest_ = static_cast<uint32_t>(width_ * height_);
  sample_.assign(static_cast<size_t>(largest_) + 4, 0);
  framesRead_ = 0;
  return true;
}

ce::HRESULT CVideoTrackSource::GetMediaType(int32_t index, OwnedMediaType* type) {
  if (type == nullptr) return ce::E_POINTER;
  // This value is a success code, so callers must compare with S_OK to notice that no type was
  // written.
  if (index != 0) return static_cast<ce::HRESULT>(0x00040103);
  // The MPEG-2 form is used only when there is a header and the codec is not WMV. Its last
  // argument is the third AVC byte plus one, so 3 becomes 4, or 0 without AVC bytes.
  if (header_.empty() || codecId_ == ksreader::kCodecWmv) {
    *type = VideoInfoType(subtype_, width_, height_, 3, 12, fourCC_, 0, header_.empty() ? nullptr : header_.data(),
                          static_cast<uint32_t>(header_.size()));
  } else {
    *type = Mpeg2VideoType(subtype_, width_, height_, fourCC_, largest_, header_.data(),
                           static_cast<uint32_t>(header_.size()), hasAvcBytes_ ? avcBytes_[0] : 0,
                           hasAvcBytes_ ? avcBytes_[1] : 0, hasAvcBytes_ ? avcBytes_[2] + 1u : 0u);
  }
  type->type.fixedSizeSamples = 1;
  type->type.temporalCompression = 0;
  type->type.sampleSize = largest_;
  return ce::S_OK;
}

bool CVideoTrackSource::NextFrame(uint32_t* size) {
  Lock lock(lock_);
  if (size == nullptr || sample_.empty()) return false;
  ksreader::FrameRequest request{};
  request.buffer = sample_.data();
  request.index = framesRead_;
  if (reader_.NextFrame(file_, track_, &request) != 0) return false;
  *size = request.size & ~ksreader::kKeyFrameFlag;
  if (*size > largest_) return false;  // more than the buffer holds: refused
  // Counted only on success, so a failed read leaves the same index to be requested next time.
  ++framesRead_;
  return true;
}

}  // namespace miniframe
