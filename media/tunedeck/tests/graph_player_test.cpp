// CGraphPlayer on a fake graph (volume, seeking with the header length, elapsed text, end of
// file) and on the real media layer with the media-event thread (silencing and restoring).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ce/audio.h"
#include "ce/kernel.h"
#include "ce/sim/audio.h"
#include "ce/sim/device.h"
#include "ce/sim/media.h"
#include "ce/sim/sample_media.h"
#include "media/tunedeck/player/graph_player.h"
#include "media/tunedeck/player/media_events.h"
#include "media/tunedeck/tests/fake_graph.h"
#include "platform/tests/test_device.h"

namespace {

using tunedeck::CGraphPlayer;
using tunedeck::test::FakePlayer;

struct Listener : tunedeck::IPlayCompletion {
  void OnPlayComplete() override { ++calls; }
  int calls = 0;
};

void WriteHost(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::filesystem::create_directories(path.parent_path());
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // device sees the whole file. An existing file is replaced.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The first frame of an MPEG-1 Layer III stereo file with a Xing header counting 1000 frames.
std::vector<uint8_t> XingFile() {
  std::vector<uint8_t> b(4000, 0);
  // These four bytes describe an MPEG-1 Layer III frame without CRC, 128 kbit/s, 44100 Hz, stereo.
  // The rate and the 1152 samples of such a frame decide the length the test expects.
  b[0] = 0xFF, b[1] = 0xFB, b[2] = 0x90, b[3] = 0x00;
  // The tag follows the 4-byte frame header and the 32 bytes of side information of an MPEG-1
  // stereo frame: 4 + 32 = 36. Another channel mode would move it.
  std::memcpy(b.data() + 36, "Xing", 4);
  // The flags are a big-endian word at 40 to 43; bit 0 says that a frame count follows at 44 to
  // 47. There 1000 is stored as 0x03, 0xE8 in the last two bytes.
  b[43] = 1;
  b[46] = 1000 >> 8, b[47] = 1000 & 0xFF;
  return b;
}

class GraphPlayerTest : public ::testing::Test {
 protected:
  GraphPlayerTest() : device_(ce::test::Options(dir_)), process_(device_.NewProcess(u"Tunedeck")) {
    WriteHost(device_.FileSystemRoot() / "SDMMC" / "xing.mp3", XingFile());
    WriteHost(device_.FileSystemRoot() / "SDMMC" / "plain.mp3", std::vector<uint8_t>(4000, 0));
  }
  void Run(const std::function<void()>& body) { process_->Run(body); }
  // The order of these members matters: the device is built from the directory and the process
  // from the device, and destruction runs the other way round.
  ce::test::TempDir dir_;
  ce::sim::Device device_;
  std::shared_ptr<ce::sim::Process> process_;
};

TEST_F(GraphPlayerTest, VolumeLevelsAndTheirStore) {
  struct Case {
    double level;
    int32_t volume;
  };
  // Between 0 and 1 the cases fit the line -4000 + 4000 x level, cut toward zero: 0.25 gives
  // -3000, and 1e-9 gives -3999.999996, so -3999. Level 0 and below jump to -10000, and levels
  // above 1 count as 1.
  const Case cases[] = {{0.0, -10000}, {2.0, 0}, {1.0, 0}, {0.25, -3000}, {0.5, -2000}, {-1.0, -10000}, {1e-9, -3999}};
  for (const Case& c : cases) EXPECT_EQ(CGraphPlayer::VolumeOfLevel(c.level), c.volume) << c.level;
  Run([&] {
    FakePlayer player;
    EXPECT_FALSE(player.SetVolume(0.5));  // nothing open: fails, nothing stored
    EXPECT_FALSE(player.Play());
    EXPECT_EQ(player.GetVolume(), 0);
    ASSERT_TRUE(player.Open(u"\\SDMMC\\plain.mp3"));
    EXPECT_EQ(player.GetState(), tunedeck::kStopped);
    EXPECT_TRUE(player.SetVolume(0.5));
    // Without this the check below could be met by the call SetVolume made itself. It also relies
    // on the volume being the last graph call of Open.
    player.graph.calls.clear();
    ASSERT_TRUE(player.Open(u"\\SDMMC\\plain.mp3"));  // the stored volume is applied again
    EXPECT_EQ(player.graph.calls.back(), "volume -2000");
  });
}

TEST_F(GraphPlayerTest, SeekWithAndWithoutTheHeaderLength) {
  Run([&] {
    FakePlayer player;
    ASSERT_TRUE(player.Open(u"\\SDMMC\\xing.mp3"));
    // 1000 frames x 1152 samples / 44100 Hz = 26.1224489 s, in 100-ns units and truncated.
    EXPECT_EQ(player.GetDuration(), 261'224'489);  // the header's length, not the graph's 30 s
    ASSERT_TRUE(player.Play());
    player.graph.calls.clear();
    ASSERT_TRUE(player.Seek(0.5));
    // Playing: stop (and back to 0), seek to half the graph length, play again.
    EXPECT_EQ(player.graph.calls, (std::vector<std::string>{"stop", "seek 0", "seek 150000000", "run"}));
    EXPECT_EQ(player.GetState(), tunedeck::kPlaying);
    // Positions follow the header's length: offset = target - header x fraction.
    // offset 150 000 000 - 130 612 244.5 = 19 387 755 (truncated): the position is half the header length.
    EXPECT_EQ(player.GetPosition(), 130'612'245);
    player.graph.calls.clear();
    ASSERT_TRUE(player.Seek(-1.0));
    // Index 2 is the seek to the target; index 1 is the return to 0 that belongs to the stop, so
    // checking that one would prove nothing. The fraction -1.0 is treated as 0.
    EXPECT_EQ(player.graph.calls[2], "seek 0");
    EXPECT_EQ(player.GetPosition(), 0);

    ASSERT_TRUE(player.Open(u"\\SDMMC\\plain.mp3"));  // no header: the graph's length
    EXPECT_EQ(player.GetDuration(), 300'000'000);
    // The fraction 2.0 is treated as 1, so the target is the full 30 s. The player was not playing
    // before the seek, so it has to stay stopped afterwards.
    ASSERT_TRUE(player.Seek(2.0));
    EXPECT_EQ(player.graph.position, 300'000'000);
    EXPECT_EQ(player.GetPosition(), 300'000'000);
    EXPECT_EQ(player.GetState(), tunedeck::kStopped);
  });
}

TEST_F(GraphPlayerTest, ElapsedTextAndFailedOpens) {
  Run([&] {
    FakePlayer player;
    EXPECT_FALSE(player.Open(u"\\SDMMC\\missing.mp3"));
    EXPECT_EQ(player.GetState(), tunedeck::kClosed);
    // This file exists, so the open gets as far as RenderFile and fails there. The player must end
    // up closed, as with the missing file.
    player.graph.renderResult = ce::E_FAIL;
    EXPECT_FALSE(player.Open(u"\\SDMMC\\plain.mp3"));
    EXPECT_EQ(player.GetState(), tunedeck::kClosed);
    EXPECT_FALSE(player.Play());
    player.graph.renderResult = ce::S_OK;
    ASSERT_TRUE(player.Open(u"\\SDMMC\\plain.mp3"));
    // The position stands at 59:59 so that the 00:00 below can only come from the stopped state.
    // The LL keeps the product, about 35 billion, out of 32-bit arithmetic.
    player.graph.position = 59LL * 60 * 10'000'000 + 59 * 10'000'000;
    EXPECT_EQ(player.GetElapsedText(), mfc::CString(u"00:00"));  // stopped
    ASSERT_TRUE(player.Play());
    struct Case {
      int64_t seconds;
      const char16_t* text;
    };
    for (const Case& c : {Case{0, u"00:00"}, Case{3599, u"59:59"}, Case{5999, u"99:59"}, Case{6000, u"99:99"},
                          Case{100000, u"99:99"}}) {
      // Adding one unit less than a second shows that the text truncates: 3599.9999999 s is still
      // 59:59. From 6000 s, which would be 100:00, the text stays at 99:99.
      player.graph.position = c.seconds * 10'000'000 + 9'999'999;
      EXPECT_EQ(player.GetElapsedText(), mfc::CString(c.text)) << c.seconds;
    }
  });
}

TEST_F(GraphPlayerTest, EndOfFileStopsAndTellsTheListenerOnce) {
  Run([&] {
    FakePlayer player;
    Listener listener;
    player.SetCompletion(&listener);
    ASSERT_TRUE(player.Open(u"\\SDMMC\\plain.mp3"));
    ASSERT_TRUE(player.Play());
    // The first code is no completion and must be passed over without ending the loop. The second
    // completion is there to show that the listener is not told twice.
    player.graph.events = {5, ce::EC_COMPLETE, ce::EC_COMPLETE};
    player.OnGraphEvent();
    EXPECT_EQ(listener.calls, 1);
    EXPECT_EQ(player.GetState(), tunedeck::kStopped);
    EXPECT_EQ(player.graph.events.size(), 1u);  // the loop ends at the first completion
    player.Close();
    EXPECT_EQ(player.GetState(), tunedeck::kClosed);
    // CreateGraph set the count to 1 and each successful QueryInterface added 1, so 0 means that
    // Close gave back the graph itself as well.
    EXPECT_EQ(player.graph.refs, 0);  // every interface released
  });
}

// Finds the first .wav whose name starts with "media" and joins its bytes, low byte first, into
// 16-bit samples with the channels still interleaved. No file or an unreadable one gives an empty
// vector, which the caller's size check reports.
std::vector<int16_t> LoggedSamples(const std::filesystem::path& root) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.path().filename().string().rfind("media", 0) == 0 && e.path().extension() == ".wav") {
      std::ifstream in(e.path(), std::ios::binary);
      std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      ce::sim::PcmSound pcm;
      if (!ce::sim::ReadPcmWav(bytes, &pcm, nullptr)) return {};
      std::vector<int16_t> out;
      for (size_t i = 0; i + 1 < pcm.data.size(); i += 2)
        out.push_back(static_cast<int16_t>(pcm.data[i] | pcm.data[i + 1] << 8));
      return out;
    }
  }
  return {};
}

