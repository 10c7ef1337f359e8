#include "engine/program/host_sentence_sets.h"

#include <cmath>
#include <string>

#include "ce/kernel.h"
#include "engine/base/engine_constants.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_records.h"
#include "engine/program/host_commands.h"
#include "engine/program/host_fix_output.h"
#include "engine/program/host_state.h"
#include "engine/sentences/host_sentence.h"
#include "engine/sentences/nmea_sentences.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/gps_time.h"

namespace {

// A stamp this share of an interval or less after the last set's belongs to an interval that
// already has its set: the epochs' stamps are an interval apart but for the clock's drift and
// steps of a millisecond, and a set of a silence or a re-initialisation stands for the whole
// interval from its stamp.
constexpr double kFollowShare = 0.95;
// Intervals without an epoch are given their set this long after they are over, so that an
// epoch held up on the link a little is not taken for a missing one.
constexpr uint32_t kQuietGraceMs = 2000;
// At most this many no-fix sets are written before one epoch's: a longer gap is a silence,
// whose sets the main thread has written as it went.
constexpr int kMaxMissedSets = 600;
// An epoch held up on the link, or written a little early, lands at most a few intervals behind the
// last set. A step further (back, or ahead of the time passed) is the engine correcting its own
// time (a week taken anew from the navigation message): the port follows it once the next epoch
// confirms it, or it would stay quiet until the old time came round. A step that the next epoch
// does not confirm is a single epoch's wrong time (a start from the store's time).
constexpr double kCorrectionStepS = 30.0;

double Stamp(const HostFixView& v) { return static_cast<double>(v.week) * kWeekSeconds + v.tow; }

// A time the sets are stamped with is known to the second: a receiver time of this class or
// better, or one with a position (a fix or an estimate, which never goes without a time). A time kept by the device's
// clock while it was off for days is seconds out (its class says so): stamped, the port would run that far ahead of the
// time the engine then reads from the satellites, and go quiet until it came round.
constexpr uint8_t kStampTimeClass = 5;

// A fix time the engine knows: a GPS week it has decoded, not week 0 (January 1980) or the one
// before, which it counts from until then, and a time known to the second.
bool HasTime(const HostFixView& v) {
  if (!v.time_valid || v.week < 1 || !(v.tow >= 0 && v.tow < kWeekSeconds)) return false;
  if (v.time_class < kStampTimeClass && v.pos_grade == 0) return false;
  return Stamp(v) < static_cast<double>(kGpsSecondsMaxValid);
}

uint32_t IntervalMs(const HostFixView& v) {
  const uint32_t i = v.fix_interval_ms;
  return i < 200 ? 1000 : (i > 10000 ? 10000 : i);
}

void WriteText(ce::DWORD port, const std::string& s) { Host_Write_Port(port, s.data(), s.size()); }

// A GGA and an RMC without a fix at stamp_s (GPS seconds, made UTC by `utc`; no time when
// stamp_s is negative).
void WriteNoFixSet(ce::DWORD port, const HostFixView& last, double stamp_s, const HostUtcRule& utc) {
  HostFixView gap = last;
  gap.pos_grade = 0;
  gap.differential = false;
  gap.speed = 0;
  gap.vertical_speed = 0;
  if (stamp_s >= 0) {
    gap.time_valid = true;
    gap.week = static_cast<int32_t>(std::floor(stamp_s / kWeekSeconds));
    gap.tow = stamp_s - static_cast<double>(gap.week) * kWeekSeconds;
    Host_Stamp_Utc(utc, gap.week, gap.tow, &gap.utc_offset, &gap.leap_second);
  } else {
    gap.time_valid = false;
    gap.week = 0;
    gap.tow = 0;
  }
  FixReport report;
  if (Host_Build_FixReport(&gap, &report) != 0) return;
  WriteText(port, Host_Frame_Sentence(Nmea_Gga_Body(report)));
  WriteText(port, Host_Frame_Sentence(Nmea_Rmc_Body(report)));
}

bool QuietSetsAllowed(const HostFixView& v) {
  // A baseband put to sleep, or the periodic mode's pauses, are not intervals of the fix rate.
  return v.on_time_ms == 0 && Dsp_Get_Link_State(Dsp_Get_Link()) != kDspLinkAsleep;
}

}  // namespace

bool Host_Stamp_Follows(double last_s, double epoch_s, double interval_s) {
  return epoch_s - last_s > kFollowShare * interval_s;
}

int Host_Sets_Missed_Before(double last_s, double epoch_s, double interval_s, int missed) {
  // The sets before the epoch's own are stamped a whole number of intervals before it, each
  // following the one before.
  const double room = (epoch_s - last_s) / interval_s - kFollowShare;
  const int fits = room >= 1.0 ? static_cast<int>(std::floor(room)) : 0;
  const int n = missed < 0 ? fits : (missed < fits ? missed : fits);
  return n > kMaxMissedSets ? kMaxMissedSets : n;
}

