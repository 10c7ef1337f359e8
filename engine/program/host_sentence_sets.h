// The sentence sets on the applications' port: one set per fix interval, stamps strictly
// increasing, a no-fix set (a GGA and an RMC) for every interval the engine lives through
// without an epoch of its own: an epoch whose closing report was lost, a stall, a silence of
// the baseband or a re-initialisation.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/program/host_fix_view.h"

// What the port has been given (guarded by mu: the engine thread writes the epochs' sets, the
// main thread those of intervals without an epoch).
struct HostSetClock {
  std::mutex mu;
  bool any = false;    // the port is open: every interval gets its set from here on
  bool timed = false;  // a set with a time was written: stamp_s holds the last one
  double stamp_s = 0;  // GPS seconds (week x 604800 + time of week) of the last timed set
  // How the last timed set's GPS time became UTC: the stamps the port's clock goes on with keep
  // it, whatever the engine holds while it has lost its time, and a leap second among them reads
  // 23:59:60 as the epochs' would.
  HostUtcRule utc{};
  // The last set is an epoch's without a time, stamped on the port's clock: the engine's next
  // time may lie an interval or two off it either way.
  bool port_stamped = false;
  uint32_t host_tick = 0;  // host tick (ms) to which the last set belongs
  uint32_t interval_ms = 1000;
  // The baseband's tick of the last epoch written, and the ms by which its "NEXT" moved the next
  // epoch off the interval's grid; not valid after a set written without an epoch or a
  // re-initialisation.
  bool epoch_tick_valid = false;
  uint32_t epoch_tick = 0;
  int32_t epoch_steer = 0;
  bool steer_noted = false;   // the epoch under way has sent its "NEXT", moved by next_steer
  int quiet_since_epoch = 0;  // no-fix sets the main thread wrote since the last epoch's
  // A stamp far from the port's clock, taken only when the next epoch follows it.
  bool jump_pending = false;
  double jump_stamp_s = 0;
  int32_t next_steer = 0;
  HostFixView view{};  // the last epoch's, for the no-fix sets
};

// Writes the epoch's set (engine thread), after the no-fix sets of the epochs just before it
// that had none. A set whose stamp would not follow the last one is left out.
void SendNmeaSentences();
// Writes a no-fix set for each interval that has passed without an epoch (main thread, often).
void Host_Write_Quiet_Sets();
// The applications' port has just been opened: its intervals are counted from now, also while
// the baseband has yet to boot (silent from power-on, its start-up tried again and again).
// `start` is the engine's view before its first epoch, taken while no other thread runs it.
void Host_Open_Sets(const HostFixView& start);
// The ms by which the epoch under way moved the next one onto the whole second ("NEXT"), noted
// by the engine thread.
void Host_Note_Next_Epoch(int32_t steer_ms);
// After a re-initialisation the baseband's ticks start over.
void Host_Forget_Last_Set();

// The stamps of the sets to write now, as counted from the last set written:
// Pure rules, shared by both writers.
// Number of no-fix sets before an epoch stamped epoch_s, `missed` the epochs the baseband's tick
// shows were skipped (-1: not known, counted from the stamps).
int Host_Sets_Missed_Before(double last_s, double epoch_s, double interval_s, int missed);
// Whether an epoch stamped epoch_s may follow the last set's stamp.
bool Host_Stamp_Follows(double last_s, double epoch_s, double interval_s);
