// A table of "devsim gps" runs over link faults between the engine and the baseband: silences
// in either direction or both, at power-on, during the download and after the first fix, of
// 2 s to 10 min; byte loss of 0.1-2 % from power-on and after the fix; short corrupt bursts at
// many positions; a processor reset at each boot stage, and at times before the first fix under
// loss both ways from power-on (the new boot and download over the lossy line). Each run is checked against what an
// application may rely on: the engine keeps running (status 1), fixes again within a minute of
// the fault's end (under steady loss, within two minutes of power-on), its
// sentences keep the contract, no quality-1 fix is more than 30 m off and none is ten times further
// off than it claims (its HDOP times the range error of a clean sky). The same faults meet other
// worlds: the receiver still or driving (straight at 20 and 30 m/s, round city blocks, through
// motorway bends), at sites 0, 1000 and 3000 m high and at 63 degrees north, on both line speeds;
// loss from the baseband from power-on meets sites from 77 degrees north to 64 degrees south.
#pragma once

#include <string>
#include <vector>

namespace devsim {

struct SweepRow {
  std::string row_class;     // e.g. "silence both after-fix"
  std::string faults;        // the fault script, lines joined by '\n'
  double seconds = 0;        // the run's length
  double fault_end_s = 0;    // when the baseband link is whole again (device seconds)
  bool steady_loss = false;  // the fault lasts the whole run
  // Steady loss towards the baseband from power-on beyond what the line carries reports at: the
  // engine is only held to living (status 1, its sentences, no false fix).
  bool download_bound = false;
  // Loss from the baseband so heavy (3 % and more) that a first fix within two minutes is not
  // asked: held to living, and to a set for every interval before the first time as after it.
  bool heavy_loss = false;
  // A steady loss runs beside the fault (a silence or a reset) from before it to the run's end:
  // the fixes come back within a minute of the fault's end all the same.
  bool under_loss = false;
  std::string kor;  // lines added to the engine's "kor.cfg" (another line speed), or empty
  // The world the fault meets: a name ("still", "20 m/s", "city block", "3000 m", ...) and the
  // sky's options for it (site, velocity, turns); empty: the receiver still at the default site.
  std::string world;
  std::vector<std::string> world_args;
};

struct SweepResult {
  SweepRow row;
  int status = -1;      // the engine's "Status" at the end
  double ttff_s = -1;   // first fix of the run
  double again_s = -1;  // first fix at or after the fault's end
  int fixes = 0;
  double largest_fix_gap_s = 0;       // between two fixes after the first
  double worst_q1_m = 0;              // largest horizontal error of a quality-1 fix
  double worst_2d_up_m = 0;           // largest height error of a quality-1 2-D fix (its height assumed)
  double worst_claim_ratio = 0;       // largest horizontal error of a quality-1 fix over its claimed accuracy
  std::vector<std::string> contract;  // broken sentence rules
  // The rules: each empty when kept.
  std::string status_fault, recovery_fault, accuracy_fault, claim_fault;
};

// The whole table (`full`), or the fast subset for the test suite.
std::vector<SweepRow> GpsSweep_Rows(bool full);
// A clean run of the same length, as the table's reference.
SweepRow GpsSweep_Clean_Row(double seconds);
SweepResult GpsSweep_Run(const SweepRow& row);
// One line of figures for a result.
std::string GpsSweep_Line(const SweepResult& r);

}  // namespace devsim