void Host_Note_Next_Epoch(int32_t steer_ms) {
  HostSetClock& c = Host_State()->set_clock;
  const std::lock_guard lock(c.mu);
  c.next_steer = steer_ms;
  c.steer_noted = true;
}

void Host_Forget_Last_Set() {
  HostSetClock& c = Host_State()->set_clock;
  const std::lock_guard lock(c.mu);
  c.epoch_tick_valid = false;
  c.steer_noted = false;
}

void SendNmeaSentences() {
  HostState* h = Host_State();
  const ce::DWORD port = h->vport.load();
  if (port == 0) return;
  HostFixView view;
  Host_Get_Fix_View(&view);
  Host_Stamp_On_Grid(view.fix_interval_ms, &view);
  if (!HasTime(view)) {
    // The epoch's own set, too, goes without a time it does not know to the second.
    view.time_valid = false;
    view.week = 0;
    view.tow = 0;
  }
  if (view.datum != h->datum_noted && !Geo_Datum_Shift_Known(static_cast<int32_t>(view.datum))) {
    RETAILMSG(1, (u"Positor: datum %u has no known shift from WGS-84: positions on its ellipsoid, unshifted\r\n",
                  static_cast<unsigned>(view.datum)));
  }
  h->datum_noted = view.datum;

  HostSetClock& c = h->set_clock;
  const std::lock_guard lock(c.mu);
  const uint32_t now = ce::GetTickCount();
  const uint32_t interval_ms = IntervalMs(view);
  const double interval_s = interval_ms / 1000.0;
  // Epochs between the last one and this that had no output, before the engine has a time: whole
  // intervals of the baseband's ticks, less the move onto the whole second and the main thread's
  // no-fix sets. Once it has a time the stamps count them.
  int untimed_missed = 0;
  // The main thread has given this epoch's interval its set already (an epoch held up).
  bool covered = false;
  if (c.epoch_tick_valid && c.interval_ms == interval_ms) {
    const int32_t span = static_cast<int32_t>(view.tick - c.epoch_tick) - c.epoch_steer;
    int skipped = span <= 0 ? 0 : static_cast<int>((span + interval_ms / 2) / interval_ms) - 1;
    if (skipped < 0) skipped = 0;
    untimed_missed = skipped > c.quiet_since_epoch ? skipped - c.quiet_since_epoch : 0;
    covered = c.quiet_since_epoch > skipped;
  } else if (c.any) {
    // No epoch's tick to count from (the first epoch after the port opened, or after a
    // re-initialisation): the intervals begun on the port's clock since the last set, less this
    // epoch's own, have none yet (the main thread writes its sets only after a grace).
    const uint32_t begun = (now - c.host_tick) / interval_ms;
    untimed_missed = begun > 1 ? static_cast<int>(begun > kMaxMissedSets ? kMaxMissedSets : begun) - 1 : 0;
  }
  c.quiet_since_epoch = 0;
  c.epoch_tick_valid = c.steer_noted;
  c.epoch_tick = view.tick;
  c.epoch_steer = c.next_steer;
  c.steer_noted = false;
  c.interval_ms = interval_ms;
  c.view = view;

  if (HasTime(view)) {
    const double stamp = Stamp(view);
    const double passed_s = static_cast<double>(now - c.host_tick) / 1000.0;
    const bool jump =
        c.timed && (c.stamp_s - stamp > kCorrectionStepS || stamp - c.stamp_s > kCorrectionStepS + passed_s);
    const bool confirmed = jump && c.jump_pending && Host_Stamp_Follows(c.jump_stamp_s, stamp, interval_s) &&
                           stamp - c.jump_stamp_s < kCorrectionStepS;
    if (jump && !confirmed) {
      // Held for the next epoch: this interval's set goes on the port's clock.
      c.jump_pending = true;
      c.jump_stamp_s = stamp;
      c.stamp_s += interval_s;
      WriteNoFixSet(port, view, c.stamp_s, c.utc);
      c.host_tick = now;
      return;
    }
    c.jump_pending = false;
    const bool corrected = confirmed;
    if (corrected) c.timed = false;
    if (c.timed && !Host_Stamp_Follows(c.stamp_s, stamp, interval_s)) {
      // Its interval already has a set (written while the epoch was held up, or one of a silence
      // or re-initialisation whose stamps run on another phase), or the engine's time stepped
      // back by less than a correction: the port has given the sets up to its last stamp
      // already, and the epochs that follow get theirs once their time passes it. A set on the
      // port's clock here would keep the port that far ahead of every later epoch, and none
      // would show its fix again.
      c.host_tick = now;
      return;
    }
    if (c.timed) {
      // Every interval between the last stamp and the engine's gets its set. The baseband's ticks
      // do not count them: after stamps of the port's clock they say nothing of those intervals,
      // and an epoch whose time was a second behind (taken from stale reports) and then put right
      // has a stamp a second further on than its tick, whose interval has no set yet.
      const int n = Host_Sets_Missed_Before(c.stamp_s, stamp, interval_s, -1);
      for (int k = n; k >= 1; --k) WriteNoFixSet(port, view, stamp - k * interval_s, view.utc);
    } else if (!corrected) {
      // The first epoch with a time: the intervals skipped just before it, without a time.
      for (int k = 0; k < untimed_missed && k < kMaxMissedSets; ++k) WriteNoFixSet(port, view, -1.0, view.utc);
    }
    c.timed = true;
    c.port_stamped = false;
    c.stamp_s = stamp;
    c.utc = view.utc;
    FixReport report;
    if (Host_Build_FixReport(&view, &report) == 0) {
      for (const std::string& s : Host_Build_Nmea_Sentences(report)) WriteText(port, s);
    }
  } else if (c.timed) {
    // The engine lost its time (a re-initialisation): the port's clock goes on from the last
    // stamp, so that stamps never go empty or run backwards, and every interval begun since the
    // last set (the main thread writes those of a silence only after a grace) gets its own. The
    // epochs of a re-initialisation run on a phase of their own: an epoch part-way into an
    // interval belongs to it, not to the next, or the stamps run ahead of the time the engine
    // finds and the interval that meets it is left without a set.
    const double elapsed = static_cast<double>(now - c.host_tick) / interval_ms;
    const int steps = elapsed < 1.0 ? 1 : static_cast<int>(std::floor(elapsed + (1.0 - kFollowShare)));
    for (int k = 0; k < steps && k < kMaxMissedSets; ++k) {
      c.stamp_s += interval_s;
      WriteNoFixSet(port, view, c.stamp_s, c.utc);
    }
    c.port_stamped = true;
  } else if (covered) {
    // The main thread's sets reach this epoch's interval, and the port's clock stays on the last
    // of them: the epochs held up behind this one stand for the intervals after it.
    return;
  } else if (c.any && (now - c.host_tick + interval_ms / 2) / interval_ms == 0) {
    // Epochs that come in a burst (their reports held up on the line) before the engine knows
    // the time: the port's clock, not the baseband's ticks, counts the sets of those without a
    // time, so the intervals whose sets were written while they were held up get none again.
    return;
  } else {
    // Before the engine knows the time the intervals its baseband's ticks show were skipped (an
    // epoch whose closing report was lost) get their sets all the same, as far as the port's
    // clock has intervals without one.
    if (c.any) {
      const int port_begun = static_cast<int>((now - c.host_tick + interval_ms / 2) / interval_ms);
      if (untimed_missed > port_begun - 1) untimed_missed = port_begun - 1;
    }
    for (int k = 0; k < untimed_missed && k < kMaxMissedSets; ++k) WriteNoFixSet(port, view, -1.0, view.utc);
    FixReport report;
    if (Host_Build_FixReport(&view, &report) == 0) {
      for (const std::string& s : Host_Build_Nmea_Sentences(report)) WriteText(port, s);
    }
    // An epoch held up on the line takes the first interval without a set, not the one it came
    // in: while more than half an interval is still left beyond the sets written, the port's clock
    // moves on only by them, so that the epochs held up behind this one get theirs (a burst of
    // them would otherwise leave their intervals without one, and so would the next epoch on
    // time after one held up more than half an interval); once it has caught up it comes to this
    // epoch.
    const uint32_t written = static_cast<uint32_t>(untimed_missed + 1);
    if (c.any && now - c.host_tick >= written * interval_ms + interval_ms / 2) {
      c.host_tick += written * interval_ms;
      return;
    }
  }
  c.any = true;
  c.host_tick = now;
}

