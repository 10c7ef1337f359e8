// The turn a car may have made while its fixes were missed: the last fixes' headings give the
// rate, the missed seconds the angle.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/solution/pos_carried_turn.h"

namespace pos_carried_turn_test {
namespace {

struct Heading {
  uint32_t tick;  // ms
  float deg, speed;
  bool published;
};

TEST(PosCarriedTurn, TheLastFixesTurnTimesTheSecondsMissed) {
  const struct {
    const char* name;
    std::vector<Heading> fixes;
    uint32_t at;  // ms of the epoch judged
    float turned_deg;
  } cases[] = {
      {"no fix yet", {}, 5000, 0.0f},
      {"the next second after a bend", {{1000, 200, 9, true}, {2000, 216, 9, true}}, 3000, 0.0f},
      {"two seconds missed in a bend of 16 deg/s", {{1000, 200, 9, true}, {2000, 216, 9, true}}, 5000, 32.0f},
      {"across north, turning right", {{1000, 350, 9, true}, {2000, 6, 9, true}}, 5000, 32.0f},
      {"turning left", {{1000, 6, 9, true}, {2000, 350, 9, true}}, 5000, 32.0f},
      {"a straight car misses ten seconds", {{1000, 90, 20, true}, {2000, 90.5f, 20, true}}, 13000, 5.0f},
      // A heading over a gap gives no rate of its own: the one before the gap stands.
      {"a fix after a gap keeps the rate",
       {{1000, 200, 9, true}, {2000, 216, 9, true}, {5000, 250, 9, true}},
       8000,
       32.0f},
      // A course withheld gives no rate with the fix after it, whatever it read.
      {"a withheld heading pairs with nothing",
       {{1000, 200, 9, true}, {2000, 216, 9, true}, {5000, 270, 9, false}, {6000, 330, 9, true}},
       9000,
       32.0f},
      // Nor does a withheld course stop the time carried.
      {"a withheld course carries the time on",
       {{1000, 200, 9, true}, {2000, 216, 9, true}, {3000, 240, 9, false}},
       5000,
       32.0f},
      // A slow car's heading says little: no turn.
      {"a car stopping in a bend", {{1000, 200, 9, true}, {2000, 216, 9, true}, {3000, 240, 1, true}}, 6000, 0.0f},
  };
  for (const auto& c : cases) {
    PosState st{};
    for (const Heading& h : c.fixes) Pos_Keep_Fix_Heading(&st, h.tick, h.deg, h.speed, h.published);
    EXPECT_NEAR(Pos_Carried_Turn_Deg(&st, c.at), c.turned_deg, 0.01f) << c.name;
  }
}

}  // namespace
}  // namespace pos_carried_turn_test
