// The fast part of the link-fault table: a 6 s silence in each direction and both, at power-on,
// during the download and after the first fix, and a 2 min one at power-on and during the
// download (the start-up tried again and again); 0.1 % byte loss from power-on and after
// the fix, 0.3 % from power-on, 0.5 % from the first byte, 2 % from the 7th byte, 9 s, 10 s and 30 s
// and 2 % after the fix; 2 % on the device's line speed from four starts before the first fix;
// 2 % loss towards the baseband from power-on (the download cannot pass it), and
// for the first minute only, also 0.5 % both ways; a two-byte corrupt burst; a processor reset at
// every boot stage and just after the boot; a silence each way and both from every boot stage and
// just after the boot, of 1 s to 3 min (one length a stage, taken in turn). Each other world meets
// one of the faults (the faults and line speeds taken in turn): driving straight at 20 and 30 m/s,
// round city blocks and through motorway bends, still at sites 0, 1000 and 3000 m high and at 63
// degrees north, driving at the high and the northern site; and 2 % loss from power-on at 20 m/s and
// from 12 s at 3000 m on the device's line speed; 2 % loss from the baseband from power-on at Sydney
// and Buenos Aires, from 4 s at 77 degrees north on the device's line speed and from the 7th byte at 8
// degrees north; loss both ways from power-on: 0.9 % from power-on 58 s before a week's turn far
// south, 2 % from the stream's 7th byte and 2 % from 2 s at Sydney. In every run the engine keeps running, fixes again
// within a minute of the fault's end (under steady loss, within two minutes of power-on; under loss the download cannot
// pass, it only lives), writes no quality-1 fix more than 30 m off (a fix from three satellites: horizontally) nor one
// ten times further off than its HDOP claims, and its sentences keep the contract: a set for every fix interval from
// the port's opening on, a silence included. The whole table is bench_gps_fault_sweep; the sanitizer builds run a
// sample holding every class of row.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tools/devsim/gps_fault_sweep.h"
#include "tools/testsupport/row_sample.h"

namespace gps_fault_sweep_test {

// The amount of a row's fault: the last word of its script's first line (a silence's length, a
// loss's rate, a burst's length, a reset's stage).
std::string Amount(const std::string& faults) {
  const std::string line = faults.substr(0, faults.find('\n'));
  return line.substr(line.rfind(' ') + 1);
}

TEST(GpsFaultSweep, TheEngineComesBackFromEveryFaultOfTheFastTable) {
  const devsim::SweepResult clean = devsim::GpsSweep_Run(devsim::GpsSweep_Clean_Row(120));
  std::printf("%s\n", devsim::GpsSweep_Line(clean).c_str());
  ASSERT_GT(clean.ttff_s, 0);
  // The sanitizer builds: every class of row (direction, phase, kind of fault) and every amount.
  const std::vector<devsim::SweepRow> rows =
      rowsample::Sample(devsim::GpsSweep_Rows(false), [](const devsim::SweepRow& r) {
        return rowsample::Classes{r.row_class, Amount(r.faults), r.world};
      });
  for (const devsim::SweepRow& row : rows) {
    const devsim::SweepResult r = devsim::GpsSweep_Run(row);
    std::printf("%s\n", devsim::GpsSweep_Line(r).c_str());
    EXPECT_EQ(r.status_fault, "") << row.faults;
    EXPECT_EQ(r.recovery_fault, "") << row.faults;
    EXPECT_TRUE(r.contract.empty()) << row.faults << r.contract.size()
                                    << " broken rules, first: " << r.contract.front();
    EXPECT_EQ(r.accuracy_fault, "") << row.world << ": " << row.faults;
    EXPECT_EQ(r.claim_fault, "") << row.world << ": " << row.faults;
  }
}

}  // namespace gps_fault_sweep_test
