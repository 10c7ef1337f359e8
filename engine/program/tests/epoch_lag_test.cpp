// How late each epoch reaches the host, as the device's clock and the kept clock offset take it.
#include <gtest/gtest.h>

#include <vector>

#include "engine/program/epoch_lag.h"

namespace {

struct Arrival {
  uint32_t host_ms;
  uint32_t epoch_tick;
};

// Epochs a second apart on the baseband, each reaching the host `lag_ms` later.
std::vector<Arrival> Steady(uint32_t host0, uint32_t tick0, int n, const std::vector<int>& lag_ms) {
  std::vector<Arrival> out;
  for (int k = 0; k < n; ++k) {
    const uint32_t tick = tick0 + 1000u * static_cast<uint32_t>(k);
    const int lag = lag_ms[static_cast<size_t>(k) % lag_ms.size()];
    out.push_back({host0 + 1000u * static_cast<uint32_t>(k) + static_cast<uint32_t>(lag), tick});
  }
  return out;
}

std::vector<bool> OnTime(const std::vector<Arrival>& arrivals) {
  EpochLag lag;
  Epoch_Lag_Reset(&lag);
  std::vector<bool> out;
  for (const Arrival& a : arrivals) {
    Epoch_Lag_Note(&lag, a.host_ms, a.epoch_tick);
    out.push_back(Epoch_Lag_On_Time(&lag));
  }
  return out;
}

TEST(EpochLag, EpochsOnTimeOnceTheFloorIsLaid) {
  // The engine's processing varies by about a tenth of a second (47-136 ms seen).
  const std::vector<bool> on = OnTime(Steady(6000, 5005, 12, {47, 85, 94, 136, 52}));
  for (size_t k = 0; k < on.size(); ++k) EXPECT_EQ(on[k], k + 1 >= kEpochLagWarmUp) << "epoch " << k;
}

TEST(EpochLag, AHoldOnTheLineMakesEveryEpochItHeldLate) {
  const struct {
    const char* name;
    uint32_t host0;  // host tick at the first epoch's baseband tick
    uint32_t tick0;
    uint32_t hold_ms;  // the line holds everything for this long, from half a second after the 10th epoch
  } cases[] = {
      {"a hold of 3.47 s", 20000, 61001, 3470},
      {"a hold of 1 s", 20000, 61001, 1000},
      {"a hold of 5 s across the baseband tick's wrap", 7, 0xFFFFF000u, 5000},
      {"a hold of 2 s across the host tick's wrap", 0xFFFFE000u, 123, 2000},
  };
  constexpr uint32_t kLineMs = 60;  // the line's own lag: the floor
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const uint32_t hold_start = c.host0 + 9500;
    const uint32_t release = hold_start + c.hold_ms;
    std::vector<Arrival> a;
    std::vector<uint32_t> late;  // each epoch's delay past the line's own lag
    uint32_t burst = 0;
    for (uint32_t k = 0; k < 20; ++k) {
      const uint32_t due = c.host0 + 1000 * k + kLineMs + (k % 2) * 30;
      // Held epochs come together once the hold ends, 20 ms apart.
      const bool held = due - hold_start < c.hold_ms;
      const uint32_t at = held ? release + 20 * burst++ : due;
      a.push_back({at, c.tick0 + 1000 * k});
      late.push_back(at - (c.host0 + 1000 * k + kLineMs));
    }
    ASSERT_GT(burst, 0u);
    const std::vector<bool> on = OnTime(a);
    for (size_t k = kEpochLagWarmUp; k < on.size(); ++k) {
      EXPECT_EQ(on[k], late[k] <= static_cast<uint32_t>(kEpochOnTimeMs))
          << "epoch " << k << ", " << late[k] << " ms late";
    }
    // The epochs after the burst are on time again.
    EXPECT_TRUE(on.back());
  }
}

TEST(EpochLag, ARestartedBasebandLaysTheFloorAgain) {
  EpochLag lag;
  Epoch_Lag_Reset(&lag);
  for (const Arrival& a : Steady(1000, 500000, 8, {50})) Epoch_Lag_Note(&lag, a.host_ms, a.epoch_tick);
  ASSERT_TRUE(Epoch_Lag_On_Time(&lag));
  // Its ticks start over: without a reset, every epoch of the new run would look hundreds of
  // seconds late.
  Epoch_Lag_Reset(&lag);
  const std::vector<Arrival> again = Steady(20000, 3000, 8, {50});
  for (size_t k = 0; k < again.size(); ++k) {
    Epoch_Lag_Note(&lag, again[k].host_ms, again[k].epoch_tick);
    EXPECT_EQ(Epoch_Lag_On_Time(&lag), k + 1 >= kEpochLagWarmUp) << "epoch " << k;
  }
}

// A start reads the device's clock as its first epoch is taken. When that epoch was held up on the
// line (the epochs of the boot's first seconds come in a burst), the epochs after it show by how
// much: the time is moved back by it, in steps as the burst's later epochs and then one on time
// come, and only within the epochs that lay the floor.
TEST(EpochLag, AStartsClockTimeMovesBackByItsFirstEpochsHold) {
  const struct {
    const char* name;
    std::vector<int> lag_ms;  // each epoch's lag (host tick - its baseband tick), the first the start's
    int32_t moved_ms;         // how far the start's time is moved back in all
  } cases[] = {
      {"on time", {17, 20, 16, 18, 17, 19}, 0},
      {"the engine's processing varying", {136, 47, 94, 52, 85}, 0},
      // Seed 10441: the boot's reports held 3.6 s, two epochs of the burst taken.
      {"held up 3.6 s", {3627, 642, 5, 5, 8, 5}, 3622},
      // The last 43 ms are within the engine's own processing: they stay.
      {"held up 9 s, a burst of four", {9012, 6030, 3045, 60, 17, 18}, 8952},
      // The floor's epochs passed: a hold later in the run says nothing of the start's epoch.
      {"a burst after the floor's epochs", {20, 21, 19, 20, 22, 18, 3020, 2040, 19}, 0},
      {"a later epoch held up", {20, 3000, 21, 18, 19}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EpochLag lag;
    Epoch_Lag_Reset(&lag);
    const uint32_t host0 = 0xFFFFF800u, tick0 = 1471;  // the host's tick wraps during the run
    int32_t moved = 0;
    for (size_t k = 0; k < c.lag_ms.size(); ++k) {
      const uint32_t tick = tick0 + 1000u * static_cast<uint32_t>(k);
      Epoch_Lag_Note(&lag, host0 + tick + static_cast<uint32_t>(c.lag_ms[k]), tick);
      if (k == 0) {
        Epoch_Lag_Note_Clock_Time(&lag);
      } else {
        moved += Epoch_Lag_Clock_Time_Late_Ms(&lag);
      }
    }
    EXPECT_EQ(moved, c.moved_ms);
  }
}

}  // namespace
