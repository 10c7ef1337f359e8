// The baseband-control decisions: channel-control level and "COMD" 25, 26 and 27.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/base/dbg_registers.h"
#include "engine/epoch/ctl_decisions.h"
#include "engine/epoch/tests/epoch_fixture.h"

namespace {

using Ctl = EpochFixture;
using Cmds = std::vector<std::string>;

// ---- "COMD" 25 ----

struct Comd25Case {
  const char* name;
  uint8_t value;
  // Returned by the stubs; the rows use 1 for enough data for a fix and 2 for little data.
  int readiness;
  bool first_fix;
  int grade;
  int locked;     // channels with SV and lock byte >= 64
  uint8_t level;  // their level
  bool weak;
  // Also decides the expected command: a row whose result equals its starting value must send
  // nothing.
  uint8_t expect;
};

// Neighbouring rows differ in one deciding input. Four locked channels at grade 5 give 0 and three
// give 3; with little data and the weak flag set, level 30 gives 2 and level 33 gives 1. A
// starting value of 0 must stay 0 whatever the data say.
TEST_F(Ctl, Comd25) {
  const Comd25Case cases[] = {
      {"7 with a fix keeps 7", 7, 0, true, 4, 2, 40, false, 7},
      {"3 with a fix keeps 3", 3, 0, true, 4, 2, 40, false, 3},
      {"1 with a fix", 1, 0, true, 4, 2, 40, false, 3},
      {"0 never moves", 0, 1, false, 0, 0, 0, false, 0},
      {"data for a fix", 2, 1, false, 0, 0, 0, false, 5},
      {"little data, weak", 5, 2, false, 0, 2, 30, true, 2},
      {"little data, strong level", 5, 2, false, 0, 2, 33, true, 1},
      {"little data, not weak", 5, 2, false, 0, 2, 30, false, 1},
      {"strong", 3, 0, true, 5, 4, 40, false, 0},
      {"three locked is not strong", 1, 0, true, 5, 3, 40, false, 3},
      {"strong needs a first fix", 5, 1, false, 5, 4, 40, false, 5},
  };
  for (const Comd25Case& c : cases) {
    // Rows share one test body, so the fixture is set up again for each; otherwise the value and
    // the records of one row would leak into the next.
    SetUp();
    ctx->ctl->comd25_value = c.value;
    ctx->ctl->weak_signal = c.weak ? 1 : 0;
    Stubs().readiness = c.readiness;
    pos.first_fix_tick = c.first_fix ? 5000 : 0;
    fix.pos_grade = c.grade;
    for (int ch = 0; ch < c.locked; ++ch) {
      meas.sv[ch] = static_cast<uint8_t>(ch + 1);
      meas.lock_byte[ch] = 64;
      meas.level[ch] = c.level;
    }
    meas.lock_byte[10] = 63;  // an unlocked channel's level does not count
    meas.level[10] = 50;
    Ctl_Update_Comd25(ctx);
    EXPECT_EQ(ctx->ctl->comd25_value, c.expect) << c.name;
    const Cmds expect = c.expect == c.value ? Cmds{} : Cmds{"COMD 25 " + std::to_string(c.expect)};
    EXPECT_EQ(Commands(), expect) << c.name;
  }
}

// ---- "COMD" 26 ----

struct Comd26Case {
  const char* name;
  // Milliseconds after pos.restart_tick, not an absolute tick.
  uint32_t dt;
  uint8_t aid_kind;
  bool strong_channel;
  bool first_fix;
  int readiness;
  bool on;
  // Expected comd26_wait_ms, the wait that applied at switch-on; it stays 0 in rows that do not
  // switch on.
  uint32_t wait;
};

// Sets the four status fields together that make a channel count as strong for these tests. Rows
// without it expect the short wait of 20 s instead of 90 s.
void MakeStrong(DspChanStatus* s, uint8_t sv) {
  s->sv = sv;
  s->lock = 64;
  s->state = 5;
  s->lock_a = 5000;
}

// The waits are exclusive: 90000 ms is still off and 90001 is on. The window closes at 900 s,
// where 899999 still switches on and 900000 does not. An aid kind of 2 shortens the wait to 50 s,
// and a first fix or a readiness of 2 keeps the check off even when the time is right.
TEST_F(Ctl, Comd26SwitchOn) {
  const Comd26Case cases[] = {
      {"after 90 s", 90001, 0, true, false, 1, true, 90000},
      {"at 90 s", 90000, 0, true, false, 1, false, 0},
      {"no strong channel after 20 s", 20001, 0, false, false, 1, true, 20000},
      {"no strong channel at 20 s", 20000, 0, false, false, 1, false, 0},
      {"assisted after 50 s", 50001, 2, true, false, 1, true, 50000},
      {"just before 900 s", 899999, 0, true, false, 1, true, 90000},
      {"900 s", 900000, 0, true, false, 1, false, 0},
      {"900 s without strong", 900000, 0, false, false, 1, false, 0},
      {"later", 1500000, 0, false, false, 1, false, 0},
      {"first fix", 90001, 0, true, true, 1, false, 0},
      {"little data", 90001, 0, true, false, 2, false, 0},
  };
  for (const Comd26Case& c : cases) {
    SetUp();
    fix.valid = 1;
    fix.restored = 1;
    ctx->ctl->aid_kind = c.aid_kind;
    Stubs().readiness = c.readiness;
    pos.first_fix_tick = c.first_fix ? 1000 : 0;
    // The nonzero base proves that the wait counts from the restart. In the row at 90 s the tick
    // is 91000, which would switch on if it were counted from zero.
    pos.restart_tick = 1000;
    ctx->rx_time->tick = 1000 + c.dt;
    if (c.strong_channel) MakeStrong(&ctx->chan_raw->status[0], 9);
    Ctl_Update_Comd26(ctx);
    EXPECT_EQ(ctx->ctl->comd26_on, c.on ? 1 : 0) << c.name;
    EXPECT_EQ(ctx->ctl->comd26_wait_ms, c.wait) << c.name;
    EXPECT_EQ(Commands(), c.on ? Cmds{"COMD 26 1"} : Cmds{}) << c.name;
  }
}

// At tick 100000 with a restart tick of 0 the 90 s wait is over, so time is not what holds the
// check off here; the position is neither restored nor aided.
TEST_F(Ctl, Comd26InactiveWithoutRestoredOrAidedPosition) {
  fix.valid = 1;
  fix.restored = 0;
  ctx->ctl->aid_kind = 0;
  Stubs().readiness = 1;
  ctx->rx_time->tick = 100000;
  Ctl_Update_Comd26(ctx);
  EXPECT_EQ(ctx->ctl->comd26_on, 0);
}

// Starts each test with the check already switched on and a valid, restored position in place. The
// tests then add channels and see whether the position is confirmed, kept or dropped.
class Comd26Check : public EpochFixture {
 protected:
  void SetUp() override {
    EpochFixture::SetUp();
    fix.valid = 1;
    fix.restored = 1;
    fix.pos_grade = 5;
    fix.fix_mode = 3;
    Stubs().readiness = 1;
    // The position a dropped start falls back to, in radians; WrongStartPosition looks for these
    // values in the fix.
    Stubs().start_lat = 0.5;
    Stubs().start_lon = -0.25;
    pos.restart_tick = 0;
    // With the restart at 0 and a wait of 90000 ms, the check has been active for 10000 ms.
    ctx->rx_time->tick = 100000;
    ctx->ctl->comd26_on = 1;
    ctx->ctl->comd26_wait_ms = 90000;
    // SVs 3, 9 and 12 are in one plan list, 17 and 21 in the other. An SV in neither, such as 30,
    // counts as evidence against the position.
    Stubs().direct = {3, 9, 12};
    Stubs().candidate = {17, 21};
    // Set beforehand so that a dropped position can be seen to clear both the request and the
    // hold.
    flags.req[4] = 1;
    flags.hold = 1;
  }
  // A strong channel on sv whose measured Doppler is the predicted one + diff (Hz).
  void Channel(int ch, uint8_t sv, int diff, uint16_t tolerance) { Predicted(ch, sv, 1000, 1000.0 + diff, tolerance); }
  // A strong channel on sv: predicted Doppler (Hz) and window, measured Doppler in Hz.
  void Predicted(int ch, uint8_t sv, int16_t predicted, double measured_hz, uint16_t window) {
    MakeStrong(&ctx->chan_raw->status[ch], sv);
    Stubs().timing_valid[sv] = true;
    Stubs().predicted[sv] = predicted;
    Stubs().tolerance[sv] = window;
    ctx->chan_raw->meas[ch].value12 = 0x1234;  // an unrelated 16-bit field
    // The raw Doppler has 65536 counts per Hz, so 1020 Hz is stored as 66846720. The type limits
    // the measured value to just under 32768 Hz either way.
    ctx->chan_raw->meas[ch].doppler = static_cast<int32_t>(std::lround(measured_hz * 65536.0));
  }
};

// Differences of 20, -99 and 5 Hz are all below 100 in size, which makes three good channels,
// enough to confirm. SV 17 comes from the candidate list, so both lists count. The first call only
// records the confirmation; the command goes out on the second.
TEST_F(Comd26Check, ThreeGoodChannelsConfirm) {
  Channel(0, 3, 20, 50);
  Channel(1, 9, -99, 50);
  Channel(2, 17, 5, 50);
  Ctl_Update_Comd26(ctx);
  EXPECT_EQ(ctx->ctl->comd26_confirmed, 1);
  EXPECT_EQ(ctx->ctl->comd26_result, 0);
  EXPECT_EQ(ctx->ctl->comd26_active_ms, 10000u);
  EXPECT_EQ(Dbg_Get_Code(7), 0);
  EXPECT_TRUE(Commands().empty());
  // Confirmed: the check ends and the baseband is told so.
  Ctl_Update_Comd26(ctx);
  EXPECT_EQ(Commands(), Cmds{"COMD 26 0"});
  EXPECT_EQ(ctx->ctl->comd26_finished, 1);
}

// The 120 Hz channel lies between the two limits: too far off to be good, yet inside the 150 Hz
// that a window of 50 allows. The position is therefore neither confirmed nor dropped.
TEST_F(Comd26Check, TwoGoodChannelsDoNotConfirm) {
  Channel(0, 3, 20, 50);
  Channel(1, 9, 120, 50);  // within tolerance, not good
  Channel(2, 17, 5, 50);
  Ctl_Update_Comd26(ctx);
  EXPECT_EQ(ctx->ctl->comd26_confirmed, 0);
  EXPECT_EQ(ctx->ctl->comd26_result, 0);
}

struct WrongCase {
  // The expected debug code 7 is 1 for an SV outside the plan lists, 2 for a Doppler too far off
  // and 0 when the position is kept.
  const char* name;
  uint8_t sv;
  int diff;
  uint8_t dyn_mode;
  uint8_t code;
};

// One bad channel is enough to drop the position. With a window of 50 a difference of 151 Hz fails
// in either direction; under dyn_mode 6 the same 151 passes and 251 fails. SV 30 fails with no
// difference at all, since it is in neither list.
TEST_F(Comd26Check, WrongStartPosition) {
  const WrongCase cases[] = {
      {"unlisted SV", 30, 0, 0, 1},
      {"range beyond tolerance", 9, 151, 0, 2},
      {"range beyond tolerance, negative", 9, -151, 0, 2},
      {"range within the dynamic widening", 9, 151, 6, 0},
      {"range beyond the dynamic widening", 9, 251, 6, 2},
  };
  for (const WrongCase& c : cases) {
    SetUp();
    ctx->settings->dyn_mode = c.dyn_mode;
    pos.first_fix_tick = 0;
    Channel(0, c.sv, c.diff, 50);
    Ctl_Update_Comd26(ctx);
    EXPECT_EQ(Dbg_Get_Code(7), c.code) << c.name;
    // A tolerated channel must leave the check running and request no reset.
    if (c.code == 0) {
      EXPECT_EQ(ctx->ctl->comd26_on, 1) << c.name;
      EXPECT_EQ(pos.reset.flag, 0) << c.name;
      continue;
    }
    EXPECT_EQ(Commands(), Cmds{"COMD 26 0"}) << c.name;
    EXPECT_EQ(ctx->ctl->comd26_on, 0) << c.name;
    EXPECT_EQ(ctx->ctl->comd26_finished, 1) << c.name;
    EXPECT_EQ(ctx->ctl->comd26_result, 0) << c.name;
    // Dropping the position clears its validity, mode and grade together, so the replaced
    // coordinates cannot pass for a fix.
    EXPECT_EQ(fix.valid, 0) << c.name;
    EXPECT_EQ(fix.fix_mode, 0) << c.name;
    EXPECT_EQ(fix.pos_grade, 0) << c.name;
    EXPECT_DOUBLE_EQ(fix.sol.lat, 0.5) << c.name;
    EXPECT_DOUBLE_EQ(fix.sol.lon, -0.25) << c.name;
    // On the WGS-84 ellipsoid at the start position.
    const double r =
        std::sqrt(fix.sol.pos[0] * fix.sol.pos[0] + fix.sol.pos[1] * fix.sol.pos[1] + fix.sol.pos[2] * fix.sol.pos[2]);
    // At latitude 0.5 rad the ellipsoid's radius is about 6373.2 km. The 5 km margin is tight
    // enough to reject a sphere of the equatorial radius, 6378137 m, which is 5137 m from the
    // expected value.
    EXPECT_NEAR(r, 6373000.0, 5000.0) << c.name;
    // The Cartesian position must agree with the longitude, not just have the right length.
    EXPECT_NEAR(std::atan2(fix.sol.pos[1], fix.sol.pos[0]), -0.25, 1e-12) << c.name;
    EXPECT_EQ(pos.reset.flag, 1) << c.name;
    EXPECT_EQ(pos.reset.reason, PosResetReason::kStartPosWrong) << c.name;
    EXPECT_EQ(flags.req[4], 0) << c.name;
    EXPECT_EQ(flags.hold, 0) << c.name;
    // The whole call list is compared, so the plan must be reset exactly once and no other
    // recorded stub may run.
    EXPECT_EQ(Stubs().calls, std::vector<std::string>{"Acq_Reset_Plan"}) << c.name;
  }
}

// Warm start from a stored position: the predictions of the plan are the Dopplers seen from
// that position, the channels measure the Dopplers seen from where the receiver really is.
struct WarmStartCase {
  const char* name;
  // Predictions are whole Hz while measurements have fractions, which is what the rounding rows
  // depend on.
  int16_t predicted[3];  // Hz
  double measured[3];    // Hz
  bool dropped;
  bool confirmed;
};

// The right position gives differences of 14.3, -19.8 and 20.9 Hz and is confirmed; the distant
// one gives 574.6, 440.0 and -299.5 and is dropped. Fractions are cut toward zero: -150.9 counts
// as 150 and is kept, where rounding would make it 151. Differences that come to 100 are not good,
// since good means below 100.
TEST_F(Comd26Check, WarmStartDropsOnlyAStalePosition) {
  const WarmStartCase cases[] = {
      {"stored position right", {-2875, 1210, 3400}, {-2860.7, 1190.2, 3420.9}, false, true},
      {"right, all approaching", {2875, 1210, 3400}, {2860.7, 1290.2, 3420.9}, false, true},
      {"stored position 1000 km away", {-2875, 1210, 3400}, {-2300.4, 1650.0, 3100.5}, true, false},
      {"one channel 151 Hz off", {-1000, 1210, 3400}, {-1151.0, 1210.0, 3400.0}, true, false},
      {"150.9 Hz off counts as 150", {-1000, 1210, 3400}, {-1150.9, 1210.0, 3400.0}, false, false},
      {"differences of 100 are not good", {-1000, 1210, 3400}, {-1100.5, 1110.0, 3300.0}, false, false},
  };
  for (const WarmStartCase& c : cases) {
    SetUp();
    // All three SVs are in the plan lists, so only the Doppler differences decide the outcome.
    const uint8_t svs[3] = {3, 9, 17};
    for (int ch = 0; ch < 3; ++ch) Predicted(ch, svs[ch], c.predicted[ch], c.measured[ch], 50);
    Ctl_Update_Comd26(ctx);
    EXPECT_EQ(Dbg_Get_Code(7), c.dropped ? 2 : 0) << c.name;
    EXPECT_EQ(fix.valid, c.dropped ? 0 : 1) << c.name;
    EXPECT_EQ(pos.reset.flag, c.dropped ? 1 : 0) << c.name;
    EXPECT_EQ(ctx->ctl->comd26_confirmed, c.confirmed ? 1 : 0) << c.name;
  }
}

// ---- "COMD" 27 ----

void UseChannels(NavFix* fix, int n, uint8_t level) {
  // Fills channels 0 to n-1 with SVs 1 to n; channels from n on keep what they had.
  for (int ch = 0; ch < n; ++ch) {
    fix->chan_sv[ch] = static_cast<uint8_t>(ch + 1);
    fix->chan_used[ch] = 1;
    fix->chan_cn0[ch] = level;
  }
}

// Follows the weak mode through one full cycle, each call standing for one epoch. Nine weak epochs
// leave it off and the tenth switches it on. The state carries over from step to step, so the
// steps cannot be reordered.
TEST_F(Ctl, Comd27WeakModeAfterTenWeakEpochs) {
  fix.pos_grade = 4;
  UseChannels(&fix, 5, 20);
  for (int i = 0; i < 9; ++i) Ctl_Update_Comd27(ctx);
  EXPECT_EQ(ctx->ctl->comd27_on, 0);
  EXPECT_TRUE(Commands().empty());
  Ctl_Update_Comd27(ctx);
  EXPECT_EQ(ctx->ctl->comd27_on, 1);
  EXPECT_EQ(Commands(), Cmds{"COMD 27 1"});
  // Stays on while at most one channel reaches 26 dB-Hz.
  fix.chan_cn0[0] = 40;
  Ctl_Update_Comd27(ctx);
  EXPECT_EQ(ctx->ctl->comd27_on, 1);
  // Two strong channels end it and mark the weak signal; still weak: no reset yet.
  fix.chan_cn0[1] = 40;
  Ctl_Update_Comd27(ctx);
  EXPECT_EQ(ctx->ctl->comd27_on, 0);
  EXPECT_EQ(Commands(), Cmds{"COMD 27 0"});
  EXPECT_EQ(ctx->ctl->weak_signal, 1);
  EXPECT_EQ(pos.reset.flag, 0);
  // Every used channel above 32 dB-Hz: one filter reset.
  UseChannels(&fix, 5, 40);
  Ctl_Update_Comd27(ctx);
  EXPECT_EQ(pos.reset.flag, 1);
  EXPECT_EQ(pos.reset.reason, PosResetReason::kWeakSignalEnd);
  // Cleared by hand so that a second reset request would show; the end of the weak signal must ask
  // for just one.
  pos.reset.flag = 0;
  Ctl_Update_Comd27(ctx);
  EXPECT_EQ(pos.reset.flag, 0);
}

// Two channels at 22 are enough to keep the confirm count at 0, even over 20 calls, twice the
// number that switches the mode on in the test above.
TEST_F(Ctl, Comd27NotWithTwoChannelsAt22) {
  fix.pos_grade = 5;
  UseChannels(&fix, 5, 20);
  fix.chan_cn0[0] = 22;
  fix.chan_cn0[1] = 22;
  for (int i = 0; i < 20; ++i) Ctl_Update_Comd27(ctx);
  EXPECT_EQ(ctx->ctl->comd27_on, 0);
  EXPECT_EQ(ctx->ctl->comd27_confirm, 0);
}

TEST_F(Ctl, Comd27MovingHoldsOff) {
  // Moving at 5 m/s with a strong channel for more than 30 epochs: held off for 1800 epochs.
  fix.pos_grade = 5;
  fix.sol.speed_3d = 5.0f;
  fix.sol.tick = 100000;
  pos.first_fix_tick = 50000;
  UseChannels(&fix, 5, 20);
  fix.chan_cn0[4] = 30;  // max 30, one channel above 26
  // The 31st call takes the trend past 30 and starts the hold of 1800, which has already lost one
  // epoch when it is read.
  for (int i = 0; i < 31; ++i) Ctl_Update_Comd27(ctx);
  EXPECT_EQ(ctx->ctl->comd27_trend, 31);
  EXPECT_EQ(ctx->ctl->comd27_hold, 1799);
  EXPECT_EQ(ctx->ctl->comd27_on, 0);
  fix.sol.speed_3d = 0.0f;
  // 1799 less 1798 calls leaves 1, so the mode is checked in the last held epoch.
  for (int i = 0; i < 1798; ++i) Ctl_Update_Comd27(ctx);
  EXPECT_EQ(ctx->ctl->comd27_hold, 1);
  EXPECT_EQ(ctx->ctl->comd27_on, 0);
  // Eleven calls cover the last epoch of the hold and the ten weak epochs needed to switch on.
  for (int i = 0; i < 11; ++i) Ctl_Update_Comd27(ctx);
  EXPECT_EQ(ctx->ctl->comd27_on, 1);
}

// ---- Channel control ----

struct ChnlCase {
  const char* name;
  int grade;
  bool forced;
  float hacc;
  int n;           // channels with lock >= 150
  // Sizes of the direct and the candidate list, in that order.
  int l1, l2;      // list sizes
  uint32_t since;  // ms since the level's start tick
  uint8_t expect;
};

// Forced control gives level 2 even with poor accuracy and no channels, while an accuracy of 30
// gives 0 both early and late. Five locked channels against a direct list of 7 give level 1,
// against a list of 8 level 0. Level 2 needs time as well: eight channels reach it 15000 ms after
// the start tick but get only 1 after 5000 ms.
TEST_F(Ctl, ChannelControlLevel) {
  const ChnlCase cases[] = {
      {"forced with 2-D", 4, true, 100.0f, 0, 10, 5, 0, 2},
      {"no 3-D fix", 4, false, 10.0f, 8, 8, 0, 20000, 0},
      {"rule A: six", 5, false, 20.0f, 6, 12, 3, 0, 1},
      {"rule A: nothing missing", 5, false, 20.0f, 3, 5, 0, 0, 1},
      {"rule A: five, two missing", 5, false, 20.0f, 5, 7, 3, 0, 1},
      {"rule A: five, three missing", 5, false, 20.0f, 5, 8, 3, 0, 0},
      {"rule A: poor accuracy", 5, false, 30.0f, 6, 6, 0, 0, 0},
      {"eight later", 5, false, 20.0f, 8, 12, 3, 15000, 2},
      {"eight early", 5, false, 20.0f, 8, 12, 3, 5000, 1},
      {"one missing later", 5, false, 20.0f, 4, 5, 0, 15000, 2},
      {"two missing later: rule A", 5, false, 20.0f, 4, 6, 0, 15000, 1},
      {"poor accuracy later", 5, false, 30.0f, 8, 8, 0, 15000, 0},
  };
  for (const ChnlCase& c : cases) {
    SetUp();
    ctx->ctl->chnl_word = kCtlChnlWordStart;
    ctx->settings->forced_control = c.forced ? 1 : 0;
    fix.pos_grade = c.grade;
    fix.acc[NAV_ACC_HORIZ] = c.hacc;
    fix.sol.tick = 200000;
    ctx->ctl->level_start_tick = 200000 - c.since;
    for (int ch = 0; ch < c.n; ++ch) {
      fix.chan_sv[ch] = static_cast<uint8_t>(ch + 1);
      fix.chan_lock[ch] = 150;
    }
    // Channel 15 lies beyond the eight channels a row can fill, and its count is one short of the
    // limit.
    fix.chan_sv[15] = 31;  // lock below 150: not counted
    fix.chan_lock[15] = 149;
    // One SV is repeated to fill each list, as the rows vary only the list sizes.
    Stubs().direct.assign(static_cast<size_t>(c.l1), 1);
    Stubs().candidate.assign(static_cast<size_t>(c.l2), 2);
    Ctl_Update_Chnl_Ctrl(ctx);
    EXPECT_EQ(ctx->ctl->level, c.expect) << c.name;
    static const uint16_t kLow[] = {14, 6, 2, 0};
    // The level shows in the low four bits of the word, 14 for level 0, 6 for level 1 and 2 for
    // level 2, so each step clears one more bit. The upper twelve bits must survive.
    EXPECT_EQ(ctx->ctl->chnl_word, (kCtlChnlWordStart & 0xFFF0) | (c.expect == 0 ? 14 : kLow[c.expect])) << c.name;
  }
}

// The start tick is taken from the fix once the grade reaches 5 and goes back to 0 at grade 3, so
// the delay before level 2 starts again after the fix is lost.
TEST_F(Ctl, ChannelControlStartTickFollowsThe3dFix) {
  fix.pos_grade = 5;
  fix.sol.tick = 77000;
  Ctl_Update_Chnl_Ctrl(ctx);
  EXPECT_EQ(ctx->ctl->level_start_tick, 77000u);
  fix.pos_grade = 3;
  Ctl_Update_Chnl_Ctrl(ctx);
  EXPECT_EQ(ctx->ctl->level_start_tick, 0u);
}

// Each row starts from conditions that alone give level 2: grade 5, good accuracy, ten locked
// channels for a direct list of ten, and 100000 ms since the start tick. Any lower result
// therefore comes from the SBAS rule. A lock count of 60 makes a channel busy and 40 does not.
TEST_F(Ctl, ChannelControlLeavesRoomForSbas) {
  struct Case {
    uint8_t ch11_lock, ch12_lock;
    uint8_t ch10_sv;
    uint8_t expect;
  } cases[] = {
      {60, 0, 5, 1},     // channel 11 busy: 2 becomes 1
      {60, 60, 5, 0},    // channel 12 busy too: 0
      {40, 0, 5, 2},     // lock counts too low
      {60, 60, 129, 2},  // the GEO is already on channel 10
  };
  for (const Case& c : cases) {
    SetUp();
    ctx->ctl->level = 2;
    ctx->ctl->chnl_word = kCtlChnlWordStart;
    ctx->settings->sbas_on = 1;
    geo.prn = 129;
    fix.pos_grade = 5;
    fix.acc[NAV_ACC_HORIZ] = 10.0f;
    fix.sol.tick = 200000;
    ctx->ctl->level_start_tick = 100000;
    for (int ch = 0; ch < 10; ++ch) {
      fix.chan_sv[ch] = static_cast<uint8_t>(ch + 1);
      fix.chan_lock[ch] = 200;
    }
    // SV 129 matches geo.prn, so the last row needs no free channel although both others are busy.
    fix.chan_sv[10] = c.ch10_sv;
    fix.chan_sv[11] = 20;
    fix.chan_lock[11] = c.ch11_lock;
    fix.chan_sv[12] = 21;
    fix.chan_lock[12] = c.ch12_lock;
    Stubs().direct.assign(10, 1);
    Ctl_Update_Chnl_Ctrl(ctx);
    EXPECT_EQ(ctx->ctl->level, c.expect) << int(c.ch11_lock) << " " << int(c.ch12_lock) << " " << int(c.ch10_sv);
  }
}

}  // namespace
