/*
 * Puts the differential correction stores into their empty state, with Diff_Init_Store choosing
 * the store by mode. Zero can be a real value in many fields, so after zeroing, marker values such
 * as 255 are written to say that nothing is held yet.
 */
#include <cstring>

#include "engine/sbas/dgps_store.h"
#include "engine/sbas/sbas_store.h"

SbasFastCorr Sbas_Empty_Fast_Corr() {
  SbasFastCorr f{};
  f.iodp = kSbasNone;
  f.iodf = kSbasNone;
  // Not monitored, so an empty slot does not read as usable.
  f.status = 14;
  return f;
}

SbasLtCorr Sbas_Empty_LT_Corr() {
  SbasLtCorr c{};
  c.iodp = kSbasNone;
  return c;
}

SbasLtCorrNext Sbas_Empty_LT_Corr_Next() {
  SbasLtCorrNext c{};
  c.iodp = kSbasNone;
  return c;
}

void Sbas_Init_Store(SbasStore* s) {
  *s = SbasStore{};
  s->mask.iodp = kSbasNone;
  std::memset(s->mask.map, kSbasNone, sizeof s->mask.map);
  for (int k = 0; k < kSbasSlots; ++k) {
    for (int e = 0; e < 2; ++e) {
      s->fast[k][e] = Sbas_Empty_Fast_Corr();
      s->fast_next[k][e] = Sbas_Empty_Fast_Corr();
    }
    s->lt[k] = Sbas_Empty_LT_Corr();
    s->lt_next[k] = Sbas_Empty_LT_Corr_Next();
  }
  s->degr.iodp = kSbasNone;
  s->degr_next.iodp = kSbasNone;
  for (auto& b : s->band) {
    b.band = kSbasFreeBand;
    b.iodi = kSbasNone;
  }
  for (auto& e : s->igp) {
    e.band = kSbasFreeBand;
    // Makes Sbas_Calc_Iono_Delay pass over the entry while it has no delay.
    e.givei = 15;
  }
  std::memset(s->chan.slot, kSbasNoSlot, sizeof s->chan.slot);
}

void Dgps_Init_Store(DgpsStore* d) {
  *d = DgpsStore{};
  for (int i = 0; i < 32; ++i) {
    d->corr[i].old = 1;
    d->delta[i].old = 1;
  }
  d->ring_read = 0;
  d->ring_write = 0;
}

// Any mode other than 1 or 2 leaves the area untouched.
void Diff_Init_Store(int32_t dgps_mode, DiffCorrArea* area) {
  if (dgps_mode == 1)
    Dgps_Init_Store(&area->dgps);
  else if (dgps_mode == 2)
    Sbas_Init_Store(&area->sbas);
}
