// The filter graph on real decoding: the audio log against ffmpeg's own decode, volumes,
// seeking, pacing by the device clock, and files that are not media.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "ce/audio.h"
#include "ce/kernel.h"
#include "ce/media.h"
#include "ce/sim/audio.h"
#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "ce/sim/sample_media.h"
#include "platform/tests/test_device.h"

namespace {

// A file that cannot be opened gives an empty vector and no error.
std::vector<uint8_t> ReadHost(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteHost(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete when the function returns.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<int16_t> Samples(const std::vector<uint8_t>& bytes, size_t from) {
  std::vector<int16_t> out;
  // Joins little-endian byte pairs starting at from: 0x34 0x12 becomes 0x1234 and 0xFF 0xFF
  // becomes -1. A single byte left at the end is dropped.
  for (size_t i = from; i + 1 < bytes.size(); i += 2) {
    out.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  return out;
}

// ffmpeg's decode of a host file as 44.1 kHz stereo 16-bit.
std::vector<int16_t> FfmpegDecode(const std::filesystem::path& file) {
  // The output is raw samples on stdout without a header, so decoding starts at byte 0.
  // Diagnostics go to stderr and cannot mix with the samples.
  const std::string cmd = "ffmpeg -v error -i '" + file.string() + "' -f s16le -acodec pcm_s16le -ar 44100 -ac 2 -";
  std::FILE* p = popen(cmd.c_str(), "r");
  std::vector<uint8_t> bytes;
  // An empty result means no reference could be made. popen starts a shell, so a missing ffmpeg
  // passes this check and also ends up as an empty result.
  if (p == nullptr) return {};
  uint8_t buf[65536];
  size_t n = 0;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) bytes.insert(bytes.end(), buf, buf + n);
  pclose(p);
  return Samples(bytes, 0);
}

struct Played {
  // Interleaved stereo: even indexes are the left channel, odd ones the right.
  std::vector<int16_t> samples;
  std::string log;
};

class MediaGraphTest : public ::testing::Test {
 protected:
  MediaGraphTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"player")) {
    EXPECT_TRUE(ce::sim::InstallQuartz(device_));
  }

  // devicePath must be relative, such as "SDMMC/song.mp3"; with a leading slash the path operator
  // would discard the device's root.
  std::filesystem::path Host(const std::string& devicePath) { return device_.FileSystemRoot() / devicePath; }

  // A 3-s 44.1 kHz stereo MP3 tone at \SDMMC\<name>.
  std::filesystem::path Song(const std::string& name, double seconds = 3.0) {
    std::string error;
    const auto mp3 =
        ce::sim::EncodeTone(ce::sim::SampleFormat::Mp3, {1000.0, seconds, 44100, 2, 128000, 0.8}, {}, &error);
    EXPECT_FALSE(mp3.empty()) << error;
    WriteHost(Host("SDMMC/" + name), mp3);
    return Host("SDMMC/" + name);
  }

  // Call it on a guest thread, inside process_->Run. The caller owns the returned reference and
  // must release it.
  ce::IGraphBuilder* NewGraph() {
    ce::IGraphBuilder* graph = nullptr;
    EXPECT_EQ(ce::CoCreateInstance(ce::CLSID_FilterGraph, nullptr, ce::CLSCTX_INPROC_SERVER, ce::IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
              ce::S_OK);
    return graph;
  }

  template <class I>
  static I* Query(ce::IUnknown* graph, const ce::IID& iid) {
    I* out = nullptr;
    EXPECT_EQ(graph->QueryInterface(iid, reinterpret_cast<void**>(&out)), ce::S_OK);
    return out;
  }

  // Plays the file to its end (or for `body`), then returns what the audio log holds of it.
  Played Play(const std::u16string& file, const std::function<void(ce::IGraphBuilder*)>& before = {}) {
    Played out;
    // The ASSERT macros return from the enclosing function without a value, so they need this void
    // lambda. A failed one leaves just the lambda, and Collect still runs.
    process_->Run([&] {
      ce::IGraphBuilder* graph = NewGraph();
      ASSERT_EQ(graph->RenderFile(file.c_str(), nullptr), ce::S_OK);
      // Runs after rendering and before playback, so a volume set here applies from the first
      // sample.
      if (before) before(graph);
      auto* control = Query<ce::IMediaControl>(graph, ce::IID_IMediaControl);
      auto* events = Query<ce::IMediaEventEx>(graph, ce::IID_IMediaEventEx);
      ASSERT_EQ(control->Run(), ce::S_OK);
      ce::LONG code = 0;
      ce::LONG_PTR p1 = 0, p2 = 0;
      // Blocks the guest until the graph posts an event, for up to 600 seconds.
      ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 600000), ce::S_OK);
      EXPECT_EQ(code, ce::EC_COMPLETE);
      events->FreeEventParams(code, p1, p2);
      control->Release();
      events->Release();
      graph->Release();
    });
    return Collect();
  }

