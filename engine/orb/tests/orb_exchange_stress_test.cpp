// The engine thread and the extension thread on one module state, as the engine program
// runs them: ephemerides handed in, due counts, availability and records fetched on one
// thread while the other runs prediction passes whenever it is woken. Under ThreadSanitizer
// this shows the shared state guarded; the locks assert their order in debug builds.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_entry.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/tests/orb_replay_support.h"
#include "engine/orb/tests/orb_test_model.h"

namespace orb_exchange_stress_test {
namespace {

using namespace orbtest;

constexpr int kWeek = 1590;

// "ORB_event": auto-reset, with the stop flag looked at after each wake.
class WakeEvent {
 public:
  void Set() {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
    cv_.notify_one();
  }
  bool Wait(const std::atomic<bool>& stop) {
    std::unique_lock<std::mutex> lock(mutex_);
    cv_.wait(lock, [&] { return set_ || stop.load(); });
    set_ = false;
    return !stop.load();
  }
  void Wake() { cv_.notify_one(); }

 private:
  std::mutex mutex_;
  std::condition_variable cv_;
  bool set_ = false;
};

TEST(OrbExchangeStress, EngineAndExtensionThreadsShareTheModule) {
  ScratchDir dir;
  WriteBytes(dir.File("ORBT000A"), ModelBytes(55373 - 399, 55373));
  auto ctx = NewContext();
  RinexNavFile nav;
  std::string error;
  ASSERT_TRUE(Rinex_Read_Nav(std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n", &nav, &error)) << error;
  const std::vector<RinexNavEph> ephemerides = SortedEphemerides(nav);

  std::atomic<bool> stop{false};
  std::atomic<int> passes{0};
  std::atomic<int> now{0};  // seconds of week the engine thread has reached
  WakeEvent event;
  std::thread extension([&] {
    Orb_Set_Path(*ctx, dir.Prefix().c_str());
    EXPECT_EQ(1, Orb_Init(*ctx));
    event.Set();  // the engine thread starts once the module is ready
    while (event.Wait(stop)) {
      const int sow = now.load();
      while (Orb_Run_Step(*ctx, kWeek, sow) == 0 && !stop.load()) {}
      ++passes;
    }
  });
  {
    // Wait for the module to come up (the state is 2 until then).
    while (ctx->state.load() >= kOrbDisabled) {
      std::this_thread::yield();
    }
  }
  int records = 0;
  for (const RinexNavEph& e : ephemerides) {
    now.store(static_cast<int>(e.toc_sow));
    PutEphemeris(*ctx, e);
    if (Orb_Get_Due_Count(*ctx, 0, 0) > 0) {
      event.Set();
    }
    uint8_t hours[32];
    Orb_Get_Avail(*ctx, kWeek, static_cast<int>(e.toc_sow), hours);
    for (int sv = 1; sv <= 32; ++sv) {
      uint8_t record[48], fields[42];
      if (hours[sv - 1] != 0 && Orb_Get_Ext_Eph(*ctx, sv, kWeek, static_cast<int>(e.toc_sow), record) == 1) {
        EXPECT_EQ(1, Orb_Unpack_Ext_Eph(record, fields));
        EXPECT_EQ(sv, fields[0]);
        ++records;
      }
    }
  }
  // Let the last wake finish its passes, then stop: the stop wakes the thread and joins it.
  event.Set();
  for (int i = 0; i < 200 && Orb_Get_Due_Count(*ctx, 0, 0) > 0; ++i) {
    event.Set();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  stop.store(true);
  event.Wake();
  extension.join();
  EXPECT_GT(passes.load(), 1);
  EXPECT_GT(records, 100);
  // No ephemerides lost to the extension thread's archive changes: each satellite's
  // newest stored ephemeris is the last one handed in.
  for (int sv = 1; sv <= 32; ++sv) {
    int32_t last = -1;
    for (const RinexNavEph& e : ephemerides) {
      if (e.prn == sv && e.health == 0) {
        last = std::max(last, (kWeek - 1024) * 604800 + static_cast<int32_t>(e.toe));
      }
    }
    if (last < 0) {
      continue;
    }
    OrbArchiveRecord rec;
    ASSERT_EQ(1, Orb_Arc_Read_Sv(*ctx, sv, &rec));
    EXPECT_EQ(last, rec.newest_eph_time) << sv;
    EXPECT_GE(rec.newest, 0) << sv;
  }
}

}  // namespace
}  // namespace orb_exchange_stress_test
