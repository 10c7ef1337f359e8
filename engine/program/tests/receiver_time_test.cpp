// Receiver time handed from the engine thread to the extension thread.
#include <gtest/gtest.h>

#include "engine/base/engine_context.h"
#include "engine/program/host_messages.h"

namespace {

// Each row publishes a record from its own context and reads it back through a call that gets no
// context. The failing rows come after rows that succeeded, so a time left from an earlier row
// must not be readable again.
TEST(ReceiverTime, HandedOverOnlyWhenKnown) {
  const struct {
    const char* name;
    bool has_time;
    uint8_t valid;
    int32_t time_class;
    int16_t week;
    double tow;
    int result;
  } cases[] = {
      {"full week after the 2019 rollover", true, 1, 9, 2200, 345600.7, 0},
      {"week 1590, start of week", true, 1, 5, 1590, 0.0, 0},
      {"no receiver time record", false, 0, 0, 0, 0.0, -1},
      {"time not valid", true, 0, 9, 2200, 1000.0, -1},
      {"class 0: no time yet", true, 1, 0, 2200, 1000.0, -1},
      {"seconds past the week", true, 1, 9, 2200, 604800.0, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RxTime rx{};
    rx.valid = c.valid;
    rx.time_class = c.time_class;
    rx.week = c.week;
    rx.tow = c.tow;
    EngineContext ctx{};
    ctx.rx_time = c.has_time ? &rx : nullptr;
    Host_Publish_Receiver_Time(&ctx);
    // No good row expects -7 or 7, so a read that returns 0 without filling both outputs is
    // caught.
    int week = -7;
    uint32_t sow = 7;
    ASSERT_EQ(Host_Read_Receiver_Time(nullptr, &week, &sow), c.result);
    if (c.result == 0) {
      EXPECT_EQ(week, c.week);
      // The fraction is dropped, not rounded: 345600.7 must come back as 345600.
      EXPECT_EQ(sow, static_cast<uint32_t>(c.tow));
    }
  }
}

}  // namespace
