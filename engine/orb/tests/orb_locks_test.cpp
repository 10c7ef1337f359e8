// The module's lock order: only higher-numbered locks may be taken while one is held.
#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "engine/orb/orb_locks.h"

namespace {

// These tests pin down the rule that OrderAllows answers and Orb_Lock follows, with OrbLockGuard
// holding a lock for its scope. Holdings belong to a thread and are counted, so a lock may be
// taken again by its holder and stays held until the last guard goes. What may come next depends
// on the highest lock held, even for a lower one the thread already has.
TEST(OrbLocksTest, OrderRule) {
  auto locks = std::make_unique<OrbLocks>();
  locks->Init();
  EXPECT_TRUE(locks->OrderAllows(kOrbLockArchive));
  OrbLockGuard archive(*locks, kOrbLockArchive);
  EXPECT_TRUE(locks->OrderAllows(kOrbLockPrediction));
  {
    OrbLockGuard frame(*locks, kOrbLockFrameConversion);
    EXPECT_TRUE(locks->OrderAllows(kOrbLockEop));
    EXPECT_TRUE(locks->OrderAllows(kOrbLockFrameConversion));  // taking it again
    EXPECT_FALSE(locks->OrderAllows(kOrbLockModel));
    EXPECT_FALSE(locks->OrderAllows(kOrbLockArchive));
    OrbLockGuard again(*locks, kOrbLockFrameConversion);
    EXPECT_TRUE(locks->HeldByCaller(kOrbLockFrameConversion));
  }
  EXPECT_FALSE(locks->HeldByCaller(kOrbLockFrameConversion));
  EXPECT_TRUE(locks->OrderAllows(kOrbLockModel));
  // Numbers outside 0..11 are ignored.
  Orb_Lock(*locks, 12);
  Orb_Unlock(*locks, -1);
  EXPECT_TRUE(locks->OrderAllows(12));
}

TEST(OrbLocksTest, HoldingsAreCountedPerThread) {
  auto locks = std::make_unique<OrbLocks>();
  OrbLockGuard nutation(*locks, kOrbLockNutation);
  bool other_may_take_model = false;
  // The other thread holds nothing, so it may take the model lock; this thread, holding nutation,
  // may not. The flag is read only after join.
  std::thread other([&] { other_may_take_model = locks->OrderAllows(kOrbLockModel); });
  other.join();
  EXPECT_TRUE(other_may_take_model);
  EXPECT_FALSE(locks->OrderAllows(kOrbLockModel));
}

TEST(OrbLocksTest, LocksExcludeEachOther) {
  auto locks = std::make_unique<OrbLocks>();
  int counter = 0;
  auto work = [&] {
    for (int i = 0; i < 10000; ++i) {
      OrbLockGuard g(*locks, kOrbLockEop);
      // A plain int on purpose: without mutual exclusion, increments could be lost and the total
      // fall short of 20000.
      ++counter;
    }
  };
  std::thread a(work);
  std::thread b(work);
  a.join();
  b.join();
  EXPECT_EQ(20000, counter);
}

TEST(OrbLocksDeathTest, WrongOrderAssertsInDebugBuilds) {
#ifdef NDEBUG
  GTEST_SKIP() << "assertions are compiled out";
#else
  // The second guard asks for a lower lock than the one held, which must stop the process with the
  // given message.
  auto locks = std::make_unique<OrbLocks>();
  EXPECT_DEATH(
      {
        OrbLockGuard nutation(*locks, kOrbLockNutation);
        OrbLockGuard model(*locks, kOrbLockModel);
      },
      "out of order");
#endif
}

}  // namespace
