// Fuzz target: text read from the engine's port, through the GGA reader, the error against a
// truth, the statistics and the CSV report.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/devsim/gps_fix_stats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<devsim::ReadMark> reads = {{size / 2, 1.0}, {size, 2.0}};
  std::vector<devsim::GgaFix> fixes = devsim::GpsFix_Read_Gga(text, reads);
  const double truth[3] = {-3976219.5082, 3382372.5671, 3652512.9849};
  for (devsim::GgaFix& f : fixes) devsim::GpsFix_Set_Errors(&f, truth);
  const devsim::GpsFixStats s = devsim::GpsFix_Stats(fixes, 0.5);
  (void)devsim::GpsFix_Summary(s);
  (void)devsim::GpsFix_Csv(fixes);
  return 0;
}
