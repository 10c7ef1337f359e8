// The hooks of the differential-correction area and the GEO selection on a context's records.
#include <gtest/gtest.h>

#include <memory>

#include "engine/base/engine_context.h"
#include "engine/sbas/dgps_store.h"
#include "engine/sbas/dgps_take.h"
#include "engine/sbas/sbas_core_links.h"
#include "engine/sbas/sbas_geo_sel.h"

namespace {

// The context holds plain pointers into this object: dgps and sbas refer to parts of diff, and
// sbas_geo_sel to sel. A Rig therefore has to stay where it was built.
struct Rig {
  std::unique_ptr<DiffCorrArea> diff = std::make_unique<DiffCorrArea>();
  SbasGeoSel sel{};
  EngineContext ctx{};
  CoreLinks links{};
  Rig() {
    Dgps_Init_Store(&diff->dgps);
    Sbas_Init_Store(&diff->sbas);
    Sbas_Clear_Geo_Sel(&sel);
    ctx.diff = diff.get();
    ctx.dgps = &diff->dgps;
    ctx.sbas = &diff->sbas;
    ctx.sbas_geo_sel = &sel;
    // The tests call through the filled table, with the context as the only way to the records.
    Sbas_Fill_Core_Links(&links);
  }
};

TEST(SbasCoreLinks, AssistanceCorrectionsFillTheTableAndCountWhenUsable) {
  Rig r;
  EXPECT_EQ(r.links.dgps_sv_count(&r.ctx), 0) << "a fresh store holds no usable correction";
  const AidDgpsEntry entries[] = {
      {3, 0, 17, 4.0f, -12.5f, 0.25f, 1800.0f}, {9, 1, 5, 32.0f, 3.0f, 0.0f, 1800.0f},  // status 6 or above: not usable
      {32, 0, 2, 1.0f, 1.0f, -0.5f, 1801.0f},   {0, 0, 1, 1.0f, 1.0f, 0.0f, 0.0f},      // no such SV: ignored
      {33, 0, 1, 1.0f, 1.0f, 0.0f, 0.0f},                                               // no such SV: ignored
  };
  // The table is indexed by SV - 1, so SV 0 and 33 must be dropped before they are used as an
  // index.
  for (const AidDgpsEntry& e : entries) r.links.dgps_put(&r.ctx, &e);
  const DgpsCorrEntry& c = r.diff->dgps.corr[2];
  EXPECT_EQ(c.sv, 3);
  EXPECT_EQ(c.old, 0);
  EXPECT_EQ(c.iod, 17);
  EXPECT_FLOAT_EQ(c.udre, 4.0f);
  EXPECT_FLOAT_EQ(c.prc, -12.5f);
  EXPECT_FLOAT_EQ(c.rrc, 0.25f);
  EXPECT_FLOAT_EQ(c.ref_time, 1800.0f);
  EXPECT_EQ(r.diff->dgps.corr[8].old, 1);
  // SV 3 and SV 32 count. SV 9 is marked old because of its status and is left out.
  EXPECT_EQ(r.links.dgps_sv_count(&r.ctx), 2);
}

TEST(SbasCoreLinks, ModeChangeReshapesTheAreaAndEmptiesTheRing) {
  Rig r;
  const uint8_t bytes[] = {0x59, 0x66, 0x40};
  ASSERT_EQ(Dgps_Put_Rtcm_Bytes(&r.diff->dgps, bytes, sizeof bytes), 3);
  // Equal offsets are the empty state, so the three waiting bytes are discarded undecoded.
  r.links.rtcm_ring_reset(&r.ctx);
  EXPECT_EQ(r.diff->dgps.ring_read, r.diff->dgps.ring_write);

  // A marker that shows whether a later call has rebuilt the SBAS store.
  r.diff->sbas.mask.iodp = 2;
  r.links.diff_init_store(&r.ctx, 0);
  EXPECT_EQ(r.diff->sbas.mask.iodp, 2) << "mode 0 leaves the area";
  r.links.diff_init_store(&r.ctx, 2);
  EXPECT_EQ(r.diff->sbas.mask.iodp, 255) << "mode 2 starts a fresh SBAS store";
}

TEST(SbasCoreLinks, SelectedGeoWithItsDirection) {
  Rig r;
  int prn = 0;
  float elev = 0, azim = 0;
  // A cleared selection has no PRN, and the hook reports that by returning 0.
  EXPECT_EQ(r.links.geo_sel(&r.ctx, &prn, &elev, &azim), 0) << "none selected";
  r.sel.prn = 124;
  r.sel.elev = 31.5f;
  r.sel.azim = 160.0f;
  ASSERT_EQ(r.links.geo_sel(&r.ctx, &prn, &elev, &azim), 1);
  EXPECT_EQ(prn, 124);
  EXPECT_FLOAT_EQ(elev, 31.5f);
  EXPECT_FLOAT_EQ(azim, 160.0f);
  // A context without records: the hooks have to test their pointers and return 0 instead of
  // following them.
  EngineContext bare{};
  EXPECT_EQ(r.links.geo_sel(&bare, &prn, &elev, &azim), 0) << "no selection record";
  EXPECT_EQ(r.links.dgps_sv_count(&bare), 0);
}

}  // namespace
