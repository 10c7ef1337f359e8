// The measurement stage on the engine's records: what it leaves in the solution's channel
// table and in the store besides the measurement set.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>

#include "engine/base/engine_context.h"
#include "engine/store/nv_image.h"
#include "engine/store/nv_layout.h"
#include "engine/store/nv_records.h"
#include "engine/base/le_bytes.h"
#include "engine/stages/meas_stage.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/solution/pos_state.h"

namespace {

struct StageRig {
  MeasState st{};
  DspChanRaw raw{};
  SvAzElTable azel{};
  EngineSettings settings{};
  AcqSearchPlan plan{};
  RxTime rx{};
  ChanMeasSet set{};
  SvFlagRec flags{};
  std::unique_ptr<NavDataStore> nav = std::make_unique<NavDataStore>();
  std::unique_ptr<PosState> pos = std::make_unique<PosState>();
  std::unique_ptr<NvImage> nv = std::make_unique<NvImage>();

  StageRig() {
    std::memset(nav.get(), 0, sizeof *nav);
    std::memset(pos.get(), 0, sizeof *pos);
    Nv_Load_From_Bytes(nv.get(), nullptr, 0);
    for (int i = 0; i < 32; ++i) {
      plan.slot_map[i] = -1;
      azel.elev[i] = 45;
    }
    raw.time = 5000;
    rx.tick = 5000;
    rx.valid = 1;
    rx.week = 2300;
    rx.tow = 100000.0;
    rx.time_class = 11;  // time from outside: set, the channels do not change it
    st.time_state = 6;
    // Solution channels 0-3 modelled SVs 5-8, all with a running variance floor.
    for (int c = 0; c < 4; ++c) {
      pos->model_sv[c] = static_cast<uint8_t>(c + 5);
      pos->chan_use[c] = 1;
    }
  }
  // Channel ch on sv with frame timing and a transmit time giving the range (m).
  void Channel(int ch, uint8_t sv, uint8_t level, double range, int32_t doppler_hz) {
    raw.status[ch].sv = sv;
    raw.status[ch].state = 5;
    raw.status[ch].level = level;
    raw.status[ch].status_bits = 0x30A;
    const double tx = rx.tow - range / 299792458.0;
    raw.meas[ch].period_count = static_cast<int32_t>(tx / 1.5);
    raw.meas[ch].chip_count = static_cast<int32_t>(std::lround((tx - 1.5 * raw.meas[ch].period_count) * 1.023e6));
    raw.meas[ch].doppler = doppler_hz * 65536;
  }
  void Run() {
    Meas_Build_Chan_Meas(&st, &raw, &azel, nav.get(), &settings, &plan, &rx, &set, nullptr, pos.get(), &flags,
                         nv.get());
  }
};

TEST(MeasStage, DroppedSvsLeaveTheSolutionChannelTable) {
  const struct {
    const char* name;
    double range6;  // range of SV 6
    uint8_t level6;
    int32_t doppler6;
    uint8_t use_after[4];  // channel-use bytes of SVs 5-8
  } cases[] = {
      {"all good", 21e6, 45, 1000, {1, 1, 1, 1}},
      {"gross range below 5000 km", 3e6, 45, 1000, {1, 0, 1, 1}},
      {"gross range beyond 40000 km", 41e6, 45, 1000, {1, 0, 1, 1}},
      {"cross-correlation 2 kHz off a strong channel", 21e6, 20, 3003, {1, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StageRig r;
    r.Channel(0, 5, 45, 20e6, 1000);
    r.Channel(1, 6, c.level6, c.range6, c.doppler6);
    r.Channel(2, 7, 45, 22e6, -500);
    r.Run();
    for (int k = 0; k < 4; ++k) EXPECT_EQ(r.pos->chan_use[k], c.use_after[k]) << "SV " << k + 5;
    EXPECT_EQ(r.flags.suspect[5], c.use_after[1] == 0 ? 1 : 0);
  }
}

TEST(MeasStage, ChangedTimeOfClassAboveSixIsStored) {
  const struct {
    int time_class;
    uint8_t time_state;
    bool stored;
  } cases[] = {
      {11, 6, true},  // outside time: always taken as changed
      {9, 0, false},  // unchanged, no channel sets it
      {5, 0, false},  // class too low
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.time_class);
    StageRig r;
    r.rx.time_class = c.time_class;
    r.st.time_state = c.time_state;
    r.Run();
    ASSERT_EQ(Nv_Check(r.nv.get(), nvl::kWeek) != 0, c.stored);
    ASSERT_EQ(Nv_Check(r.nv.get(), nvl::kWeekTime) != 0, c.stored);
    if (!c.stored) continue;
    EXPECT_EQ(Le_Get_U16(Nv_Record(r.nv.get(), nvl::kWeek) + 4), 2300);
    EXPECT_NEAR(Le_Get_F64(Nv_Record(r.nv.get(), nvl::kWeekTime) + 8), 100000.0, 1e-6);
  }
}

}  // namespace
