// The navigation-data entries of the Core link table on the engine's records.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/records/engine_records.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_records.h"
#include "engine/base/acq_plan.h"
#include "engine/base/acq_records.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navdata/nav_core_links.h"
#include "engine/navdata/nav_data_store.h"

namespace {

// Calls the navigation entries through the filled link table and compares the results with the
// records of the engine context. The store is zeroed and the image loaded from no bytes first, so
// nothing held in the context before can affect the outcome. Entries take SV numbers from 1, while
// the arrays behind them count from 0.
TEST(NavCoreLinks, EntriesReadAndWriteTheStore) {
  EngineContext* ctx = Core_Setup_Context();
  ASSERT_NE(ctx->nav, nullptr);
  std::memset(ctx->nav, 0, sizeof *ctx->nav);
  Nv_Load_From_Bytes(ctx->nv, nullptr, 0);
  CoreLinks links{};
  Nav_Fill_Core_Links(&links);
  NavDataStore* nav = ctx->nav;
  nav->eph_state[2] = kEphStateExtended;
  nav->eph[2].gps_seconds = 77;
  RawEphRecord out{};
  EXPECT_EQ(links.eph_state(ctx, 3), 2);
  EXPECT_EQ(links.eph_state(ctx, 0), 0);
  EXPECT_EQ(links.eph_state(ctx, 33), 0);
  EXPECT_EQ(links.get_eph_words(ctx, 3, &out), 0);  // not broadcast
  EXPECT_EQ(links.get_stored_eph(ctx, 3, &out), 1);
  EXPECT_EQ(out.gps_seconds, 77);

  const uint32_t m[3] = {1, 2, 4};
  links.set_sv_masks(ctx, m);
  uint32_t back[3];
  links.get_sv_masks(ctx, back);
  EXPECT_EQ(back[2], 4u);
  uint32_t stored[3];
  // The masks set through the link must also reach the non-volatile image, not just the working
  // store.
  ASSERT_EQ(Nv_Get_SV_Masks(ctx->nv, stored), 1);
  EXPECT_EQ(stored[1], 2u);

  std::memset(nav->usable, 1, sizeof nav->usable);
  uint8_t disable[32] = {}, usable[32];
  disable[9] = 1;
  links.apply_sv_disable(ctx, disable, usable);
  // The output combines the store's usable flags with the disable list; index 9 is SV 10, and its
  // neighbour stays usable.
  EXPECT_EQ(usable[9], 0);
  EXPECT_EQ(usable[8], 1);

  links.mark_ext_eph(ctx, 5, 3);
  EXPECT_EQ(nav->fit_class[4], 3);
  EXPECT_TRUE(nav->ext_injected_mask & (1u << 4));

  // Week field 0 takes the receiver's week; a toc half a week away moves it by one.
  ctx->rx_time->valid = 1;
  ctx->rx_time->week = 1590;
  ctx->rx_time->tow = 500000;
  nav->eph[2].eph.words[0] = 0;
  // The toc field counts units of 16 s. 1600 s lies 498400 s before the receiver's 500000, more
  // than half a week, so the toc belongs to week 1591. The message keeps the week in 10 bits, 1591
  // - 1024 = 567.
  nav->eph[2].eph.words[5] = 100;  // toc 1600 s
  links.complete_eph_week(ctx, 3, 1590);
  EXPECT_EQ((nav->eph[2].eph.words[0] >> 14) & 0x3FFu, (1591u & 0x3FFu));
  EXPECT_EQ(nav->eph[2].gps_seconds, 1591 * 604800 + 1600);

  int week = 0;
  uint32_t sow = 0;
  // Here 0 means success and -1 no valid time, unlike the entries that return 1 when they deliver.
  EXPECT_EQ(links.current_week_tow(ctx, &week, &sow), 0);
  EXPECT_EQ(sow, 500000u);
  ctx->rx_time->valid = 0;
  EXPECT_EQ(links.current_week_tow(ctx, &week, &sow), -1);
  UtcParams utc{};
  EXPECT_EQ(links.get_utc(ctx, &utc), 0);
  ASSERT_NE(ctx->az_el, nullptr);
  ctx->az_el->elev[3] = 42;
  EXPECT_EQ(links.elevation(ctx, 4), 42);
  SvAzElTable* table = ctx->az_el;
  ctx->az_el = nullptr;
  EXPECT_EQ(links.elevation(ctx, 4), -99);  // no elevation table bound
  ctx->az_el = table;
}

TEST(NavCoreLinks, RestoredDriftAndAcquisitionAssistanceFromTheirRecords) {
  EngineContext* ctx = Core_Setup_Context();
  CoreLinks links{};
  Nav_Fill_Core_Links(&links);
  *ctx->ctl = DspCtlState{};
  ctx->ctl->drift = -2.5e-7;
  ctx->ctl->drift_stamp = 1000000000u;
  double drift = 0;
  uint32_t stamp = 0;
  ASSERT_EQ(links.restored_drift(ctx, &drift, &stamp), 1);
  EXPECT_DOUBLE_EQ(drift, -2.5e-7);
  EXPECT_EQ(stamp, 1000000000u);

  *ctx->acq = AcqAssState{};
  ctx->acq->aided_tow = -99.9;  // none
  EXPECT_EQ(links.acq_assist_present(ctx), 0);
  // 0 is the start of the week and a real time, so the presence test must go by the negative
  // marker and not by zero.
  ctx->acq->aided_tow = 0.0;
  EXPECT_EQ(links.acq_assist_present(ctx), 1);
  // Without a bound record the entry reports no assistance instead of reading through the null
  // pointer.
  ctx->acq = nullptr;
  EXPECT_EQ(links.acq_assist_present(ctx), 0);
}

}  // namespace
