/*
 * Moves RTCM bytes through a ring into the DGPS correction tables. Dgps_Put_Rtcm_Bytes fills the
 * ring at the write offset; Dgps_Take_Rtcm drains it from the read offset, feeds the decoder bit
 * by bit and stores a message as soon as it completes, before later bits can change the decoder's
 * output. The decoder lives in the store, so a message may span several calls.
 */
#include "engine/sbas/dgps_take.h"

#include <algorithm>

namespace {

// Caps the satellite count by what the message can hold at 40 bits each: 5 data words give 120
// bits, so at most 3 satellites are stored.
void Store_Corrections(const RtcmDecoder& dec, DgpsCorrEntry* table) {
  // A message without data words leaves the decoder's output of an earlier one.
  const int count = std::min<int>({dec.out.corr.count, dec.length * 24 / 40, kRtcmMaxSats});
  for (int i = 0; i < count; ++i) {
    const RtcmSatCorr& c = dec.out.corr.sats[i];
    if (c.sv < 1 || c.sv > 32) continue;
    DgpsCorrEntry& e = table[c.sv - 1];
    e.sv = c.sv;
    e.old = c.not_usable;
    e.iod = c.iod;
    e.udre = c.udre_bound;
    e.prc = c.prc;
    e.rrc = c.rrc;
    e.ref_time = dec.z_count;
    e.age = 0.0f;
  }
}

int Store_Message(DgpsStore* s) {
  const RtcmDecoder& dec = s->decoder;
  // The station identifier is taken even from message types that are not stored.
  s->header = dec.station_id;
  switch (dec.message_type) {
    case 1:
    case 9:
      Store_Corrections(dec, s->corr);
      return 1;
    case 2:
      // Kept apart from the main table, because the epoch code may need both entries of a
      // satellite at once.
      Store_Corrections(dec, s->delta);
      return 1;
    case 3:
      if (dec.length < 4) return 0;
      s->station.valid = 1;
      s->station.xyz[0] = dec.out.station.x;
      s->station.xyz[1] = dec.out.station.y;
      s->station.xyz[2] = dec.out.station.z;
      return 1;
    default:
      return 0;
  }
}

}  // namespace

int Dgps_Take_Rtcm(int32_t dgps_mode, DgpsStore* store) {
  if (dgps_mode != 1) return 0;
  // Offsets outside the ring come from a damaged record: start over empty.
  if (store->ring_read >= kDgpsRingBytes || store->ring_write >= kDgpsRingBytes) {
    store->ring_read = store->ring_write = 0;
    return 0;
  }
  int stored = 0;
  while (store->ring_read != store->ring_write) {
    const uint8_t byte = store->ring[store->ring_read];
    store->ring_read = static_cast<uint16_t>((store->ring_read + 1) % kDgpsRingBytes);
    for (int b = 0; b < 6; ++b) {
      if (Rtcm_Collect_Data_Bits(&store->decoder, (byte >> b) & 1u)) stored += Store_Message(store);
    }
  }
  return stored;
}

int Dgps_Put_Rtcm_Bytes(DgpsStore* store, const uint8_t* bytes, int count) {
  if (store->ring_read >= kDgpsRingBytes || store->ring_write >= kDgpsRingBytes) {
    store->ring_read = store->ring_write = 0;
  }
  int n = 0;
  for (; n < count; ++n) {
    const uint16_t next = static_cast<uint16_t>((store->ring_write + 1) % kDgpsRingBytes);
    // A full ring must not look empty, so one slot stays unused and 1023 bytes fit.
    if (next == store->ring_read) break;
    store->ring[store->ring_write] = bytes[n];
    store->ring_write = next;
  }
  return n;
}