void Host_Open_Sets(const HostFixView& start) {
  HostSetClock& c = Host_State()->set_clock;
  const std::lock_guard lock(c.mu);
  // An epoch written as the port opened has started the count already.
  if (c.any) return;
  c.any = true;
  c.host_tick = ce::GetTickCount();
  c.interval_ms = IntervalMs(start);
  c.view = start;
}

void Host_Write_Quiet_Sets() {
  HostState* h = Host_State();
  HostSetClock& c = h->set_clock;
  const std::lock_guard lock(c.mu);
  const ce::DWORD port = h->vport.load();
  if (port == 0 || !c.any || !QuietSetsAllowed(c.view)) return;
  const uint32_t now = ce::GetTickCount();
  const uint32_t grace = kQuietGraceMs > c.interval_ms ? kQuietGraceMs : c.interval_ms;
  while (now - c.host_tick >= c.interval_ms + grace) {
    c.host_tick += c.interval_ms;
    ++c.quiet_since_epoch;
    c.steer_noted = false;
    if (c.timed) {
      c.stamp_s += c.interval_ms / 1000.0;
      WriteNoFixSet(port, c.view, c.stamp_s, c.utc);
    } else {
      WriteNoFixSet(port, c.view, -1.0, c.utc);
    }
  }
}
