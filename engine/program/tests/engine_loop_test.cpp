// The engine loop's message dispatch, run on the test's own thread.
#include <gtest/gtest.h>

#include <memory>

#include "ce/kernel.h"
#include "ce/sim/device.h"
#include "engine/base/engine_context.h"
#include "engine/program/engine_message.h"
#include "engine/program/host_messages.h"
#include "engine/program/host_state.h"
#include "engine/sbas/dgps_store.h"
#include "engine/sbas/dgps_take.h"
#include "platform/tests/test_device.h"

namespace {

// Posts id to this thread's queue, as another thread would post it to the engine thread.
void Post(EngineMsgId id) {
  EngineMessage* m = Host_New_Message(id, nullptr, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(Host_Send_Message(m), 0);
}

TEST(EngineLoop, RtcmMessageRunsTheCorrectionIntake) {
  struct Case {
    const char* name;
    int32_t dgps_mode;
    bool taken;
  } cases[] = {
      {"DGPS mode 1 decodes the ring", 1, true},
      {"other modes leave it", 2, false},
  };
  for (const Case& c : cases) {
    auto store = std::make_unique<DgpsStore>();
    Dgps_Init_Store(store.get());
    const uint8_t bytes[] = {0x59, 0x66, 0x40, 0x7F, 0x55, 0x6A, 0x41, 0x60};
    ASSERT_EQ(Dgps_Put_Rtcm_Bytes(store.get(), bytes, sizeof bytes), static_cast<int>(sizeof bytes));
    EngineSettings settings{};
    settings.dgps_mode = c.dgps_mode;
    EngineContext ctx{};
    ctx.settings = &settings;
    ctx.dgps = store.get();
    ce::test::TempDir dir;
    ce::sim::Device device(ce::test::Options(dir));
    // The engine's records belong to its guest process: the context is set there.
    device.NewProcess(u"positor")->Run([&ctx] {
      Core_Set_Context(&ctx);
      Host_State()->engine_thread_id.store(ce::GetCurrentThreadId());
      Post(EngineMsgId::kRtcm);
      Post(EngineMsgId::kStop);
      EXPECT_EQ(RunEngineLoop(nullptr), 0);
      Host_State()->engine_thread_id.store(0);
    });
    EXPECT_EQ(store->ring_read == store->ring_write, c.taken) << c.name;
  }
}

}  // namespace
