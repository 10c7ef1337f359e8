// Fuzz target: the RINEX observation reader on arbitrary text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/testsupport/rinex_obs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  RinexObsFile f;
  std::string error;
  // Only a file the parser accepted is walked, asking each satellite entry for the kinds kObsC1 to
  // kObsS1; the values are dropped, as only a crash counts.
  if (Rinex_Parse_Obs(text, &f, &error)) {
    for (const RinexObsEpoch& e : f.epochs)
      for (const RinexObsSat& s : e.sats)
        for (int k = kObsC1; k <= kObsS1; ++k) Rinex_Obs_Get(f.header, s, static_cast<RinexObsKind>(k));
  }
  return 0;
}
