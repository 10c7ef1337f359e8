// The reader wrapper against a scripted reader plug-in: binding, track choice, refused
// tracks and the track source's sample buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ce/sim/catalogue.h"
#include "ce/sim/device.h"
#include "media/kinolet/io/format_codes.h"
#include "media/miniframe/reader/reader_wrapper.h"
#include "platform/tests/test_device.h"

namespace miniframe {
namespace {

// The script: the tracks the plug-in reports and what it was asked.
struct Script {
  // TrackOpen hands out the address of an element as the track handle, so the vector must not grow
  // or be replaced while a reader has a track open.
  std::vector<ksreader::TrackInfo> tracks;
  uint32_t fourCC = ksreader::FourCC("MP4V");
  // Counted before the arguments are checked, so a refused open shows here as well.
  int fileOpens = 0;
  std::vector<int32_t> tracksOpened;
  // Also serves as the frame counter: its length decides when NextFrame reports the end.
  std::vector<uint32_t> frameIndexes;
};
// The plug-in entries are plain functions and reach the script through this pointer. Tests assign
// a new Script to script_ in place, so the pointer stays valid between cases.
Script* gScript = nullptr;
// Only its address is used, as a file handle that is not null.
int gFile = 0;

int32_t FileOpen(void** file, const char16_t*, const ksreader::FileOperations* ops) {
  ++gScript->fileOpens;
  // Opening succeeds only if the wrapper passes its table of file operations with the open entry
  // filled in.
  if (ops == nullptr || ops->open == nullptr) return -1;
  *file = &gFile;
  return 0;
}
int32_t FileClose(void*) { return 0; }
// Exported as both the set and the get entry. Only the track count is known; other ids fail with
// -1.
int32_t FileParameter(void*, int32_t id, void* value) {
  if (id != ksreader::kFileTrackCount) return -1;
  *static_cast<int32_t*>(value) = static_cast<int32_t>(gScript->tracks.size());
  return 0;
}
int32_t TrackOpen(void** track, void*, int32_t index) {
  // The order of this list shows how the wrapper searches. The index is used unchecked below, so
  // it must be below the track count.
  gScript->tracksOpened.push_back(index);
  *track = &gScript->tracks[static_cast<size_t>(index)];
  return 0;
}
int32_t TrackClose(void*, void*) { return 0; }
int32_t TrackSet(void*, int32_t, void*) { return -1; }
// Every track answers alike: the script's FourCC, a picture of 64 x 48 and an empty codec header.
// Other ids return -1.
int32_t TrackGet(void*, int32_t id, void* value) {
  switch (id) {
    case ksreader::kTrackFourCC:
      *static_cast<uint32_t*>(value) = gScript->fourCC;
      return 0;
    case ksreader::kTrackPictureSize:
      *static_cast<ksreader::PictureSize*>(value) = {64, 48};
      return 0;
    case ksreader::kTrackCodecHeader:
      static_cast<ksreader::CodecHeader*>(value)->length = 0;
      return 0;
    default:
      return -1;
  }
}
// Shares its name with the struct it fills, so the struct has to be written as ksreader::TrackInfo
// in this namespace.
int32_t TrackInfo(void*, void* track, ksreader::TrackInfo* info) {
  *info = *static_cast<ksreader::TrackInfo*>(track);
  return 0;
}
int32_t NextFrame(void*, void*, ksreader::FrameRequest* request) {
  // Recorded before the end is tested, so the call that finds no more samples leaves its index
  // too.
  gScript->frameIndexes.push_back(request->index);
  if (gScript->frameIndexes.size() > 2) return 1;
  // Writes 10 bytes without asking for the buffer size, so the track source must have provided at
  // least that much.
  std::memset(request->buffer, 0x55, 10);
  // Size and key flag share one word; a reader has to mask the flag off to get 10.
  request->size = 10 | ksreader::kKeyFrameFlag;
  return 0;
}

// "ksAviFR.dll" with every entry but those named in `missing`.
ce::sim::ModuleSpec ScriptedAviReader(const std::vector<std::string>& missing) {
  // SampleByTime is bound to TrackClose merely to be present; a test that wants to call it needs a
  // function of its own.
  ce::sim::ModuleSpec spec{"ksAviFR.dll", nullptr, {}};
  const std::pair<const char*, ce::FARPROC> entries[] = {
      {"ksAviReadFileOpenPrvw", reinterpret_cast<ce::FARPROC>(&FileOpen)},
      {"ksAviReadFileClose", reinterpret_cast<ce::FARPROC>(&FileClose)},
      {"ksAviReadFileSetParameter", reinterpret_cast<ce::FARPROC>(&FileParameter)},
      {"ksAviReadFileGetParameter", reinterpret_cast<ce::FARPROC>(&FileParameter)},
      {"ksAviReadTrackOpen", reinterpret_cast<ce::FARPROC>(&TrackOpen)},
      {"ksAviReadTrackClose", reinterpret_cast<ce::FARPROC>(&TrackClose)},
      {"ksAviReadTrackSetParameter", reinterpret_cast<ce::FARPROC>(&TrackSet)},
      {"ksAviReadTrackGetParameter", reinterpret_cast<ce::FARPROC>(&TrackGet)},
      {"ksAviReadTrackInfo", reinterpret_cast<ce::FARPROC>(&TrackInfo)},
      {"ksAviReadTrackGetNextFramePrvw", reinterpret_cast<ce::FARPROC>(&NextFrame)},
      {"ksAviReadTrackGetSampleByTime", reinterpret_cast<ce::FARPROC>(&TrackClose)},
  };
  for (const auto& [name, proc] : entries) {
    bool skip = false;
    for (const std::string& m : missing) skip = skip || m == name;
    if (!skip) spec.exports.push_back({name, proc});
  }
  return spec;
}

// Makes an MPEG-4 track of 30 frames. The largest sample size is left to the caller because the
// size of the sample buffer depends on it.
ksreader::TrackInfo Track(uint32_t type, uint32_t largest) {
  ksreader::TrackInfo t{};
  t.type = type;
  t.codecId = ksreader::kCodecMpeg4;
  t.frameCount = 30;
  t.largestSample = largest;
  return t;
}

class ReaderWrapperTest : public ::testing::Test {
 protected:
  ReaderWrapperTest() : device_(ce::test::Options(dir_)) {
    gScript = &script_;
    process_ = device_.NewProcess(u"Kinolet.exe");
    // The Filters folder is looked for beside the program, so the simulated process needs this
    // path before a reader is opened.
    ce::sim::SetProgramPath(*process_, u"\\ShellDisk\\VideoPlayer\\Kinolet.exe");
  }
  ~ReaderWrapperTest() override { gScript = nullptr; }
  // Returns void, as ASSERT_TRUE requires. Installing again under the same path lets each case use
  // its own set of entries.
  void Install(const std::vector<std::string>& missing) {
    // Only in the program's Filters folder: found at the third try.
    ASSERT_TRUE(
        ce::sim::InstallModule(device_, u"\\ShellDisk\\VideoPlayer\\Filters\\ksAviFR.dll", ScriptedAviReader(missing)));
  }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
  Script script_;
};

TEST_F(ReaderWrapperTest, VideoTrackAfterAudioAndItsSamples) {
  Install({});
  script_.tracks = {Track(ksreader::kTrackAudio, 100), Track(ksreader::kTrackAudio, 100),
                    Track(ksreader::kTrackVideo, 1)};
  process_->Run([&] {
    auto reader = CreateReaderWrapper(kinolet::format::kAvi);
    ASSERT_TRUE(reader->Open(u"\\SDMMC\\clip.avi"));
    // Each track is opened to learn its type, and the search goes on past the audio tracks until
    // it reaches the video track.
    EXPECT_EQ(script_.tracksOpened, (std::vector<int32_t>{0, 1, 2}));
    CVideoTrackSource* source = reader->TrackSource();
    ASSERT_NE(source, nullptr);
    // The video track claims a largest sample of 1, so the size falls back to 64 * 48 = 3072,
    // enough for the 10 bytes the plug-in writes.
    EXPECT_EQ(source->LargestSampleSize(), 64u * 48u) << "a largest sample below 2 bytes: width x height";
    EXPECT_EQ(source->FrameCountMinusOne(), 29);
    uint32_t size = 0;
    ASSERT_TRUE(source->NextFrame(&size));
    EXPECT_EQ(size, 10u) << "the key flag is masked off";
    ASSERT_TRUE(source->NextFrame(&size));
    EXPECT_FALSE(source->NextFrame(&size));
    EXPECT_EQ(script_.frameIndexes, (std::vector<uint32_t>{0, 1, 2})) << "the index is the count read so far";
    // The third request reached the plug-in with index 2 but returned no sample, so it does not
    // raise the count.
    EXPECT_EQ(source->FramesRead(), 2u);
    reader->Close();
  });
}

TEST_F(ReaderWrapperTest, BindingNeedsEveryEntryButSampleByTime) {
  struct Case {
    std::vector<std::string> missing;
    bool binds;
  };
  const Case cases[] = {{{"ksAviReadTrackGetSampleByTime"}, true},
                        {{"ksAviReadTrackInfo"}, false},
                        {{"ksAviReadTrackGetNextFramePrvw"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.missing[0]);
    Install(c.missing);
    script_ = Script{};
    script_.tracks = {Track(ksreader::kTrackVideo, 500)};
    process_->Run([&] {
      auto reader = CreateReaderWrapper(kinolet::format::kAvi);
      EXPECT_EQ(reader->Open(u"\\SDMMC\\clip.avi"), c.binds);
      // With a required entry absent the plug-in is not used at all: its file open is never
      // called.
      EXPECT_EQ(script_.fileOpens, c.binds ? 1 : 0);
      if (c.binds) {
        ksreader::FrameRequest request{};
        // The missing entry is reported before the file and track are needed, so null handles are
        // enough here.
        EXPECT_EQ(reader->SampleByTime(nullptr, nullptr, &request, 0), CReaderWrapper::kMissingEntry);
      }
      reader->Close();
    });
  }
}

TEST_F(ReaderWrapperTest, RefusedWithoutVideoOrWithRealVideo1) {
  Install({});
  struct Case {
    std::vector<ksreader::TrackInfo> tracks;
    uint32_t fourCC;
  };
  // The three refusals are a file with audio only, a file with no tracks, and a video track whose
  // FourCC is RV10. The last one is found, yet not usable.
  const Case cases[] = {{{Track(ksreader::kTrackAudio, 10)}, ksreader::FourCC("MP4V")},
                        {{}, ksreader::FourCC("MP4V")},
                        {{Track(ksreader::kTrackVideo, 10)}, ksreader::FourCCBigEndian("RV10")}};
  for (const Case& c : cases) {
    script_ = Script{};
    script_.tracks = c.tracks;
    script_.fourCC = c.fourCC;
    process_->Run([&] {
      auto reader = CreateReaderWrapper(kinolet::format::kAvi);
      EXPECT_FALSE(reader->Open(u"\\SDMMC\\clip.avi"));
      // After a refused open a thumbnail request must give 0, and Close must still be possible.
      EXPECT_EQ(reader->GetThumbnail(0, 0, 0, -1), 0u);
      reader->Close();
    });
  }
  // For these two formats the factory returns null, so callers have to test the result before they
  // open it.
  EXPECT_EQ(CreateReaderWrapper(kinolet::format::kQuickTime), nullptr);
  EXPECT_EQ(CreateReaderWrapper(kinolet::format::kMpegTs), nullptr);
}

}  // namespace
}  // namespace miniframe
