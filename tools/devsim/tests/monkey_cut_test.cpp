// The monkey's drawn power cuts land inside the operations of a run that saves the least: a fresh
// root's start and a hand that saves nothing, as `devsim boot --fs-log` lists them.
#include "tools/devsim/monkey_cut.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ce/sim/power_cut.h"

namespace {

// A run's operations where the hand saved nothing: devsim's install, the supervisor's first
// files, the start's copy of the engine's files and the engine's first store of its state.
std::vector<ce::sim::FileOp> QuietRun() {
  const struct {
    int64_t at_ms;
    const char* program;
    int count;
  } bursts[] = {{0, "installer", 141},
                {750, "Warden.exe", 2},
                {750, "Positor.exe", 1},
                {3517, "Positor.exe", 83},
                {42630, "Positor.exe", 4}};
  std::vector<ce::sim::FileOp> ops;
  for (const auto& b : bursts) {
    for (int i = 0; i < b.count; ++i) {
      ce::sim::FileOp op;
      op.index = ops.size() + 1;
      op.at_ms = b.at_ms;
      op.program = b.program;
      ops.push_back(op);
    }
  }
  return ops;
}

TEST(MonkeyCut, EveryDrawnCutLandsInsideTheRunsOperations) {
  const std::vector<ce::sim::FileOp> ops = QuietRun();
  for (const int handSeconds : {60, 25, 13}) {
    int inStart = 0, inHand = 0;
    for (uint64_t seed = 1; seed <= 500; ++seed) {
      devsim::SeededDraw draw(seed);
      const std::string text = devsim::DrawPowerCut(draw, devsim::kBootSeconds + handSeconds);
      ce::sim::PowerCutPlan plan;
      std::string error;
      ASSERT_TRUE(ce::sim::ParsePowerCut(text, &plan, &error)) << text << ": " << error;
      ASSERT_TRUE(plan.at_ms && plan.op) << text;
      uint64_t seen = 0;
      const ce::sim::FileOp* landed = nullptr;
      for (const ce::sim::FileOp& op : ops) {
        if (op.at_ms >= *plan.at_ms && ++seen == *plan.op) {
          landed = &op;
          break;
        }
      }
      ASSERT_NE(landed, nullptr) << "seed " << seed << ", " << handSeconds << " s of taps: cut " << text
                                 << " lands past the run's last operation";
      EXPECT_NE(landed->program, "installer") << "seed " << seed << ": cut " << text << " in devsim's own install";
      (landed->at_ms < devsim::kBootSeconds * 1000 ? inStart : inHand)++;
    }
    EXPECT_GT(inStart, 0) << handSeconds;
    EXPECT_GT(inHand, 0) << handSeconds << ": no cut among the hand's time";
  }
}

}  // namespace
