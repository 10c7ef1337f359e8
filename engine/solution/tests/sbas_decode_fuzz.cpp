// Fuzz target: any bytes as a received SBAS message, decoded and applied to a
// store that already holds masks and slots.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/solution/sbas_apply.h"
#include "engine/solution/sbas_msg.h"
#include "engine/solution/sbas_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  SbasMsgRecord r{};
  r.valid = 1;
  r.type = data[0] & 0x3F;
  r.geo_prn = 129;
  r.rx_time = 1000;
  std::memcpy(r.data, data + 1, size - 1 < sizeof r.data ? size - 1 : sizeof r.data);
  SbasStore s;
  Sbas_Init_Store(&s);
  for (int k = 0; k < kSbasSlots; ++k) s.slot_sv[k] = static_cast<uint8_t>(k + 1);
  s.band[0].band = 7;
  s.igp[0].band = 7;
  SbasDecodedMsg m;
  const SbasApplyEnv env{static_cast<int32_t>(data[0] >> 7), 0, nullptr, nullptr};
  if (Sbas_Decode_Record(r, env.test_flag, &m)) Sbas_Apply_Message(m, r.rx_time, r.geo_prn, env, &s);
  // A mask message followed by the fuzzed message exercises the index checks.
  SbasMsgRecord mask{};
  mask.type = 1;
  std::memset(mask.data, 0xFF, 6);
  if (Sbas_Decode_Record(mask, 1, &m)) Sbas_Apply_Message(m, 1000, 129, env, &s);
  if (Sbas_Decode_Record(r, env.test_flag, &m)) Sbas_Apply_Message(m, 2000, 129, env, &s);
  return 0;
}
