// The engine's start fills every entry of the hooks table: each one has a provider or its
// named "no data" value, and an entry left empty is named.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ce/sim/device.h"
#include "engine/base/core_links.h"
#include "engine/base/engine_context.h"
#include "engine/base/engine_state.h"
#include "engine/config/kor_config.h"
#include "engine/program/host_epoch.h"
#include "engine/program/host_state.h"
#include "platform/tests/test_device.h"

namespace {

// Starts an engine without a baseband in a fresh guest process and runs check there.
template <typename Check>
void WithStartedEngine(Check check) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  device.NewProcess(u"positor")->Run([&check] {
    KorConfig cfg{};
    Cfg_Set_Defaults(&cfg);
    cfg.engine.interface_kind = 0;  // no baseband boot
    Host_State()->config = cfg;
    ASSERT_EQ(InitEngine(0, &cfg.engine), 0);
    check(Core_Get_Context());
  });
}

TEST(HooksFill, EngineStartLeavesNoEntryEmpty) {
  WithStartedEngine([](EngineContext* ctx) {
    ASSERT_EQ(ctx->links, Core_Get_Links());
    const char* missing = Core_Links_First_Missing(*ctx->links);
    EXPECT_EQ(missing, nullptr) << missing;
    // The entries without a provider read their named defaults.
    EXPECT_EQ(ctx->links->sv_block, Core_No_SV_Block);
    EXPECT_EQ(ctx->links->nav_start_check, Core_No_Start_Check);
    EXPECT_EQ(ctx->links->pos_sol_byte, Core_No_Sol_Byte);
  });
}

TEST(HooksFill, AnEmptyEntryIsNamed) {
  struct Case {
    const char* name;
    void (*clear)(CoreLinks*);
  } cases[] = {
      {"dsp_tick", [](CoreLinks* l) { l->dsp_tick = nullptr; }},
      {"geo_sel", [](CoreLinks* l) { l->geo_sel = nullptr; }},
      {"restored_drift", [](CoreLinks* l) { l->restored_drift = nullptr; }},
      {"report", [](CoreLinks* l) { l->report = nullptr; }},
  };
  WithStartedEngine([&cases](EngineContext* ctx) {
    for (const Case& c : cases) {
      CoreLinks links = *ctx->links;
      c.clear(&links);
      const char* missing = Core_Links_First_Missing(links);
      ASSERT_NE(missing, nullptr) << c.name;
      EXPECT_EQ(std::string(missing), c.name);
    }
    EXPECT_STREQ(Core_Links_First_Missing(CoreLinks{}), "dsp_tick") << "an empty table names its first entry";
  });
}

}  // namespace
