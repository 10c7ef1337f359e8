// Fuzz target: arbitrary bytes as an RTCM bit stream, and as words for the message decoders.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/measure/rtcm_decoder.h"
#include "engine/measure/word_parity.h"

// Feeds one input down two independent paths: as single bits into the collector, then regrouped
// into words for the parity check and the two message decoders.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RtcmDecoder dec{};
  for (size_t i = 0; i < size; ++i) {
    for (int b = 7; b >= 0; --b) Rtcm_Collect_Data_Bits(&dec, (data[i] >> b) & 1u);
  }
  uint32_t words[31] = {};
  // Only whole words are used and at most 31: 10 input bytes give 2 words, and the rest of the
  // array stays zero.
  const size_t n = size / 4 < 31 ? size / 4 : 31;
  for (size_t i = 0; i < n; ++i) {
    words[i] = static_cast<uint32_t>(data[4 * i]) | (static_cast<uint32_t>(data[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(data[4 * i + 2]) << 16) | (static_cast<uint32_t>(data[4 * i + 3]) << 24);
  }
  // The first byte gives a length from -100 to 155, so negative lengths and lengths above the 31
  // words both occur.
  const int32_t len = size > 0 ? static_cast<int32_t>(data[0]) - 100 : 0;
  uint32_t fail, inv;
  Rtcm_Check_Word_Parity(words, len, &fail, &inv);
  RtcmCorrSet set;
  Rtcm_Decode_Corrections(words, len, 1.0f, &set);
  RtcmStationPos pos;
  Rtcm_Decode_Station_Pos(words, len, &pos);
  return 0;
}