std::string AudioLogText(const std::filesystem::path& root) {
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    if (e.path().filename() == "audio.log") {
      std::ifstream in(e.path());
      return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
  }
  return {};
}

// The phone's events on a real graph: silence while the position moves on, then full level
// with the 100-ms pause and play.
TEST_F(GraphPlayerTest, PhoneEventsSilenceAndRestoreTheMusic) {
  ASSERT_TRUE(ce::sim::InstallQuartz(device_));
  std::string error;
  const auto mp3 = ce::sim::EncodeTone(ce::sim::SampleFormat::Mp3, {440.0, 4.0, 44100, 2, 128000, 0.5}, {}, &error);
  ASSERT_FALSE(mp3.empty()) << error;
  WriteHost(device_.FileSystemRoot() / "SDMMC" / "song.mp3", mp3);
  Run([&] {
    // Declared before the event threads, so they are destroyed first and the player they were
    // started on outlives them.
    auto player = std::make_unique<CGraphPlayer>();
    tunedeck::CMediaEventThread browserEvents, viewEvents;  // the browser's and the play view's
    ASSERT_TRUE(browserEvents.Start(*player));
    ASSERT_TRUE(viewEvents.Start(*player));
    ASSERT_TRUE(player->Open(u"\\SDMMC\\song.mp3"));
    ASSERT_TRUE(player->Play());
    // The events are reached by name: creating one that already exists opens it, so the test
    // signals the threads without calling the player.
    const ce::HANDLE pause = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, tunedeck::kEventBtPause);
    const ce::HANDLE play = ce::CreateEvent(nullptr, ce::FALSE, ce::FALSE, tunedeck::kEventBtPlay);
    ce::Sleep(1000);
    ce::SetEvent(pause);
    // Lets the event thread run before the position and the volume are read.
    ce::Sleep(1);
    const int64_t before = player->GetPosition();
    EXPECT_EQ(player->GetVolume(), -10000);
    ce::Sleep(1000);
    EXPECT_EQ(player->GetState(), tunedeck::kPlaying);
    // 0.9 s of the 1 s slept, which leaves a tenth of a second of slack. A paused graph would show
    // almost no movement.
    EXPECT_GE(player->GetPosition() - before, 9'000'000);  // it kept playing
    ce::SetEvent(play);
    // Long enough to cover the 100-ms pause and the play after it, so the state read below is the
    // final one.
    ce::Sleep(500);
    EXPECT_EQ(player->GetVolume(), 0);
    EXPECT_EQ(player->GetState(), tunedeck::kPlaying);
    player->Close();
    ce::CloseHandle(pause);
    ce::CloseHandle(play);
  });
  const std::vector<int16_t> logged = LoggedSamples(device_.FileSystemRoot().parent_path());
  // Two seconds of 44100 frames with two samples each, so the windows checked below have data.
  ASSERT_GT(logged.size(), 2u * 44100 * 2);
  // About a second of silence after the first second, and sound again after it.
  auto peak = [&](size_t fromFrame, size_t frames) {
    int peakValue = 0;
    // Frames are doubled into sample indices because left and right alternate. The second
    // condition keeps a window that passes the end inside the data.
    for (size_t i = 2 * fromFrame; i < 2 * (fromFrame + frames) && i < logged.size(); ++i) {
      peakValue = std::max(peakValue, std::abs(static_cast<int>(logged[i])));
    }
    return peakValue;
  };
  // The windows keep clear of the switches near frames 44100 and 88200: about 0 to 0.9 s, 1.13 to
  // 1.81 s and 2.23 to 2.68 s.
  EXPECT_GT(peak(0, 40000), 10000);
  EXPECT_EQ(peak(50000, 30000), 0);
  EXPECT_GT(peak(2 * 44100 + 10000, 20000), 10000);
  const std::string log = AudioLogText(device_.FileSystemRoot().parent_path());
  // Each search starts where the one before it matched, so together they prove the order: silence,
  // full level, pause, run. A failed search returns npos, and searching on from there fails too.
  const size_t silent = log.find("volume -10000");
  const size_t full = log.find("volume 0", silent);
  ASSERT_NE(silent, std::string::npos) << log;
  ASSERT_NE(full, std::string::npos) << log;
  const size_t paused = log.find(" pause ", full);
  ASSERT_NE(paused, std::string::npos) << log;
  EXPECT_NE(log.find(" run ", paused), std::string::npos) << log;
}

}  // namespace
