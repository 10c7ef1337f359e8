// Fuzz target: a store journal as found on the device at start ("ARC.JNL", "ORB.JNL"). The
// input is the journal; when its marker is complete it is applied to a small content. Mode
// byte: the first byte, when odd, closes the rest with a valid marker so that the range
// reader behind the marker check is reached.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/orb/orb_store_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0 || size > 1 << 16) {
    return 0;
  }
  std::vector<uint8_t> journal(data + 1, data + size);
  if (data[0] & 1) {
    uint8_t marker[orb::journal::kMarkerSize];
    Orb_Journal_Marker(journal, marker);
    journal.insert(journal.end(), marker, marker + sizeof marker);
  }
  std::vector<uint8_t> content(4742, 0x5A);
  const std::vector<uint8_t> before = content;
  std::vector<OrbStoreRange> applied;
  const int ok = Orb_Journal_Apply(journal.data(), static_cast<int32_t>(journal.size()), content.data(),
                                   static_cast<int32_t>(content.size()), &applied);
  if (!ok && (content != before || !applied.empty())) {
    __builtin_trap();  // a refused journal changes nothing
  }
  for (const OrbStoreRange& r : applied) {
    if (r.offset < 0 || r.size <= 0 || r.offset + r.size > static_cast<int32_t>(content.size())) {
      __builtin_trap();
    }
  }
  return 0;
}
