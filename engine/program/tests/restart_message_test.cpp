// Restarts posted by the link (single-SV test stop, wake-up timing report) reach the engine
// thread with their kind: what the restart then clears in the store follows that kind.
#include <gtest/gtest.h>

#include <vector>

#include "engine/link/dsp_control.h"
#include "engine/link/dsp_link.h"
#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/program/engine_message.h"
#include "engine/link/engine_test_cmds.h"
#include "engine/program/host_init.h"
#include "engine/store/nv_records.h"
#include "engine/link/tests/link_fixture.h"
#include "engine/store/tests/nv_test_util.h"

namespace {

void PostTestStop(DspLink* link) {
  TstState test;
  test.active = 1;
  Tst_Stop(link, &test);
}

void PostWakeTiming(DspLink* link) {
  Dsp_Set_Link_State(link, kDspLinkWaking);
  std::vector<uint8_t> p(10, 0);
  Dsp_Put_U32(p.data(), 1000);
  Dsp_Store_Report(link, 44, static_cast<uint32_t>(p.size()), p.data());
  Dsp_Collect_Reports(link);
}

TEST(RestartMessage, KindSurvivesThePostAndDecidesWhatIsCleared) {
  const struct {
    const char* name;
    void (*post)(DspLink*);
    int kind;
    bool position_kept;  // a cold restart forgets the stored position, a hot one keeps it
  } cases[] = {
      {"single-SV test stop", PostTestStop, kRestartCold, false},
      {"timing report while waking", PostWakeTiming, kRestartHot, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeHost host;
    DspLink link;
    Dsp_Link_Init(&link, host.Io());
    DspReportBlock block{};
    Dsp_Set_Report_Block(&link, &block);
    Dsp_Clear_Reports(&link);
    c.post(&link);
    ASSERT_EQ(host.posted.size(), 1u);
    ASSERT_EQ(host.posted[0], Msg_Code(EngineMsgId::kReinit));
    EngineMessage* m = Host_New_Message(static_cast<EngineMsgId>(host.posted[0]), host.payloads[0].data(),
                                        static_cast<uint16_t>(host.payloads[0].size()));
    ASSERT_NE(m, nullptr);
    const int kind = Host_Restart_Kind(m);
    Host_Free_Message(m);
    EXPECT_EQ(kind, c.kind);

    // The engine thread's restart with that kind, on a store holding a position.
    auto nv = Make_Empty_Image();
    ASSERT_EQ(Nv_Set_Pos_LLH(nv.get(), 1, 1, 1400000000u, 0.6, 0.2, 120.0), 1);
    EngineContext ctx{};
    ctx.nv = nv.get();
    EngineContext* before = Core_Get_Context();
    Core_Set_Context(&ctx);
    DspRestartHooks hooks = *Host_Restart_Hooks();
    hooks.save_store = nullptr;  // no device file behind this store
    hooks.store_fix_rate = nullptr;
    Dsp_Restart(&link, kind, &hooks);
    Core_Set_Context(before);
    EXPECT_EQ(ctx.run_state, RunState::kRestartRequested);  // a restart is requested either way
    uint8_t source = 0;
    uint32_t stamp = 0;
    double lat = 0, lon = 0, h = 0;
    EXPECT_EQ(Nv_Get_Pos_LLH(nv.get(), &source, &stamp, &lat, &lon, &h) == 1, c.position_kept);
  }
}

}  // namespace
