/*
 * Opens a media file through a reader plug-in loaded at run time, settles on one video track and
 * makes thumbnails from it. Open works in a fixed order: load the module, bind its functions by
 * name, open the file, then probe the tracks. The track source it creates calls the plug-in back
 * through the forwarding methods of the wrapper. Close releases everything in reverse order and
 * also runs at the start of Open and in the destructor. The subclasses supply only a DLL name and
 * entry names, and CreateReaderWrapper picks one by container code.
 */
#include "media/miniframe/reader/reader_wrapper.h"

#include "ce/loader.h"
#include "media/kinolet/io/format_codes.h"
#include "media/kinolet/io/media_file_io.h"
#include "media/miniframe/plugin_loader.h"
#include "media/miniframe/thumbnail/frame_grabber.h"

namespace miniframe {

namespace {

constexpr uint32_t kFourCCRv10 = 0x52563130u;  // "RV10" read big-endian

ksreader::FileOperations OperationsOf(const MediaFileIo& io) {
  return ksreader::FileOperations{io.open, io.seek, io.read, io.write, io.size, io.close};
}

// A null name binds to null without a lookup, which is how a reader declares that it lacks an
// entry.
template <class T>
T Bind(ce::HMODULE module, const char* name) {
  return name != nullptr ? reinterpret_cast<T>(ce::GetProcAddress(module, name)) : nullptr;
}

}  // namespace

CReaderWrapper::CReaderWrapper(std::u16string pluginName, const EntryNames& entries)
    : pluginName_(std::move(pluginName)), entryNames_(entries), operations_(OperationsOf(BufferedFileIo())) {
  ce::InitializeCriticalSection(&lock_);
}

CReaderWrapper::~CReaderWrapper() {
  // The subclass part is already destroyed here, so a virtual call could not reach an override;
  // the base version is named outright.
  CReaderWrapper::Close();
  ce::DeleteCriticalSection(&lock_);
}

bool CReaderWrapper::LoadPluginModule() {
  // Drops the reference from an earlier load, or that module would never be released. Pointers
  // bound to it are stale until BindEntries runs again.
  if (module_) ce::FreeLibrary(module_);
  module_ = LoadPlugin(PluginSearch::kReaderOrCodec, pluginName_);
  return static_cast<bool>(module_);
}

// The indices follow the order of EntryNames, so the name lists and this block must change
// together. Ten entries are required; sample by time may be missing, and SampleByTime then returns
// kMissingEntry.
bool CReaderWrapper::BindEntries() {
  if (!module_) return false;
  fileOpen_ = Bind<ksreader::FileOpenProc>(module_, entryNames_[0]);
  fileClose_ = Bind<ksreader::FileCloseProc>(module_, entryNames_[1]);
  fileSet_ = Bind<ksreader::FileParameterProc>(module_, entryNames_[2]);
  fileGet_ = Bind<ksreader::FileParameterProc>(module_, entryNames_[3]);
  trackOpen_ = Bind<ksreader::TrackOpenProc>(module_, entryNames_[4]);
  trackClose_ = Bind<ksreader::TrackCloseProc>(module_, entryNames_[5]);
  trackSet_ = Bind<ksreader::TrackParameterProc>(module_, entryNames_[6]);
  trackGet_ = Bind<ksreader::TrackParameterProc>(module_, entryNames_[7]);
  trackInfo_ = Bind<ksreader::TrackInfoProc>(module_, entryNames_[8]);
  nextFrame_ = Bind<ksreader::NextFrameProc>(module_, entryNames_[9]);
  sampleByTime_ = Bind<ksreader::SampleByTimeProc>(module_, entryNames_[10]);
  return fileOpen_ != nullptr && fileClose_ != nullptr && fileSet_ != nullptr && fileGet_ != nullptr &&
         trackOpen_ != nullptr && trackClose_ != nullptr && trackSet_ != nullptr && trackGet_ != nullptr &&
         trackInfo_ != nullptr && nextFrame_ != nullptr;
}

std::unique_ptr<CVideoTrackSource> CReaderWrapper::CreateTrackSource(const ksreader::TrackInfo& info) {
  if (info.type != ksreader::kTrackVideo) return nullptr;
  return std::make_unique<CVideoTrackSource>(*this);
}

// The previous file is closed first, even when the new path is null. A failure part-way may leave
// the module loaded and the file open; the next Close, from a later Open or the destructor,
// releases them.
bool CReaderWrapper::Open(const char16_t* path) {
  Close();
  if (path == nullptr) return false;
  path_ = path;
  if (!LoadPluginModule() || !BindEntries()) return false;
  void* file = nullptr;
  // Success without a handle is treated as a failure too.
  if (FileOpen(&file, path) != 0 || file == nullptr) return false;
  file_ = file;
  int32_t tracks = 0;
  if (FileGetParameter(file_, ksreader::kFileTrackCount, &tracks) != 0 || tracks <= 0) return false;
  for (int32_t index = 0; index < tracks; ++index) {
    void* track = nullptr;
    // A track that will not open is passed over and does not fail the file.
    if (TrackOpen(&track, file_, index) != 0 || track == nullptr) continue;
    ksreader::TrackInfo info{};
    if (TrackInfo(file_, track, &info) == 0 && info.type == ksreader::kTrackVideo) {
      track_ = track;
      source_ = CreateTrackSource(info);
      break;
    }
    // Rejected tracks are closed at once. With audio, video, video, track 0 is opened and closed,
    // track 1 is kept and track 2 is never opened.
    TrackClose(file_, track);
  }
  if (track_ == nullptr || source_ == nullptr) return false;
  // SetUp has to come first because it fills in the FourCC tested after it. If either test fails,
  // no further track is tried.
  if (!source_->SetUp(file_, track_) || source_->FourCC() == kFourCCRv10) {
    TrackClose(file_, track_);
    // Cleared so that Close does not close the same track a second time.
    track_ = nullptr;
    source_.reset();
    return false;
  }
  return true;
}

// The track goes before its file and the file before the module, because both close calls run code
// inside that module. All handles and pointers end up null, so a repeated Close finds nothing to
// release, and forwarding calls made afterwards return kMissingEntry.
void CReaderWrapper::Close() {
  if (track_ != nullptr && source_ != nullptr) TrackClose(file_, track_);
  track_ = nullptr;
  source_.reset();
  if (file_ != nullptr) FileClose(file_);
  file_ = nullptr;
  if (module_) ce::FreeLibrary(module_);
  module_ = nullptr;
  fileOpen_ = nullptr;
  fileClose_ = nullptr;
  fileSet_ = nullptr;
  fileGet_ = nullptr;
  trackOpen_ = nullptr;
  trackClose_ = nullptr;
  trackSet_ = nullptr;
  trackGet_ = nullptr;
  trackInfo_ = nullptr;
  nextFrame_ = nullptr;
  sampleByTime_ = nullptr;
}

// The grabber lives only for this call and borrows the track source, which stays owned by the
// wrapper.
uint32_t CReaderWrapper::GetThumbnail(int32_t width, int32_t height, uint32_t fill, int32_t frame) {
  if (source_ == nullptr) return 0;
  CFrameGrabber grabber(*source_);
  return grabber.Grab(width, height, fill, frame);
}

// This and the forwarders below turn an unbound entry into kMissingEntry, which is not 0, so
// callers that test for 0 see a failed call. operations_ is a member so that the address handed to
// the plug-in stays valid as long as the wrapper exists.
int32_t CReaderWrapper::FileOpen(void** file, const char16_t* path) {
  return fileOpen_ != nullptr ? fileOpen_(file, path, &operations_) : kMissingEntry;
}
int32_t CReaderWrapper::FileClose(void* file) { return fileClose_ != nullptr ? fileClose_(file) : kMissingEntry; }
int32_t CReaderWrapper::FileSetParameter(void* file, int32_t id, void* value) {
  return fileSet_ != nullptr ? fileSet_(file, id, value) : kMissingEntry;
}
int32_t CReaderWrapper::FileGetParameter(void* file, int32_t id, void* value) {
  return fileGet_ != nullptr ? fileGet_(file, id, value) : kMissingEntry;
}
int32_t CReaderWrapper::TrackOpen(void** track, void* file, int32_t index) {
  return trackOpen_ != nullptr ? trackOpen_(track, file, index) : kMissingEntry;
}
int32_t CReaderWrapper::TrackClose(void* file, void* track) {
  return trackClose_ != nullptr ? trackClose_(file, track) : kMissingEntry;
}
int32_t CReaderWrapper::TrackSetParameter(void* track, int32_t id, void* value) {
  return trackSet_ != nullptr ? trackSet_(track, id, value) : kMissingEntry;
}
int32_t CReaderWrapper::TrackGetParameter(void* track, int32_t id, void* value) {
  return trackGet_ != nullptr ? trackGet_(track, id, value) : kMissingEntry;
}
int32_t CReaderWrapper::TrackInfo(void* file, void* track, ksreader::TrackInfo* info) {
  return trackInfo_ != nullptr ? trackInfo_(file, track, info) : kMissingEntry;
}
int32_t CReaderWrapper::NextFrame(void* file, void* track, ksreader::FrameRequest* request) {
  return nextFrame_ != nullptr ? nextFrame_(file, track, request) : kMissingEntry;
}
int32_t CReaderWrapper::SampleByTime(void* file, void* track, ksreader::FrameRequest* request, int64_t time) {
  return sampleByTime_ != nullptr ? sampleByTime_(file, track, request, time) : kMissingEntry;
}

namespace {

// Uses the plain file open and fetches samples by index, where the other readers name "Prvw"
// entries; both kinds fill the same slots and are called with the same arguments.
class CMp4Reader final : public CReaderWrapper {
 public:
  CMp4Reader()
      : CReaderWrapper(
            u"ksMP4FR.dll",
            {"ksMP4ReadFileOpen", "ksMP4ReadFileClose", "ksMP4ReadFileSetParameter", "ksMP4ReadFileGetParameter",
             "ksMP4ReadTrackOpen", "ksMP4ReadTrackClose", "ksMP4ReadTrackSetParameter", "ksMP4ReadTrackGetParameter",
             "ksMP4ReadTrackInfo", "ksMP4ReadTrackGetSampleByIndex", "ksMP4ReadTrackGetSampleByTime"}) {}
};

// Adjacent string literals join, so "ksAvi" yields "ksAviReadFileClose". BY_TIME is passed as a
// whole argument because it may be nullptr, which could not be joined to a prefix. The order must
// match EntryNames.
#define MINIFRAME_PREVIEW_ENTRIES(P, BY_TIME)                                                                       \
  {                                                                                                                 \
    P "ReadFileOpenPrvw", P "ReadFileClose", P "ReadFileSetParameter", P "ReadFileGetParameter", P "ReadTrackOpen", \
        P "ReadTrackClose", P "ReadTrackSetParameter", P "ReadTrackGetParameter", P "ReadTrackInfo",                \
        P "ReadTrackGetNextFramePrvw", BY_TIME                                                                      \
  }

class CAsfReader final : public CReaderWrapper {
 public:
  CAsfReader() : CReaderWrapper(u"ksAsfFR.dll", MINIFRAME_PREVIEW_ENTRIES("ksAsf", "ksAsfReadTrackGetSampleByTime")) {}
};

class CAviReader final : public CReaderWrapper {
 public:
  CAviReader() : CReaderWrapper(u"ksAviFR.dll", MINIFRAME_PREVIEW_ENTRIES("ksAvi", "ksAviReadTrackGetSampleByTime")) {}
};

// Has no sample-by-time entry, so only reading frame by frame works.
class CRealReader final : public CReaderWrapper {
 public:
  CRealReader() : CReaderWrapper(u"ksRealFR.dll", MINIFRAME_PREVIEW_ENTRIES("ksReal", nullptr)) {}
};

// The prefix is in capitals, unlike the DLL name; GetProcAddress matches case, so the two must not
// be made alike. Sample by time is absent here as well.
class CMpegReader final : public CReaderWrapper {
 public:
  CMpegReader() : CReaderWrapper(u"ksMpegFR.dll", MINIFRAME_PREVIEW_ENTRIES("ksMPEG", nullptr)) {}
};

#undef MINIFRAME_PREVIEW_ENTRIES

}  // namespace

// The caller owns the result. No plug-in is loaded until Open, so a non-null reader does not show
// that its DLL is present. Codes are compared whole, so a combination of two gives nullptr.
std::unique_ptr<CReaderWrapper> CreateReaderWrapper(uint32_t containerCode) {
  switch (containerCode) {
    case kinolet::format::kMp4:
      return std::make_unique<CMp4Reader>();
    case kinolet::format::kAsf:
      return std::make_unique<CAsfReader>();
    case kinolet::format::kAvi:
      return std::make_unique<CAviReader>();
    case kinolet::format::kReal:
      return std::make_unique<CRealReader>();
    case kinolet::format::kMpegPs:
      return std::make_unique<CMpegReader>();
    default:
      return nullptr;
  }
}

}  // namespace miniframe
