// Heartbeats in virtual time: Warden watching Igniter, Igniter watching Warden.
#include "app_shell/warden/tests/shell_test_device.h"

namespace shelltest {
namespace {

class HeartbeatTest : public ShellDevice {
 protected:
  // Pings received up to and including the first WM_CLOSE (all of them when none came).
  static size_t PingsUntilClose(Recording& r, int64_t* closeMs) {
    // The close time is -1 when no WM_CLOSE came, and the tests use that value to tell that the
    // program was left alone.
    const auto closes = r.Of(ce::WM_CLOSE);
    *closeMs = closes.empty() ? -1 : closes.front().ms;
    size_t pings = 0;
    for (const Got& g : r.Of(shell::WM_AP_HEARTBEAT)) {
      // A ping with the same millisecond as the close still counts, so the tick that both pings
      // and closes is included in the number.
      if (closes.empty() || g.ms <= *closeMs) ++pings;
    }
    return pings;
  }

  // igniterAnswersEvery is 0 for an Igniter that stays silent and 2 for one that answers every
  // other ping. It is set before the program starts, so it holds from the first ping on.
  void StartWardenWithPartners(int igniterAnswersEvery) {
    Record(u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck);
    Record(u"Positor.exe", u"");
    igniter_ = Record(u"Igniter.exe", u"Igniter", shell::kHeartbeatIgniter);
    igniter_->answerEvery = igniterAnswersEvery;
    wynShell_ = Record(u"WynShell.exe", u"");
    WriteModel(ModelText());
    StartProgram(u"Igniter.exe");
    StartProgram(u"Warden.exe");
  }

