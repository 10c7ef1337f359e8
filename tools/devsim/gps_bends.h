// Cars through bends for "devsim gps": worlds drawn from one seed (speed, sideways pull up to a
// road car's, turn direction, heading, the lengths of the straights and bends, and, for the
// runs under loss, when 2 % loss from the baseband starts, or how much steady loss there is from
// power-on), each run on the built-in sky and judged by the accuracy of its quality-1 fixes and
// the gaps between them. Used by gps_bends_test and bench_gps_bends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace devsim {

struct BendWorld {
  double speed_mps = 0;         // horizontal
  double heading_deg = 0;       // course at the start
  double turn_deg_s = 0;        // + turns right (clockwise seen from above)
  double straight_s = 0;        // between bends
  double turn_s = 0;            // each bend
  int64_t loss_start_ms = -1;   // loss from the baseband from here on; -1: none
  int loss_permille = 20;       // how much of it
  bool loss_both_ways = false;  // the same loss towards the baseband too
  int seconds = 0;
};

// The sideways pull of a world's bends (m/s^2).
double Bends_Pull(const BendWorld& w);

// n worlds from seed; with_loss draws a loss start in each (over the first two minutes).
std::vector<BendWorld> Bends_Draw(uint64_t seed, int n, bool with_loss, int seconds);

// n worlds from seed under steady loss from the baseband from power-on (1-2 %), sideways pulls
// of 2-8 m/s^2: the reports still flow, so the fixes must keep coming.
std::vector<BendWorld> Bends_Draw_Steady_Loss(uint64_t seed, int n, int seconds);

// The command line that replays a world (faults written to f.txt first when under loss).
std::string Bends_Command(const BendWorld& w);

struct BendResult {
  int code = -1;
  int q1 = 0;  // quality-1 fixes from settle_s after the first fix on
  double first_fix_s = -1;
  double worst_m = 0;  // their largest horizontal error
  double worst_at_s = 0;
  double p95_m = 0;
  int over_30m = 0;          // of all quality-1 fixes: more than 30 m off horizontally
  int over_claim = 0;        // more than ten times their claim (HDOP x 5 m) off
  double longest_gap_s = 0;  // longest time without a quality-1 fix from the first to the run's end
};

// Runs a world; fixes count from settle_s after the first fix.
BendResult Bends_Run(const BendWorld& w, double settle_s);

// One line of a run's figures, with the replay command.
std::string Bends_Line(const BendWorld& w, const BendResult& r);

}  // namespace devsim
