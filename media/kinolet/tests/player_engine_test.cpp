// The player engine over the real plug-ins: opening, notifications, the transport table,
// the end of media, a card taken out mid-play, an undecodable stream and fast motion.
#include <gtest/gtest.h>

#include <filesystem>

#include "ce/sim/storage.h"
#include "media/kinolet/engine/filter_wrapper.h"
#include "media/kinolet/engine/media_source.h"
#include "media/kinolet/engine/pin_wrapper.h"
#include "media/kinolet/engine/plugin_filters.h"
#include "media/kinolet/services/status_message.h"
#include "media/kinolet/tests/engine_test_support.h"

namespace kinolet {
namespace {

using test::EngineDevice;
using test::RecordingListener;
using test::WaitForCode;

// GoogleTest constructs the fixture anew for each test, so each one starts with its own
// EngineDevice. The tests put their clips on the device first and then create the engine inside
// dev_.Run.
class PlayerEngineTest : public ::testing::Test {
 protected:
  EngineDevice dev_;
};

TEST_F(PlayerEngineTest, OpeningAClipNotifiesInOrderAndBuildsThreeFilters) {
  dev_.VideoClip("clip.mp4");
  dev_.Run([&] {
    CPlayerEngine engine;
    RecordingListener listener;
    engine.AddListener(&listener);
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
    // The whole list is compared, so a missing, extra or reordered code fails. Both release codes
    // are expected even on this first open, when there is no earlier graph to let go.
    EXPECT_EQ(listener.WithoutStates(),
              (std::vector<int32_t>{kNotifyRenderRelease, kNotifySourceRelease, kNotifySourceBuilt,
                                    kNotifyRenderersConnected, kNotifyMediaOpened}));
    EXPECT_EQ(engine.GetState(), kGraphStopped);
    EXPECT_TRUE(engine.HasVideo());
    EXPECT_EQ(engine.GetFilterCount(), 3);  // reader, video renderer, audio renderer
    ASSERT_NE(engine.GetFileReaderFilter(), nullptr);
    ASSERT_NE(engine.GetVideoRenderFilter(), nullptr);
    EXPECT_EQ(engine.GetEqualizerFilter(), nullptr);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(engine.GetSource()->GetVideoPin()->GetVideoSize(w, h));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 120);
    // The unit is 100 ns: 1'000'000 is 0.1 s a frame, or 10 frames a second. The duration below
    // uses the same unit, so 2e7 is 2 s with 0.1 s of tolerance.
    EXPECT_EQ(engine.GetSource()->GetVideoPin()->GetFrameTime(), 1'000'000);
    EXPECT_EQ(engine.GetSource()->GetAudioPin()->GetSampleRate(), 44100);
    int64_t duration = 0;
    ASSERT_TRUE(engine.GetDuration(duration));
    EXPECT_NEAR(static_cast<double>(duration), 2e7, 1e6);
    // Opening again while playing: stopped first, the old graph released before the new source.
    ASSERT_TRUE(engine.Run());
    ce::Sleep(300);
    // Drops the codes of the first open and of Run, so that codes[0] below is the first one sent
    // by the second open.
    listener.codes.clear();
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
    ASSERT_GE(listener.codes.size(), 2u);
    // The stop shows up as a state code, which the filtered list below leaves out, so it is
    // checked here on the raw list.
    EXPECT_EQ(listener.codes[0], kNotifyGraphState);
    EXPECT_EQ(listener.WithoutStates(),
              (std::vector<int32_t>{kNotifyRenderRelease, kNotifySourceRelease, kNotifySourceBuilt,
                                    kNotifyRenderersConnected, kNotifyMediaOpened}));
    // The listener is declared after the engine and is therefore destroyed before it. Taking it
    // off here keeps the engine from holding a pointer to a dead object while it is torn down.
    engine.RemoveListener(&listener);
  });
}

TEST_F(PlayerEngineTest, SourceWithNeitherPictureNorSoundFailsAtTheRenderStep) {
  // A subtitle file gets as far as a built source but offers nothing to render, so the sequence
  // ends before kNotifyRenderersConnected.
  dev_.Write("SDMMC/words.srt", "1\n00:00:00,000 --> 00:00:01,000\nhello\n\n2\n00:00:01,000 --> 00:00:02,000\nworld\n");
  // 4096 equal bytes under an .mp4 name: the extension looks playable, the content does not. This
  // open has to fail one step earlier than the subtitle file, with no source built.
  dev_.Write("SDMMC/noise.mp4", std::string(4096, '\x5A'));
  dev_.Run([&] {
    CPlayerEngine engine;
    RecordingListener listener;
    engine.AddListener(&listener);
    EXPECT_FALSE(engine.OpenPath(u"\\SDMMC\\words.srt"));
    EXPECT_EQ(listener.WithoutStates(),
              (std::vector<int32_t>{kNotifyRenderRelease, kNotifySourceRelease, kNotifySourceBuilt}));
    listener.codes.clear();
    EXPECT_FALSE(engine.OpenPath(u"\\SDMMC\\noise.mp4"));  // the reader does not open it
    EXPECT_EQ(listener.Count(kNotifySourceBuilt), 0);
    // After the failed open the engine reports kGraphCreated, not the kGraphStopped that follows a
    // successful one.
    EXPECT_EQ(engine.GetState(), kGraphCreated);
    engine.RemoveListener(&listener);
  });
}

TEST_F(PlayerEngineTest, TransportFollowsTheStateTable) {
  dev_.VideoClip("clip.mp4", 3);
  dev_.Run([&] {
    CPlayerEngine engine;
    RecordingListener listener;
    engine.AddListener(&listener);
    EXPECT_FALSE(engine.Run());  // no graph
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
    // The call is a plain function pointer, which works because the lambdas in the table capture
    // nothing. The result is what the call returns, the state what GetState gives afterwards.
    struct Step {
      const char* name;
      bool (*call)(CPlayerEngine&);
      bool result;
      int32_t state;
    };
    // The steps share one engine and each starts in the state the previous one left, so they can't
    // be reordered or removed singly. "Rewind from pause", for example, needs the two pause steps
    // before it.
    const Step steps[] = {
        {"stop when stopped", [](CPlayerEngine& e) { return e.Stop(0, 0); }, false, kGraphStopped},
        {"rewind when stopped", [](CPlayerEngine& e) { return e.Rewind(0, 0); }, false, kGraphStopped},
        {"run", [](CPlayerEngine& e) { return e.Run(); }, true, kGraphRunning},
        {"run again", [](CPlayerEngine& e) { return e.Run(); }, false, kGraphRunning},
        {"pause", [](CPlayerEngine& e) { return e.Pause(0, 0); }, true, kGraphPaused},
        {"pause again", [](CPlayerEngine& e) { return e.Pause(0, 0); }, false, kGraphPaused},
        {"rewind from pause", [](CPlayerEngine& e) { return e.Rewind(0, 0); }, true, kGraphCued},
        {"rewind again", [](CPlayerEngine& e) { return e.Rewind(0, 0); }, false, kGraphCued},
        {"run from the start", [](CPlayerEngine& e) { return e.Run(); }, true, kGraphRunning},
        {"stop", [](CPlayerEngine& e) { return e.Stop(0, 0); }, true, kGraphStopped},
        {"resume keeps the state", [](CPlayerEngine& e) { return e.Resume(); }, true, kGraphStopped},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE(s.name);
      const int before = listener.Count(kNotifyGraphState);
      // Read before the call, because the expected number of notifications depends on whether this
      // step changes the state: a refused call or Resume must add none, a real transition exactly
      // one.
      const int32_t stateBefore = engine.GetState();
      EXPECT_EQ(s.call(engine), s.result);
      EXPECT_EQ(engine.GetState(), s.state);
      // One state notification exactly when the state changed.
      EXPECT_EQ(listener.Count(kNotifyGraphState), before + (s.state != stateBefore ? 1 : 0));
      ce::Sleep(300);
    }
    // Resume ran the graph for 300 ms without a state change; a run and a second more make 1.3 s.
    ASSERT_TRUE(engine.Run());
    // The 300 ms played between "run from the start" and "stop" are not part of the 1.3 s, so the
    // check also shows that Stop took the position back to the start. Had it been kept, the result
    // would be near 1.6 s.
    ce::Sleep(1000);
    ASSERT_TRUE(engine.Pause(0, 0));
    int64_t position = 0;
    ASSERT_TRUE(engine.GetCurrentPosition(position));
    EXPECT_NEAR(static_cast<double>(position), 1.3e7, 1e6);
    ASSERT_TRUE(engine.Rewind(0, 0));
    ASSERT_TRUE(engine.GetCurrentPosition(position));
    EXPECT_EQ(position, 0);
    engine.RemoveListener(&listener);
  });
}

TEST_F(PlayerEngineTest, PlayingToTheEndNotifiesCompletionOnTheDeviceClock) {
  dev_.VideoClip("clip.mp4", 2);
  dev_.Run([&] {
    CPlayerEngine engine;
    RecordingListener listener;
    engine.AddListener(&listener);
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
    // Time is taken from the simulated device, not from the host, so the limits below hold for
    // device time: a 2 s clip may complete up to 100 ms early or 400 ms late.
    const int64_t start = dev_.device().NowMs();
    ASSERT_TRUE(engine.Run());
    ASSERT_TRUE(WaitForCode(engine, listener, kNotifyMediaComplete, 10000));
    const int64_t took = dev_.device().NowMs() - start;
    EXPECT_GE(took, 1900);
    EXPECT_LE(took, 2400);
    EXPECT_EQ(listener.Count(kNotifyGraphError), 0);
    engine.RemoveListener(&listener);
  });
}

TEST_F(PlayerEngineTest, MuteRestoresTheVolumeBefore) {
  dev_.VideoClip("clip.mp4");
  dev_.Run([&] {
    CPlayerEngine engine;
    // The call returns false because there is no graph to act on, yet the flag changes. It is set
    // back below so that the clip opens unmuted.
    EXPECT_FALSE(engine.SetMute(true));  // no graph: only the flag
    EXPECT_TRUE(engine.IsMuted());
    EXPECT_FALSE(engine.SetMute(false));
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
    ASSERT_TRUE(engine.SetVolume(-2500));
    ASSERT_TRUE(engine.SetMute(true));
    EXPECT_EQ(engine.GetVolume(), -10000);  // asking while muted keeps the volume to come back to
    ASSERT_TRUE(engine.SetMute(false));
    EXPECT_EQ(engine.GetVolume(), -2500);
  });
}

TEST_F(PlayerEngineTest, FullScreenSwitchNeedsAPictureAndNotifies) {
  dev_.VideoClip("clip.mp4");
  dev_.SongClip("song.mp3");
  dev_.Run([&] {
    CPlayerEngine engine;
    RecordingListener listener;
    engine.AddListener(&listener);
    // An arbitrary handle value with no window created for it; the test looks only at the engine's
    // flag, return values and notifications.
    const ce::HWND screen(0x1234u);
    EXPECT_FALSE(engine.SetFullScreen(screen, 0));  // no graph
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\song.mp3"));
    EXPECT_FALSE(engine.SetFullScreen(screen, 0));  // no picture
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
    EXPECT_TRUE(engine.SetFullScreen(screen, 0));
    EXPECT_TRUE(engine.IsFullScreen());
    // A null window is the request to leave full screen, and it counts as a successful switch.
    EXPECT_TRUE(engine.SetFullScreen(ce::HWND{}, 0));
    EXPECT_FALSE(engine.IsFullScreen());
    EXPECT_TRUE(engine.SwitchFullScreen(screen, 0));
    EXPECT_TRUE(engine.IsFullScreen());
    // Three switches succeeded: on, off, and on again through SwitchFullScreen. The two refused
    // calls, without a graph and without a picture, must not notify.
    EXPECT_EQ(listener.Count(kNotifyFullScreen), 3);
    engine.RemoveListener(&listener);
  });
}

TEST_F(PlayerEngineTest, CardTakenOutMidPlayIsAnErrorAbort) {
  ce::sim::InsertStorageCard(dev_.device());
  // The clip lasts 6 s and the card goes after about 0.5 s. The 8 s wait outlasts the rest of the
  // clip, so treating the loss as a normal end would show up as a completion code.
  dev_.VideoClip("clip.mp4", 6, "320x240");
  dev_.Run([&] {
    CPlayerEngine engine;
    RecordingListener listener;
    engine.AddListener(&listener);
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
    ASSERT_TRUE(engine.Run());
    ce::Sleep(500);
    ce::sim::RemoveStorageCard(dev_.device());
    EXPECT_TRUE(WaitForCode(engine, listener, kNotifyGraphError, 8000));
    EXPECT_EQ(listener.Count(kNotifyUndecodable), 0);
    EXPECT_EQ(listener.Count(kNotifyMediaComplete), 0);
    engine.RemoveListener(&listener);
  });
}

TEST_F(PlayerEngineTest, StreamTheReaderCannotDecodeIsReportedAsUndecodable) {
  // One second of FFV1 video in an AVI file, with no sound. The container can be read, so opening
  // and Run succeed, and the trouble appears only once the stream has to be decoded.
  dev_.Clip("clip.avi", "-f lavfi -i testsrc=size=64x48:rate=10:duration=1 -c:v ffv1");
  dev_.Run([&] {
    CPlayerEngine engine;
    RecordingListener listener;
    engine.AddListener(&listener);
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.avi"));
    ASSERT_TRUE(engine.Run());
    EXPECT_TRUE(WaitForCode(engine, listener, kNotifyUndecodable, 3000));
    EXPECT_EQ(listener.Count(kNotifyGraphError), 0);
    engine.RemoveListener(&listener);
  });
}

TEST_F(PlayerEngineTest, FastMotionMovesTheSpeedTimesPerSecondThenEnds) {
  dev_.VideoClip("clip.mp4", 20);
  struct Case {
    int32_t direction, speed;
    int64_t from;  // 100-ns units
  };
  // After one second the cases should stand at 40'000'000 (4 s), 320'000'000 (past the end of the
  // 20 s clip) and 150'000'000 - 80'000'000 = 70'000'000 (7 s).
  const Case cases[] = {{ks::kPlayForward, 4, 0}, {ks::kPlayForward, 32, 0}, {ks::kPlayBackward, -8, 150'000'000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.speed);
    dev_.Run([&] {
      CPlayerEngine engine;
      RecordingListener listener;
      engine.AddListener(&listener);
      ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
      ASSERT_TRUE(engine.SetPositions(c.from, 0));
      ASSERT_TRUE(engine.Run());
      CFileReaderFilter* reader = engine.GetFileReaderFilter();
      ASSERT_TRUE(reader->SetPlaySpeed(c.direction, c.speed));
      ce::Sleep(1000);
      int64_t position = 0;
      ASSERT_TRUE(reader->GetCurrentPosition(position));
      // The sign comes from the direction alone, hence the abs: the backward speed is already
      // negative, and using both signs would give 230'000'000 instead of 70'000'000.
      const int64_t expected = c.from + (c.direction == ks::kPlayForward ? 1 : -1) * std::abs(c.speed) * 10'000'000;
      // Skips the position check when the target lies outside the 20 s clip, as at speed 32; that
      // case is judged only by the end notification.
      if (expected > 0 && expected < 200'000'000) {
        EXPECT_NEAR(static_cast<double>(position), static_cast<double>(expected), 1.5e6);
      }
      // Fast motion ends with its own code, not with kNotifyMediaComplete. The slowest case has 16
      // s of clip left at speed 4, about 4 s of waiting, well within the limit.
      EXPECT_TRUE(WaitForCode(engine, listener, kNotifyTrickEnd, 12000));
      EXPECT_EQ(listener.Count(kNotifyMediaComplete), 0);
      engine.RemoveListener(&listener);
    });
  }
}

TEST_F(PlayerEngineTest, MissingPlugInsFailOnlyWhatNeedsThem) {
  dev_.VideoClip("clip.mp4");
  dev_.SongClip("song.mp3");
  dev_.Run([&] {
    CPlayerEngine engine;
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\song.mp3"));
    EXPECT_EQ(engine.GetFilterCount(), 3);  // reader, equalizer, audio renderer
    EXPECT_NE(engine.GetEqualizerFilter(), nullptr);
  });
  // The plug-ins are deleted between two runs, when the first run's engine is already gone. The
  // first run is the baseline: with everything in place the song gets an equalizer.
  std::filesystem::remove(dev_.Host("ShellDisk/VideoPlayer/Filters/ksFltVR.dll"));
  std::filesystem::remove(dev_.Host("ShellDisk/VideoPlayer/Filters/ksFltEQ.dll"));
  dev_.Run([&] {
    CPlayerEngine engine;
    RecordingListener listener;
    engine.AddListener(&listener);
    // Without the video renderer the clip fails after its source is built. The same engine must
    // then still open a song, which needs no picture and can do without the equalizer.
    EXPECT_FALSE(engine.OpenPath(u"\\SDMMC\\clip.mp4"));
    EXPECT_EQ(listener.Count(kNotifyRenderersConnected), 0);
    EXPECT_EQ(listener.Count(kNotifySourceBuilt), 1);
    ASSERT_TRUE(engine.OpenPath(u"\\SDMMC\\song.mp3"));
    EXPECT_FALSE(engine.HasVideo());
    EXPECT_EQ(engine.GetFilterCount(), 2);  // reader and audio renderer: the equalizer is gone
    EXPECT_EQ(engine.GetEqualizerFilter(), nullptr);
    engine.RemoveListener(&listener);
  });
  // quartz.dll is the DirectShow runtime. Without it even the song that just played can't open,
  // and the reason is left as the status text, compared word for word.
  std::filesystem::remove(dev_.Host("Windows/quartz.dll"));
  dev_.Run([&] {
    CPlayerEngine engine;
    EXPECT_FALSE(engine.OpenPath(u"\\SDMMC\\song.mp3"));
    EXPECT_EQ(TheStatusMessage().GetText(), u"It couldn't find the directshow in the machine!");
  });
}

TEST_F(PlayerEngineTest, FilterLoadsFromTheWindowsFolderThroughTheThirdPath) {
  EXPECT_TRUE(ks::InstallKsFltVr(dev_.device(), u"\\Windows\\ksFltVR.dll"));
  // With the copy in the Filters folder gone, a successful Load must have found the one installed
  // in \Windows.
  std::filesystem::remove(dev_.Host("ShellDisk/VideoPlayer/Filters/ksFltVR.dll"));
  dev_.Run([&] {
    CVideoRenderFilter renderer;
    EXPECT_TRUE(renderer.Load());
    // The module refuses a class it does not serve, and an all-zero class has no fallback.
    CFilterWrapper noClass(u"ksFltVR.dll", ce::CLSID{});
    EXPECT_FALSE(noClass.Load());
    CFilterWrapper missing(u"ksNothing.dll", ce::CLSID{});
    EXPECT_FALSE(missing.Load());
  });
}

}  // namespace
}  // namespace kinolet
