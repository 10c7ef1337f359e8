// Fuzz target: the SP3 reader on arbitrary text, and interpolation over what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/testsupport/sp3_orbit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  Sp3File f;
  std::string error;
  if (!Sp3_Parse(text, &f, &error)) return 0;
  const Sp3Epoch& first = f.epochs.front();
  if (first.sats.empty()) return 0;
  const Sp3Entry& s = first.sats.front();
  // Between the first two epochs when there are two, else at the first.
  double tow = first.tow;
  if (f.epochs.size() > 1 && f.epochs[1].week == first.week) tow = 0.5 * (first.tow + f.epochs[1].tow);
  double pos[3];
  double clock = 0.0;
  Sp3_Interpolate_Pos(f, s.sys, s.prn, first.week, tow, pos, 4);
  Sp3_Interpolate_Clock(f, s.sys, s.prn, first.week, tow, &clock);
  return 0;
}