  // Searches the temporary directory for the audio log and the media recording whose file name is
  // greatest in text order. That lets one test play several songs on the same device and look at
  // the latest.
  Played Collect() {
    Played out;
    const auto folder = device_.FileSystemRoot().parent_path();
    std::filesystem::path wav;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir_.path())) {
      if (e.path().filename().string().rfind("media", 0) == 0 && e.path().extension() == ".wav") {
        if (wav.empty() || e.path().filename() > wav.filename()) wav = e.path();
      }
      if (e.path().filename() == "audio.log") {
        const auto bytes = ReadHost(e.path());
        out.log.assign(bytes.begin(), bytes.end());
      }
    }
    // Without a recording the samples stay empty and nothing fails here, so callers have to check
    // the size or content.
    if (!wav.empty()) {
      ce::sim::PcmSound pcm;
      std::string error;
      EXPECT_TRUE(ce::sim::ReadPcmWav(ReadHost(wav), &pcm, &error)) << error;
      EXPECT_EQ(pcm.sampleRate, 44100u);
      EXPECT_EQ(pcm.channels, 2u);
      EXPECT_EQ(pcm.bitsPerSample, 16u);
      out.samples = Samples(pcm.data, 0);
    }
    return out;
  }

  // Members are built in this order and destroyed in reverse: the device needs the directory, and
  // the process needs the device.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
};

TEST_F(MediaGraphTest, SongPlayedToItsEndIsSampleExactAgainstFfmpeg) {
  const auto host = Song("song.mp3");
  const std::vector<int16_t> reference = FfmpegDecode(host);
  // Catches an empty or short reference before the comparison: 176400 samples are two seconds of
  // stereo, and the song lasts about three.
  ASSERT_GT(reference.size(), 44100u * 2 * 2);
  const int64_t before = device_.NowMs();
  const Played played = Play(u"\\SDMMC\\song.mp3");
  EXPECT_EQ(played.samples, reference);
  // Paced by the device clock: three seconds of song take three seconds of device time.
  EXPECT_GE(device_.NowMs() - before, 3000);
  // The 300 ms of slack allows for more than the bare song length, such as whole chunks at the
  // end.
  EXPECT_LT(device_.NowMs() - before, 3300);
  EXPECT_NE(played.log.find("media#1 open \\SDMMC\\song.mp3"), std::string::npos) << played.log;
  EXPECT_NE(played.log.find("media#1 run pos=0ms"), std::string::npos) << played.log;
  EXPECT_NE(played.log.find("media#1 complete"), std::string::npos) << played.log;
}

