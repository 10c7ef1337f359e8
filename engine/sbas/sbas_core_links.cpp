#include "engine/sbas/sbas_core_links.h"

#include "engine/sbas/dgps_store.h"
#include "engine/sbas/sbas_geo_sel.h"

namespace {

// A change of DGPS mode puts the area into the new mode's shape.
void DiffInitStore(EngineContext* ctx, int mode) {
  if (ctx->diff != nullptr) Diff_Init_Store(mode, ctx->diff);
}

// Switching to DGPS mode 1 starts with an empty RTCM input ring.
void RtcmRingReset(EngineContext* ctx) {
  if (ctx->dgps == nullptr) return;
  ctx->dgps->ring_read = 0;
  ctx->dgps->ring_write = 0;
}

// One satellite of an assistance DGPS message into the correction table; the status
// flag (6 and above) marks the entry not usable.
void DgpsPut(EngineContext* ctx, const AidDgpsEntry* in) {
  if (ctx->dgps == nullptr || in->sv < 1 || in->sv > kNumSv) return;
  DgpsCorrEntry& e = ctx->dgps->corr[in->sv - 1];
  e.sv = in->sv;
  e.old = in->flag != 0 ? 1 : 0;
  e.iod = in->iod;
  e.udre = in->udre_bound;
  e.prc = in->prc;
  e.rrc = in->rrc;
  e.ref_time = in->time;
  e.age = 0.0f;
}

// SVs whose correction entry is usable.
int DgpsSvCount(const EngineContext* ctx) {
  if (ctx->dgps == nullptr) return 0;
  int n = 0;
  for (const DgpsCorrEntry& e : ctx->dgps->corr) n += e.sv >= 1 && e.sv <= kNumSv && e.old == 0 ? 1 : 0;
  return n;
}

// The selected GEO with its elevation and azimuth (-99 and 0 while it has no position).
int GeoSel(const EngineContext* ctx, int* prn, float* elev, float* azim) {
  const SbasGeoSel* sel = ctx->sbas_geo_sel;
  if (sel == nullptr || sel->prn == 0) return 0;
  *prn = sel->prn;
  *elev = sel->elev;
  *azim = sel->azim;
  return 1;
}

}  // namespace

void Sbas_Fill_Core_Links(CoreLinks* links) {
  links->diff_init_store = DiffInitStore;
  links->rtcm_ring_reset = RtcmRingReset;
  links->dgps_put = DgpsPut;
  links->dgps_sv_count = DgpsSvCount;
  links->geo_sel = GeoSel;
}
