// Fuzz target: any bytes as the RTCM input of the DGPS store, fed through the
// ring in pieces and decoded into its tables.
#include <cstddef>
#include <cstdint>

#include "engine/solution/dgps_take.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DgpsStore store;
  Dgps_Init_Store(&store);
  size_t off = 0;
  while (off < size) {
    const int n = Dgps_Put_Rtcm_Bytes(&store, data + off, static_cast<int>(size - off));
    if (n <= 0) break;
    off += static_cast<size_t>(n);
    Dgps_Take_Rtcm(1, &store);
  }
  for (const DgpsCorrEntry& e : store.corr) {
    if (e.sv > 32) __builtin_trap();
  }
  return 0;
}