// Graph volume (hundredths of a decibel) and wave-output volume (low word left, high word right).
TEST_F(MediaGraphTest, VolumesScaleTheLoggedSamples) {
  const auto host = Song("song.mp3", 1.0);
  const std::vector<int16_t> reference = FfmpegDecode(host);
  struct Case {
    ce::LONG graph;
    ce::DWORD wave;
    // Expected amplitude factor of the graph volume, 10^(v/2000): -2000 is -20 dB and gives 0.1,
    // -1000 gives about 0.316.
    double gain;
    // Expected wave-output factors, as parts of 0xFFFF.
    uint32_t left, right;
  };
  const Case cases[] = {
      {-2000, 0xFFFFFFFF, 0.1, 0xFFFF, 0xFFFF},   // a tenth of the amplitude
      {-10000, 0xFFFFFFFF, 0.0, 0xFFFF, 0xFFFF},  // silent
      {0, 0x0000FFFF, 1.0, 0xFFFF, 0},            // right channel off at the wave device
      {-1000, 0x80008000, std::pow(10.0, -0.5), 0x8000, 0x8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.graph);
    // The setting belongs to the device and lasts across songs, so each round sets it again.
    process_->Run([&] { ce::waveOutSetVolume(0, c.wave); });
    const Played played = Play(u"\\SDMMC\\song.mp3", [&](ce::IGraphBuilder* graph) {
      auto* audio = Query<ce::IBasicAudio>(graph, ce::IID_IBasicAudio);
      EXPECT_EQ(audio->put_Volume(c.graph), ce::S_OK);
      audio->Release();
    });
    // Silence is logged as zero samples and not skipped, so the length matches the reference at
    // any volume.
    ASSERT_EQ(played.samples.size(), reference.size());
    int16_t peak = 0, refPeak = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
      const auto scaled = static_cast<int32_t>(std::lrint(reference[i] * c.gain));
      // Order and rounding matter for an exact match: the graph gain is rounded to nearest first,
      // then the wave factor is applied in integers and truncated toward zero. In the last case a
      // sample of 1000 becomes 316, then 316 * 32768 / 65535 = 158. The product fits 32 bits even
      // for -32768 * 65535.
      const int32_t expect = scaled * static_cast<int32_t>(i % 2 == 0 ? c.left : c.right) / 0xFFFF;
      ASSERT_EQ(played.samples[i], expect) << "sample " << i;
      peak = std::max<int16_t>(peak, played.samples[i]);
      refPeak = std::max<int16_t>(refPeak, reference[i]);
    }
    if (c.graph == -2000) {
      // Checks the loudness independently of the formula above; rounding can move the peak by at
      // most half a step, so a tolerance of 1 is enough.
      EXPECT_NEAR(peak, refPeak / 10.0, 1.0);
    }
  }
}

TEST_F(MediaGraphTest, PauseSeekAndPositionFollowTheDeviceClock) {
  const auto host = Song("song.mp3");
  const std::vector<int16_t> reference = FfmpegDecode(host);
  process_->Run([&] {
    ce::IGraphBuilder* graph = NewGraph();
    ASSERT_EQ(graph->RenderFile(u"\\sdmmc\\SONG.MP3", nullptr), ce::S_OK);  // case-insensitive device path
    auto* control = Query<ce::IMediaControl>(graph, ce::IID_IMediaControl);
    auto* seeking = Query<ce::IMediaSeeking>(graph, ce::IID_IMediaSeeking);
    auto* events = Query<ce::IMediaEventEx>(graph, ce::IID_IMediaEventEx);
    ce::LONGLONG earliest = -1, latest = -1, pos = -1;
    ASSERT_EQ(seeking->GetAvailable(&earliest, &latest), ce::S_OK);
    EXPECT_EQ(earliest, 0);
    // Media times count units of 100 ns, so 3.0e7 is three seconds. An MP3 consists of whole
    // frames, so its length may differ a little; 0.1 s is allowed.
    EXPECT_NEAR(static_cast<double>(latest), 3.0e7, 0.1e7);
    ASSERT_EQ(control->Run(), ce::S_OK);
    ce::Sleep(1000);
    ASSERT_EQ(control->Pause(), ce::S_OK);
    seeking->GetCurrentPosition(&pos);
    EXPECT_GE(pos, 10'000'000);  // the position is that of the frames rendered: at most a chunk ahead
    // 11'000'000 is 1.1 s, which allows one chunk of 0.1 s beyond the second that was slept.
    EXPECT_LE(pos, 11'000'000);
    ce::Sleep(5000);  // paused: nothing moves, nothing completes
    ce::LONGLONG still = -1;
    seeking->GetCurrentPosition(&still);
    EXPECT_EQ(still, pos);
    ce::LONG code = 0;
    ce::LONG_PTR p1 = 0, p2 = 0;
    // With a timeout of 0 the call does not wait, and E_ABORT says that no event is queued: the
    // pause did not count as completion.
    EXPECT_EQ(events->GetEvent(&code, &p1, &p2, 0), ce::E_ABORT);
    // Seek to 2 s and play the rest.
    ce::LONGLONG target = 20'000'000;
    // Moves the current position and leaves the stop position as it was, so playback still runs to
    // the song's end.
    ASSERT_EQ(seeking->SetPositions(&target, ce::AM_SEEKING_AbsolutePositioning, nullptr, ce::AM_SEEKING_NoPositioning),
              ce::S_OK);
    seeking->GetCurrentPosition(&pos);
    EXPECT_EQ(pos, target);
    ASSERT_EQ(control->Run(), ce::S_OK);
    ASSERT_EQ(events->GetEvent(&code, &p1, &p2, 60000), ce::S_OK);
    EXPECT_EQ(code, ce::EC_COMPLETE);
    control->Release();
    seeking->Release();
    events->Release();
    graph->Release();
  });
  const Played played = Collect();
  // The log holds the first second (whole chunks up to the pause), then the song from 2 s on.
  const size_t head = played.samples.size() - (reference.size() - 2 * 88200);
  ASSERT_GE(head, 2u * 44100u);
  // 4410 frames are 0.1 s, the same allowance as for the position above, so head lies between
  // 88200 and 97020 samples.
  ASSERT_LE(head, 2u * 44100u + 2 * 4410u);
  EXPECT_TRUE(std::equal(played.samples.begin(), played.samples.begin() + static_cast<std::ptrdiff_t>(head),
                         reference.begin()));
  // The tail must match the reference from exactly 2 s on, so the seek may neither skip nor repeat
  // a sample.
  EXPECT_TRUE(std::equal(played.samples.begin() + static_cast<std::ptrdiff_t>(head), played.samples.end(),
                         reference.begin() + 2 * 88200));
  // Each entry just has to occur; their order is not checked. The pause position is left open
  // because it depends on where a chunk ended.
  for (const char* line : {"run pos=0ms", "pause pos=", "seek pos=2000ms", "run pos=2000ms", "complete"}) {
    EXPECT_NE(played.log.find(line), std::string::npos) << line << "\n" << played.log;
  }
}