  std::shared_ptr<Recording> igniter_, wynShell_;
};

// Igniter itself must still have one start at the end: with its window gone, Warden starts
// WynShell.exe in its place.
TEST_F(HeartbeatTest, WardenClosesASilentIgniterOnTheSeventhTickAndStartsTheShellEntry) {
  InHost([&] {
    StartWardenWithPartners(0);
    Wait(30000);
    int64_t closeMs = 0;
    EXPECT_EQ(PingsUntilClose(*igniter_, &closeMs), 7u);
    ASSERT_GT(closeMs, 0);
    EXPECT_FALSE(WindowExists(shell::kTitleIgniter));
    EXPECT_GE(wynShell_->Starts(), 1) << "no window \"Igniter\": the shell entry is started";
    EXPECT_EQ(igniter_->Starts(), 1);
  });
}

TEST_F(HeartbeatTest, IgniterAnsweringEveryOtherPingIsNeverClosed) {
  InHost([&] {
    StartWardenWithPartners(2);
    Wait(60000);
    EXPECT_TRUE(igniter_->Of(ce::WM_CLOSE).empty());
    // 25 pings in 60 s allow an average gap of 2.4 s, which shows that Warden went on asking
    // through the whole run.
    EXPECT_GE(igniter_->Of(shell::WM_AP_HEARTBEAT).size(), 25u);
    EXPECT_EQ(wynShell_->Starts(), 0);
  });
}

// The test starts just Igniter and Warden, so the launcher's first start is already Warden's work.
// After the close, 2100 ms must be enough for one more tick to bring the second.
TEST_F(HeartbeatTest, WardenRestartsAMissingLauncherAtTheNextTick) {
  InHost([&] {
    auto startdeck = Record(u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck);
    Record(u"Positor.exe", u"");
    Record(u"Igniter.exe", u"Igniter", shell::kHeartbeatIgniter);
    WriteModel(ModelText());
    StartProgram(u"Igniter.exe");
    StartProgram(u"Warden.exe");
    Wait(6000);
    ASSERT_EQ(startdeck->Starts(), 1);
    ASSERT_TRUE(Post(shell::kTitleStartdeck, ce::WM_CLOSE));
    Wait(2100);
    EXPECT_EQ(startdeck->Starts(), 2);
    EXPECT_TRUE(WindowExists(shell::kTitleStartdeck));
  });
}

struct IgniterCase {
  const char* name;
  int wardenAnswersEvery;
};

class IgniterHeartbeatTest : public HeartbeatTest, public ::testing::WithParamInterface<IgniterCase> {};

// The roles are turned round here: Warden is the recording program and Igniter is the one under
// test. LumCursor.exe is recorded too, because Igniter is expected to start it once.
TEST_P(IgniterHeartbeatTest, IgniterClosesASilentWardenOnTheFourthTickAndStartsItAgain) {
  InHost([&] {
    auto warden = Record(u"Warden.exe", u"Warden", shell::kHeartbeatWarden);
    warden->answerEvery = GetParam().wardenAnswersEvery;
    auto cursor = Record(u"LumCursor.exe", u"CursorDialog");
    StartProgram(u"Igniter.exe");
    Wait(60000);
    EXPECT_EQ(cursor->Starts(), 1);
    EXPECT_TRUE(WindowExists(shell::kTitleTracewatch)) << "Igniter starts the watcher";
    int64_t closeMs = 0;
    const size_t pings = PingsUntilClose(*warden, &closeMs);
    if (GetParam().wardenAnswersEvery == 0) {
      EXPECT_EQ(pings, 4u);
      // From the first ping to the fourth there are three gaps of 2000 ms, so the close is due
      // 6000 ms after the first ping, give or take 400.
      const auto first = warden->Of(shell::WM_AP_HEARTBEAT).front().ms;
      EXPECT_NEAR(static_cast<double>(closeMs - first), 6000.0, 400.0) << "the 4th ping, 2000 ms apart";
      EXPECT_GE(warden->Starts(), 2) << "the next tick starts Warden again";
    } else {
      EXPECT_EQ(closeMs, -1) << "every other answer keeps Warden alive";
      EXPECT_EQ(warden->Starts(), 1);
    }
  });
}

INSTANTIATE_TEST_SUITE_P(Answers, IgniterHeartbeatTest,
                         ::testing::Values(IgniterCase{"Silent", 0}, IgniterCase{"EveryOther", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// The first second lets the first Igniter open its window and start Warden. The second Igniter
// must then leave no trace: one Warden start, one Igniter window and one Tracewatch window.
TEST_F(HeartbeatTest, SecondIgniterEndsAtOnceAndStartsNoSecondWarden) {
  InHost([&] {
    auto warden = Record(u"Warden.exe", u"Warden", shell::kHeartbeatWarden);
    Record(u"LumCursor.exe", u"CursorDialog");
    StartProgram(u"Igniter.exe");
    Wait(1000);
    StartProgram(u"Igniter.exe");
    Wait(1000);
    EXPECT_EQ(warden->Starts(), 1);
    size_t igniters = 0, watchers = 0;
    for (const auto& w : ce::sim::ListWindows(*device_)) {
      igniters += w.title == u"Igniter";
      watchers += w.title == u"Tracewatch";
    }
    EXPECT_EQ(igniters, 1u);
    EXPECT_EQ(watchers, 1u) << "the second watcher ends at once";
  });
}

}  // namespace
}  // namespace shelltest

namespace shelltest {
namespace {

// Neither Igniter nor Warden is recorded here, so the two programs answer each other's pings.
// WynShell.exe is the sign of failure, as Warden would start it if it had closed Igniter.
TEST_F(HeartbeatTest, RealIgniterAndWardenKeepEachOtherAliveAndRestartAClosedWarden) {
  Record(u"Startdeck.exe", u"Startdeck", shell::kHeartbeatStartdeck);
  Record(u"Positor.exe", u"");
  Record(u"LumCursor.exe", u"CursorDialog");
  auto wynShell = Record(u"WynShell.exe", u"");
  InHost([&] {
    WriteModel(ModelText());
    StartProgram(u"Igniter.exe");
    Wait(60000);
    EXPECT_TRUE(WindowExists(shell::kTitleIgniter));
    EXPECT_TRUE(WindowExists(shell::kTitleWarden));
    EXPECT_EQ(wynShell->Starts(), 0) << "Igniter answered all along";
    // Warden has no recording in this test, so its launches are counted from the lines in the
    // device's debug log.
    auto launches = [this] {
      size_t n = 0;
      for (const auto& line : device_->DebugLog()) n += line.find("Warden launched") != std::string::npos;
      return n;
    };
    EXPECT_EQ(launches(), 1u);
    ASSERT_TRUE(Post(shell::kTitleWarden, ce::WM_CLOSE));
    // Igniter's ticks are 2000 ms apart, so 6000 ms leaves room for the tick that finds Warden
    // gone and for the new window.
    Wait(6000);
    EXPECT_EQ(launches(), 2u) << "the dialog ended on WM_CLOSE and Igniter's next tick started Warden again";
    EXPECT_TRUE(WindowExists(shell::kTitleWarden)) << "Igniter's next tick starts it again";
  });
}

}  // namespace
}  // namespace shelltest
