// Fuzz target: an RTCM bit stream with valid word parity (or one flipped bit, or raw input)
// through the bit-serial decoder; every accepted message's output is checked.
#include <cstddef>
#include <cstdint>

#include "engine/navmsg/rtcm_decoder.h"
#include "engine/navmsg/tests/rtcm_fuzz_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const rtcm_fuzz::Stream stream = rtcm_fuzz::MakeStream(data, size);
  RtcmDecoder dec{};
  for (uint8_t bit : stream.bits) {
    if (!Rtcm_Collect_Data_Bits(&dec, bit)) continue;
    if (dec.length > kRtcmMaxWords) __builtin_trap();
    // A message without data words leaves the output of the one before.
    if (dec.length > 0 && (dec.message_type == 1 || dec.message_type == 2 || dec.message_type == 9)) {
      if (dec.out.corr.count != dec.length * 24 / 40) __builtin_trap();
      for (int i = 0; i < dec.out.corr.count; ++i) {
        if (dec.out.corr.sats[i].sv < 1 || dec.out.corr.sats[i].sv > 32) __builtin_trap();
      }
    }
  }
  // The word-level decoders on words taken straight from the input, any length.
  uint32_t words[kRtcmMaxWords] = {};
  for (size_t i = 0; i < kRtcmMaxWords && 4 * i + 3 < size; ++i) {
    words[i] = static_cast<uint32_t>(data[4 * i]) | (static_cast<uint32_t>(data[4 * i + 1]) << 8) |
               (static_cast<uint32_t>(data[4 * i + 2]) << 16) | (static_cast<uint32_t>(data[4 * i + 3]) << 24);
  }
  const int32_t len = size > 0 ? static_cast<int32_t>(data[0]) - 100 : 0;
  uint32_t fail = 0, inv = 0;
  Rtcm_Check_Word_Parity(words, len, &fail, &inv);
  RtcmCorrSet set;
  Rtcm_Decode_Corrections(words, len, 1.0f, &set);
  RtcmStationPos pos;
  Rtcm_Decode_Station_Pos(words, len, &pos);
  return 0;
}
