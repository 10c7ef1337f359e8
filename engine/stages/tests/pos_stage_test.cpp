// The solution as an engine stage: host services on the Core accessors, the data view through
// the link table, engine-wide bytes and diagnostic registers, and whole epochs through the context.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/store/aid_messages.h"
#include "engine/base/core_links.h"
#include "engine/base/dbg_registers.h"
#include "engine/link/dsp_control.h"
#include "engine/link/dsp_records.h"
#include "engine/store/nv_records.h"
#include "engine/stages/epoch_stage_entries.h"
#include "engine/records/engine_records.h"
#include "engine/stages/pos_stage.h"
#include "engine/solution/tests/pos_scenario.h"
#include "tools/testsupport/tests/data_path.h"

namespace {

// The navigation data the links hand out (a test stands in for the store's owner).
PosNavData g_store{};

int EphState(const EngineContext*, int sv) { return sv >= 1 && sv <= 32 ? g_store.eph_state[sv - 1] : 0; }
int Usable(const EngineContext*, int sv) { return sv >= 1 && sv <= 32 ? g_store.usable[sv - 1] : 0; }
int DropReq(const EngineContext*, int sv) { return sv >= 1 && sv <= 32 ? g_store.drop_req[sv - 1] : 0; }
// Returns 0 and leaves the output untouched while the store has no valid parameters, so tests can
// cover both answers of the link.
int Iono(const EngineContext*, IonoParams* out) {
  if (!g_store.iono_valid) return 0;
  *out = g_store.iono;
  return 1;
}

// Prepares the context for one test. The solution's own links go in first and the four test links
// after them, so that the test's entries are the ones left in the table. The store and the debug
// registers are global and outlive a test, hence the reset of both.
EngineContext* FreshContext() {
  EngineContext* ctx = Core_Setup_Context();
  CoreLinks* l = Core_Get_Links();
  Pos_Fill_Host_Links(l);
  l->eph_state = EphState;
  l->sv_usable = Usable;
  l->eph_drop_req = DropReq;
  l->get_iono = Iono;
  g_store = PosNavData{};
  Dbg_Reset_All();
  return ctx;
}

TEST(PosStage, NavViewComesThroughTheLinks) {
  EngineContext* ctx = FreshContext();
  // Index 4 is SV 5, the satellite placed on channel 3 below; index 6 is SV 7 with a broadcast
  // ephemeris.
  g_store.eph_state[4] = 2;
  g_store.eph_state[6] = 1;
  g_store.usable[6] = 1;
  g_store.drop_req[9] = 1;
  g_store.iono_valid = 1;
  g_store.iono.alpha[0] = 11;
  ctx->fix->chan_sv[3] = 5;
  PosNavData nav{};
  nav.static_count = 6;
  nav.ref_time = 12345;
  Pos_Fill_Nav_Data(ctx, &nav);
  EXPECT_EQ(nav.eph_state[4], 2);
  EXPECT_EQ(nav.eph_state[6], 1);
  EXPECT_EQ(nav.usable[6], 1);
  EXPECT_EQ(nav.usable[4], 0);
  EXPECT_EQ(nav.drop_req[9], 1);
  EXPECT_EQ(nav.iono_valid, 1);
  EXPECT_EQ(nav.iono.alpha[0], 11);
  EXPECT_EQ(nav.static_count, 6) << "the power-save count carries over";
  // The extended-ephemeris flag follows the channels the fix used.
  EXPECT_EQ(nav.ext_eph_flag, 0);
  // The channel already tracked SV 5 on an extended ephemeris, and the flag was still 0. Marking
  // the channel as used is the only change, so it alone must turn the flag to 1.
  ctx->fix->chan_used[3] = 1;
  Pos_Fill_Nav_Data(ctx, &nav);
  EXPECT_EQ(nav.ext_eph_flag, 1);

  // Without store entries: no data, nothing read.
  Core_Get_Links()->eph_state = nullptr;
  // Channel 3 is still marked as used. The flag must drop because the state of SV 5 now reads as
  // 0, and the ionospheric parameters lose their validity although g_store still holds them.
  Core_Get_Links()->get_iono = nullptr;
  Pos_Fill_Nav_Data(ctx, &nav);
  EXPECT_EQ(nav.eph_state[4], 0);
  EXPECT_EQ(nav.iono_valid, 0);
  EXPECT_EQ(nav.ext_eph_flag, 0);
}

TEST(PosStage, DiagnosticSlotsReachTheirRegisters) {
  FreshContext();
  Dbg_Set_Flag(16, 1);  // the epoch step's vehicle flag: not the solution's
  Dbg_Set_Code(5, 22);
  PosDiag d{};
  Pos_Load_Diag(&d);
  EXPECT_EQ(d.code[5], 22) << "codes the solution does not touch keep what others set";
  d.flag[17] = 1;
  d.flag[31] = 1;
  // Tries to clear a flag that belongs to another stage; the register must still read 1 after the
  // store.
  d.flag[16] = 0;
  d.code[3] = 7;
  // Too large for a byte register: 255 is expected back, where a plain cast would leave 44.
  d.code[5] = 300;
  d.word[5] = 0xFFFF;
  d.word[6] = 0x0012;
  Pos_Store_Diag(&d);
  EXPECT_EQ(Dbg_Get_Flag(17), 1);
  EXPECT_EQ(Dbg_Get_Flag(31), 1);
  EXPECT_EQ(Dbg_Get_Flag(16), 1);
  EXPECT_EQ(Dbg_Get_Code(3), 7);
  EXPECT_EQ(Dbg_Get_Code(5), 255);
  EXPECT_EQ(Dbg_Get_Word(5), 0xFFFF);
  EXPECT_EQ(Dbg_Get_Word(6), 0x0012);
}

TEST(PosStage, EngineBytesInAndOut) {
  EngineContext* ctx = FreshContext();
  DspCfgWords* cfg = Dsp_Get_Cfg_Words();
  cfg->config = 0xA810;
  // The two parts combine to 0xA1, the value expected below both as the option byte and as the
  // mode flags.
  cfg->mode_flags = 0x81 | 0x20;
  PosEngineEnv env{};
  Pos_Load_Env(ctx, &env);
  EXPECT_EQ(env.option_byte, 0xA1);
  EXPECT_EQ(env.mode_flags, 0xA1);
  EXPECT_EQ(env.rx_config, 0xA810u);
  EXPECT_EQ(env.freq_half_width, 2000);
  // The solution sets the slow-motion bit, clears the start bit and tries a bit it does not own.
  env.rx_config = (0xA810u | 64u | 1u) & ~0x0800u;
  env.mode_flags = 0x81;
  Pos_Store_Env(&env);
  // The environment held 0xA051, but the word must become 0xA850. Only bit 64 gets through: the
  // added bit 0 is dropped, and 0x0800, cleared in the environment, stays set.
  EXPECT_EQ(cfg->config, 0xA810u | 64u);
  EXPECT_EQ(cfg->mode_flags, 0x81);
  // The words come from a global getter, so they are put back for the tests that follow in the
  // same process.
  cfg->config = 0xA810;
  cfg->mode_flags = 0;
}

TEST(PosStage, HostServicesReachTheStores) {
  EngineContext* ctx = FreshContext();
  // A table of its own, apart from the context's, lets the test call the filled entries directly.
  CoreLinks h{};
  Pos_Fill_Host_Links(&h);
  h.nv_set_clk_drift(ctx, 1000000000u, 1.5e-7);
  uint32_t stamp = 0;
  double drift = 0.0;
  ASSERT_EQ(Nv_Get_Clk_Drift(ctx->nv, &stamp, &drift), 1);
  EXPECT_EQ(stamp, 1000000000u);
  EXPECT_DOUBLE_EQ(drift, 1.5e-7);
  h.report(ctx, "$PNVQ013,Core_Get_Pos_LLH");
  // The text is searched for anywhere in the stored report, so framing around it does not matter.
  EXPECT_NE(std::strstr(ctx->aid_input->last_report, "$PNVQ013,Core_Get_Pos_LLH"), nullptr);
  h.set_rx_mode(ctx, 0, 200);
  EXPECT_EQ(ctx->settings->rx_mode, 0u);
  PosLlhAid aid{};
  EXPECT_EQ(h.get_pos_aid(ctx, 1000, &aid), 0) << "no aid stored";
}

TEST(PosStage, RunWithoutBoundRecordsDoesNothing) {
  EngineContext* ctx = FreshContext();
  Pos_Init_Stage(ctx);
  // Removed after the initialisation, so the stage has been set up and the run is stopped by its
  // check for bound records. An unchanged fix counter shows that no epoch was processed.
  ctx->meas = nullptr;
  const uint32_t before = ctx->pos->fix_counter;
  Pos_Run_Stage(ctx);
  EXPECT_EQ(ctx->pos->fix_counter, before);
  EXPECT_EQ(ctx->fix->new_fix, 0);
}

// Records of other stages, bound into the context by the test.
struct StageRecords {
  ChanMeasSet cms{};
  SvAzElTable azel{};
  SvStateTable svs{};
  SvFlagRec flags{};
};

// Runs 120 one-second epochs for a fixed receiver and checks the path from generated measurements
// through the context to the fix, the debug registers and the non-volatile store. The test is
// skipped when the ephemeris file is absent.
TEST(PosStage, EpochsThroughTheContextGiveAStoredFix) {
  if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
  scen::Scenario sc;
  std::string err;
  ASSERT_TRUE(sc.Load(GnssDataFile("brdc1820.10n"), &err)) << err;
  const GeoLLH llh{45.0 * M_PI / 180.0, 7.5 * M_PI / 180.0, 300.0};
  double home[3];
  Geo_Conv_LLH_To_ECEF(&llh, &kWgs84Datum, home);

  EngineContext* ctx = FreshContext();
  // The context holds plain pointers into these records, so they have to live until the last
  // Pos_Run_Stage call.
  auto rec = std::make_unique<StageRecords>();
  ctx->meas = &rec->cms;
  ctx->az_el = &rec->azel;
  ctx->sv_states = &rec->svs;
  ctx->sv_flags = &rec->flags;
  *ctx->settings = EngineSettings{};
  ctx->settings->fix_interval = 1000;
  ctx->settings->dyn_mode = 2;
  ctx->settings->clock_drift_sigma = 2.5e-6f;
  *ctx->rx_time = RxTime{};
  ctx->rx_time->valid = 1;
  *ctx->fix = NavFix{};
  ctx->fix->sol.time_class = 11;
  for (float& a : ctx->fix->acc) a = NAV_ACC_MAX;
  // Set before Pos_Init_Stage, which hands the mask and the dynamics mode to the solution's state.
  ctx->pos_stage->env.elev_mask = 5;
  Pos_Init_Stage(ctx);
  EXPECT_EQ(ctx->pos_stage->env.start_flag, 1);
  EXPECT_EQ(ctx->pos_stage->env.ctx, ctx);

  // Four days and two hours into the week, which is 352800 s.
  const double t0 = 4 * 86400.0 + 7200.0;
  double last_horiz = 1e9;
  for (int k = 0; k < 120; ++k) {
    const double t = t0 + k;
    // The satellite states are refilled at k = 0, 30, 60 and 90, and the epochs in between reuse
    // them.
    if (k % 30 == 0) sc.FillStates(static_cast<int>(t), &rec->svs);
    scen::Truth tr{{home[0], home[1], home[2]}, {0, 0, 0}, 2.0e-4, 0.0};
    // The tick rises by 1000 for each second, matching the fix interval of 1000. The call also
    // gets g_store, so it has to come before the stage reads its navigation data through the
    // links.
    sc.Epoch(t, 1000u + 1000u * static_cast<uint32_t>(k), tr, &rec->cms, &rec->azel, &g_store);
    Dbg_Clear();
    Pos_Run_Stage(ctx);
    EXPECT_EQ(ctx->pos_stage->env.start_flag, 0);
    double d[3], ned[3];
    for (int i = 0; i < 3; ++i) d[i] = ctx->fix->sol.pos[i] - home[i];
    Geo_Rot_Vec_To_NED(ctx->fix->sol.rot, d, ned);
    // Only north and east count here, and each epoch overwrites the value, so the limit applies to
    // the last one. Errors of 3 m north and 4 m east make 5 m, which would just fail.
    last_horiz = std::hypot(ned[0], ned[1]);
  }
  EXPECT_EQ(ctx->fix->pos_grade, 5);
  EXPECT_LT(last_horiz, 5.0);
  // The validity of the position and clock states reaches the diagnostic flags.
  EXPECT_EQ(Dbg_Get_Flag(18), 1);
  EXPECT_EQ(Dbg_Get_Flag(20), 1);
  EXPECT_EQ(Dbg_Get_Code(3), static_cast<uint8_t>(ctx->pos_stage->env.diag.code[3]));
  // The position went to the non-volatile store.
  uint8_t source = 9;
  uint32_t stamp = 0;
  double lat = 0, lon = 0, hgt = 0;
  ASSERT_EQ(Nv_Get_Pos_LLH(ctx->nv, &source, &stamp, &lat, &lon, &hgt), 1);
  // The angles are in radians: 1e-6 is about 6.4 m in latitude and, at 45 degrees, about 4.5 m in
  // longitude.
  EXPECT_NEAR(lat, llh.lat, 1e-6);
  EXPECT_NEAR(lon, llh.lon, 1e-6);
  EXPECT_NEAR(hgt, 300.0, 10.0);
}

}  // namespace
