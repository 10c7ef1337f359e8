// Fuzz target: broadcast-ephemeris words and extended-ephemeris records as they arrive from
// outside the module. Input: 96 bytes of 24 little-endian words (their low 24 bits used),
// then up to 48 bytes of a record. The words are decoded and turned into positions and a
// record; the record is read back through its check.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/orb/orb_broadcast.h"
#include "engine/orb/orb_ext_eph.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t words[orb::bcast::kWords] = {};
  for (size_t i = 0; i < 4 * static_cast<size_t>(orb::bcast::kWords) && i < size; ++i) {
    words[i / 4] |= static_cast<uint32_t>(data[i]) << (8 * (i % 4));
  }
  for (uint32_t& w : words) {
    w &= 0xFFFFFFu;
  }
  const OrbBroadcastEph eph = Orb_Decode_Eph_Words(words);
  double position[3];
  for (int k = -2; k <= 2; ++k) {
    Orb_Eph_To_State(eph.week, eph.toe + 3600.0 * k, eph, position);
  }
  OrbElementsRecord el;
  el.week = eph.week;
  el.toe = eph.toe & ~15;
  el.m0 = eph.m0;
  el.a = eph.sqrt_a * eph.sqrt_a;
  el.omega0 = eph.omega0;
  el.i0 = eph.i0;
  el.e = eph.e;
  el.omega = eph.omega;
  OrbExtEphInputs in;
  in.sv = 1 + (words[0] & 31u);
  in.clock_time = static_cast<int32_t>(words[1]);
  in.af0 = eph.af0;
  in.af1 = eph.af1;
  in.af2 = eph.af2;
  in.fit_code = Orb_Fit_Code(static_cast<int>(words[2] & 63u));
  uint8_t record[48] = {};
  uint8_t fields[42];
  if (Orb_Pack_Ext_Eph(el, in, record) == 1 && Orb_Unpack_Ext_Eph(record, fields) != 1) {
    __builtin_trap();  // a packed record always passes its own check
  }
  uint8_t outside[48] = {};
  if (size > 96) {
    std::memcpy(outside, data + 96, size - 96 < 48 ? size - 96 : 48);
  }
  Orb_Unpack_Ext_Eph(outside, fields);
  return 0;
}
