// CReaderWrapper: drives one container reader plug-in of the media maker (one subclass per
// container family) and owns the track source of the video track it chose.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "ce/types.h"
#include "media/miniframe/reader/video_track_source.h"
#include "plugins/ks_reader.h"

namespace miniframe {

class CReaderWrapper {
 public:
  static constexpr int32_t kMissingEntry = static_cast<int32_t>(0x80000001u);
  // File open, file close, file set/get parameter, track open, track close, track set/get
  // parameter, track info, next frame, sample by time.
  using EntryNames = std::array<const char*, 11>;

  CReaderWrapper(std::u16string pluginName, const EntryNames& entries);
  virtual ~CReaderWrapper();
  CReaderWrapper(const CReaderWrapper&) = delete;
  CReaderWrapper& operator=(const CReaderWrapper&) = delete;

  virtual bool Open(const char16_t* path);
  virtual void Close();
  // The thumbnail of the open track; 0 without a track source.
  virtual uint32_t GetThumbnail(int32_t width, int32_t height, uint32_t fill, int32_t frame);
  virtual bool LoadPluginModule();
  virtual bool BindEntries();
  virtual std::unique_ptr<CVideoTrackSource> CreateTrackSource(const ksreader::TrackInfo& info);

  int32_t FileOpen(void** file, const char16_t* path);
  int32_t FileClose(void* file);
  int32_t FileSetParameter(void* file, int32_t id, void* value);
  int32_t FileGetParameter(void* file, int32_t id, void* value);
  int32_t TrackOpen(void** track, void* file, int32_t index);
  int32_t TrackClose(void* file, void* track);
  int32_t TrackSetParameter(void* track, int32_t id, void* value);
  int32_t TrackGetParameter(void* track, int32_t id, void* value);
  int32_t TrackInfo(void* file, void* track, ksreader::TrackInfo* info);
  int32_t NextFrame(void* file, void* track, ksreader::FrameRequest* request);
  int32_t SampleByTime(void* file, void* track, ksreader::FrameRequest* request, int64_t time);

  const std::u16string& Path() const { return path_; }
  CVideoTrackSource* TrackSource() const { return source_.get(); }

 private:
  std::u16string pluginName_;
  EntryNames entryNames_;
  std::u16string path_ = u"NoFile";
  ce::HMODULE module_ = nullptr;
  void* file_ = nullptr;
  void* track_ = nullptr;
  ce::CRITICAL_SECTION lock_{};
  std::unique_ptr<CVideoTrackSource> source_;
  ksreader::FileOperations operations_{};

  ksreader::FileOpenProc fileOpen_ = nullptr;
  ksreader::FileCloseProc fileClose_ = nullptr;
  ksreader::FileParameterProc fileSet_ = nullptr;
  ksreader::FileParameterProc fileGet_ = nullptr;
  ksreader::TrackOpenProc trackOpen_ = nullptr;
  ksreader::TrackCloseProc trackClose_ = nullptr;
  ksreader::TrackParameterProc trackSet_ = nullptr;
  ksreader::TrackParameterProc trackGet_ = nullptr;
  ksreader::TrackInfoProc trackInfo_ = nullptr;
  ksreader::NextFrameProc nextFrame_ = nullptr;
  ksreader::SampleByTimeProc sampleByTime_ = nullptr;
};

// The reader for a container code (1 MP4, 2 ASF, 4 AVI, 16 Real, 32 MPEG); nullptr for others.
std::unique_ptr<CReaderWrapper> CreateReaderWrapper(uint32_t containerCode);

}  // namespace miniframe
