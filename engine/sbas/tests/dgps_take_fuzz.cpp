// Fuzz target: an RTCM byte stream with valid word parity (or one flipped bit, or raw input)
// fed through the DGPS store's ring in pieces and decoded into its tables.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/navmsg/tests/rtcm_fuzz_stream.h"
#include "engine/sbas/dgps_take.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> bytes = rtcm_fuzz::PackBytes(rtcm_fuzz::MakeStream(data, size).bits);
  // The piece size the serial reader hands over, from the mode byte's high bits.
  const size_t piece = size > 0 ? 1 + (data[0] >> 3) * 37 : 1;
  DgpsStore store;
  Dgps_Init_Store(&store);
  size_t off = 0;
  while (off < bytes.size()) {
    const size_t want = bytes.size() - off < piece ? bytes.size() - off : piece;
    const int n = Dgps_Put_Rtcm_Bytes(&store, bytes.data() + off, static_cast<int>(want));
    if (n <= 0) break;
    off += static_cast<size_t>(n);
    Dgps_Take_Rtcm(1, &store);
  }
  for (const DgpsCorrEntry* table : {store.corr, store.delta}) {
    for (int i = 0; i < 32; ++i) {
      if (table[i].sv != 0 && table[i].sv != i + 1) __builtin_trap();
    }
  }
  return 0;
}
