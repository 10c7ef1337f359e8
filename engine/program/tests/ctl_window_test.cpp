// Narrowing of a channel's Doppler window by the fix's velocity and drift accuracies.
#include <gtest/gtest.h>

#include "engine/program/dsp_chan_prog.h"
#include "engine/base/engine_context.h"
#include "engine/base/code_timing.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/solution/nav_fix.h"

namespace {

constexpr int16_t kWeek = 2300;
constexpr double kTow = 100000.0;
// Same scale as last_fix_stamp: 2300 x 604800 + 100000 = 1391140000 s, which fits 32 bits.
constexpr uint32_t kNow = kWeek * 604800u + 100000u;

struct WindowCase {
  const char* name;
  uint16_t window;
  // Modes 2 and 4 give the same result; mode 5 leaves out the velocity term.
  uint8_t dyn_mode;
  float time_acc;   // last figure of the velocity getter
  float vel_term;   // of the control state
  float drift_acc;  // m/s: 12 m/s is 40.03 ns
  int16_t week;
  // Positive puts the last fix before the measurement time, negative after it. The accepted span
  // is lopsided: 20 s ahead and 59 s back still narrow, 21 s ahead and 60 s back do not.
  double since_fix;  // s
  // Grade 4 allows narrowing by itself; grade 3 needs recent_fix set as well.
  uint32_t fix_grade;
  uint8_t recent_fix;
  uint16_t expected;
};

// Builds fresh records for each case, so nothing carries over from one row to the next, and
// returns the narrowed window in Hz.
uint16_t Window_Of(const WindowCase& c) {
  EngineContext ctx{};
  EngineSettings settings{};
  NavFix fix{};
  ChanMeasSet meas{};
  DspCtlState ctl{};
  CodeTimingRec entry{};
  ctx.settings = &settings;
  ctx.fix = &fix;
  settings.dyn_mode = c.dyn_mode;
  fix.acc[NAV_ACC_TIME] = c.time_acc;
  fix.acc[NAV_ACC_DRIFT] = c.drift_acc;
  meas.week = c.week;
  meas.tow = kTow;
  ctl.vel_term = c.vel_term;
  // The subtraction is done in double, so a negative since_fix moves the stamp forward: -20 gives
  // kNow + 20.
  ctl.last_fix_stamp = static_cast<uint32_t>(kNow - c.since_fix);
  ctl.fix_grade = c.fix_grade;
  ctl.recent_fix = c.recent_fix;
  entry.doppler_window = c.window;
  return Ctl_Calc_Window(&entry, &meas, &ctl, &ctx);
}

}  // namespace

// Velocity: x = 10 - 6 / 3 = 8 m/s, e1 = trunc(8 x 3 x 5.25503547) = 126 Hz.
// Clock: y = 12 x 3.3356409 - 30 = 10.0277 ns/s, e2 = trunc(y x 1e-9 x 1575420000 x 3) = 47 Hz.
TEST(CtlCalcWindow, NarrowsByVelocityAndClockFigures) {
  // Each row changes little from the first, where 500 - 126 - 47 leaves 327. With one term gone
  // the other remains: 500 - 47 = 453 or 500 - 126 = 374. The result stops at 6 Hz: 132 - 126 is
  // already 6, so the clock's 47 takes nothing more, and a figure of 1e30 ends there too.
  const WindowCase cases[] = {
      {"both terms", 500, 2, 10.0f, 6.0f, 12.0f, kWeek, 0, 4, 0, 500 - 126 - 47},
      {"dynamic mode 4 still narrows", 500, 4, 10.0f, 6.0f, 12.0f, kWeek, 0, 4, 0, 327},
      {"dynamic mode 5: clock only", 500, 5, 10.0f, 6.0f, 12.0f, kWeek, 0, 4, 0, 453},
      {"velocity term covers the figure", 500, 2, 2.0f, 6.0f, 12.0f, kWeek, 0, 4, 0, 453},
      {"drift figure below 30 ns", 500, 2, 10.0f, 6.0f, 8.0f, kWeek, 0, 4, 0, 374},
      {"window e + 6 becomes 6", 132, 2, 10.0f, 6.0f, 0.0f, kWeek, 0, 4, 0, 6},
      {"window e + 7 keeps 7", 133, 2, 10.0f, 6.0f, 0.0f, kWeek, 0, 4, 0, 7},
      {"clock term after a floor of 6", 132, 2, 10.0f, 6.0f, 12.0f, kWeek, 0, 4, 0, 6},
      {"huge figure", 800, 2, 1e30f, 0.0f, 0.0f, kWeek, 0, 4, 0, 6},
      {"recent-fix flag instead of grade 4", 500, 2, 10.0f, 6.0f, 12.0f, kWeek, 0, 3, 1, 327},
      {"grade 3 without the flag", 500, 2, 10.0f, 6.0f, 12.0f, kWeek, 0, 3, 0, 500},
      {"fix 20 s ahead", 500, 2, 10.0f, 6.0f, 12.0f, kWeek, -20, 4, 0, 327},
      {"fix 21 s ahead", 500, 2, 10.0f, 6.0f, 12.0f, kWeek, -21, 4, 0, 500},
      {"fix 59 s back", 500, 2, 10.0f, 6.0f, 12.0f, kWeek, 59, 4, 0, 327},
      {"fix 60 s back", 500, 2, 10.0f, 6.0f, 12.0f, kWeek, 60, 4, 0, 500},
      {"no solution week", 500, 2, 10.0f, 6.0f, 12.0f, 1024, 0, 4, 0, 500},
  };
  for (const WindowCase& c : cases) EXPECT_EQ(Window_Of(c), c.expected) << c.name;
}

// When a record is missing the entry's own window must come back unchanged, whichever pointer is
// null.
TEST(CtlCalcWindow, WithoutContextKeepsTheEntryWindow) {
  ChanMeasSet meas{};
  DspCtlState ctl{};
  CodeTimingRec entry{};
  entry.doppler_window = 321;
  meas.week = kWeek;
  ctl.fix_grade = 4;
  EXPECT_EQ(Ctl_Calc_Window(&entry, &meas, &ctl, nullptr), 321);
  EngineContext ctx{};
  EngineSettings settings{};
  ctx.settings = &settings;  // no fix record: figures read 0, nothing to take off
  // Stamp and time of week now agree and the grade is 4, so the fix's age cannot be what keeps the
  // window at 321 in the next call; the missing fix record is.
  ctl.last_fix_stamp = kNow;
  meas.tow = kTow;
  EXPECT_EQ(Ctl_Calc_Window(&entry, &meas, &ctl, &ctx), 321);
  // The last two calls drop the measurements and then the control state, with the other arguments
  // still in place.
  EXPECT_EQ(Ctl_Calc_Window(&entry, nullptr, &ctl, &ctx), 321);
  EXPECT_EQ(Ctl_Calc_Window(&entry, &meas, nullptr, &ctx), 321);
}