TEST_F(MediaGraphTest, FilesThatAreNotMediaFailToRenderAndACutSongPlaysWhatItHolds) {
  Song("whole.mp3");
  auto bytes = ReadHost(Host("SDMMC/whole.mp3"));
  std::vector<uint8_t> noise(50000);
  uint32_t x = 12345;
  // A fixed seed gives the same noise on each run. The top byte is used because the low bits of
  // such a generator repeat after short periods.
  for (auto& b : noise) b = static_cast<uint8_t>((x = x * 1103515245u + 12345u) >> 24);
  WriteHost(Host("SDMMC/noise.mp3"), noise);
  WriteHost(Host("SDMMC/cut.mp3"), std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
  process_->Run([&] {
    struct Case {
      const char16_t* file;
      ce::HRESULT expect;
    };
    for (const Case& c : {Case{u"\\SDMMC\\missing.mp3", ce::VFW_E_NOT_FOUND},
                          Case{u"\\SDMMC\\noise.mp3", ce::VFW_E_UNSUPPORTED_STREAM}}) {
      ce::IGraphBuilder* graph = NewGraph();
      EXPECT_EQ(graph->RenderFile(c.file, nullptr), c.expect);
      auto* control = Query<ce::IMediaControl>(graph, ce::IID_IMediaControl);
      // Nothing was rendered into this graph, so there is nothing to run. The graph itself stays
      // usable enough to be queried and released.
      EXPECT_EQ(control->Run(), ce::VFW_E_WRONG_STATE);
      control->Release();
      graph->Release();
    }
  });
  const Played cut = Play(u"\\SDMMC\\cut.mp3");
  const std::vector<int16_t> reference = FfmpegDecode(Host("SDMMC/whole.mp3"));
  // Half of the bytes should give roughly half of the samples. The limits of one and two thirds
  // leave room for the frame at the cut, and the samples themselves are not compared.
  ASSERT_GT(cut.samples.size(), reference.size() / 3);
  ASSERT_LT(cut.samples.size(), reference.size() * 2 / 3);
  EXPECT_NE(cut.log.find("complete"), std::string::npos);
}

TEST_F(MediaGraphTest, WithoutTheQuartzModuleNoGraphIsMade) {
  // The fixture has already installed the module, so the lookup must notice the missing file when
  // the object is created, not at installation.
  std::filesystem::remove(Host("Windows/quartz.dll"));
  process_->Run([&] {
    void* graph = nullptr;
    EXPECT_EQ(
        ce::CoCreateInstance(ce::CLSID_FilterGraph, nullptr, ce::CLSCTX_INPROC_SERVER, ce::IID_IGraphBuilder, &graph),
        ce::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(graph, nullptr);
  });
}

}  // namespace
