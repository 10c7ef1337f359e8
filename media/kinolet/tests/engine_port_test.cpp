// The player screen's speed ladder and seeks on the real engine through CEnginePort.
#include <gtest/gtest.h>

#include "media/kinolet/screens/engine_port.h"
#include "media/kinolet/screens/trick_play.h"
#include "media/kinolet/tests/engine_test_support.h"

namespace kinolet {
namespace {

using test::EngineDevice;

// Both tests open a generated clip on an EngineDevice, drive it through CEnginePort and let
// CTrickPlay change the speed, sleeping in between so that the engine can move on. Positions and
// durations count 100 ns units, so 10,000,000 is one second.
constexpr int64_t kSecond = 10000000;

TEST(EnginePortTest, FastForwardRunsAheadAndNormalSpeedPausesWhereTheReaderGot) {
  EngineDevice dev;
  dev.VideoClip("clip.mp4", 20);
  dev.Run([] {
    CPlayerEngine engine;
    CEnginePort port(engine);
    ASSERT_TRUE(port.Open(u"\\SDMMC\\clip.mp4"));
    EXPECT_TRUE(port.HasVideo());
    EXPECT_TRUE(port.HasFileReader());
    EXPECT_NEAR(static_cast<double>(port.GetDuration()), 20.0 * kSecond, 0.2 * kSecond);
    port.Run();
    EXPECT_EQ(port.GetState(), IPlayerEnginePort::kRunning);
    ce::Sleep(1000);
    CTrickPlay trick(port);
    trick.FastForward();
    // Each call climbs one step, so two calls from normal speed arrive at 4.
    trick.FastForward();
    ASSERT_EQ(trick.Speed(), 4);
    ce::Sleep(1000);
    // About one second played, then one second at 4x.
    const int64_t reader = port.GetReaderPosition();
    // One second at 1x plus one at 4x puts the reader near 5 s; the bounds leave a second of slack
    // either way.
    EXPECT_GT(reader, 4 * kSecond);
    EXPECT_LT(reader, 6 * kSecond);
    trick.NormalSpeed();
    EXPECT_EQ(trick.Speed(), 1);
    EXPECT_EQ(port.GetState(), IPlayerEnginePort::kPaused);
    // The reader position was taken before NormalSpeed, which has to bring the play position up to
    // it. Without that the position would still be where normal playback left off.
    EXPECT_NEAR(static_cast<double>(port.GetCurrentPosition()), static_cast<double>(reader), 0.5 * kSecond);
    port.Close();
  });
}

TEST(EnginePortTest, RewindAtTheStartStaysPausedAtNormalSpeedAndSeeksLand) {
  EngineDevice dev;
  dev.VideoClip("clip.mp4", 10);
  dev.Run([] {
    CPlayerEngine engine;
    CEnginePort port(engine);
    ASSERT_TRUE(port.Open(u"\\SDMMC\\clip.mp4"));
    CTrickPlay trick(port);
    // The clip is still at position 0, so there is nothing to rewind and the speed stays 1.
    trick.FastRewind();
    EXPECT_EQ(trick.Speed(), 1);
    EXPECT_EQ(port.GetState(), IPlayerEnginePort::kPaused);
    port.SetPositions(6 * kSecond);
    EXPECT_NEAR(static_cast<double>(port.GetCurrentPosition()), 6.0 * kSecond, 0.2 * kSecond);
    trick.FastRewind();
    EXPECT_EQ(trick.Speed(), -2);
    ce::Sleep(1000);
    // One second at -2 from 6 s should end near 4 s, so anything below 5 s shows the reader really
    // ran backwards.
    EXPECT_LT(port.GetReaderPosition(), 5 * kSecond);
    trick.PlayPause();  // back to normal play
    EXPECT_EQ(trick.Speed(), 1);
    EXPECT_EQ(port.GetState(), IPlayerEnginePort::kRunning);
    port.Close();
    EXPECT_LE(port.GetState(), 2);
  });
}

}  // namespace
}  // namespace kinolet
