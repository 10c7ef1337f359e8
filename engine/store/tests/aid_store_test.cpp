/*
 * Pins how long aiding held in the store stays usable and what the Core_ getters return on either
 * side of each limit. A case writes the aid's fields straight into the engine, calls a getter with
 * a chosen tick or time, and checks the outputs together with the flags left behind. Ages come
 * from ticks and times the test sets, so a limit can be hit exactly. Looped cases each build a
 * fresh engine because reading changes the store: an expired aid loses its valid flag, and an
 * ephemeris is handed out once.
 */
#include "engine/store/aid_store.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/navmsg/eph_words.h"
#include "engine/store/tests/test_engine.h"
#include "engine/navmsg/nav_subframe.h"

namespace {

constexpr int64_t kWeek = 604800;

// An aided ephemeris with a 10-bit week and toc, stamped at rec_time.
void Put_Eph(TestEngine& e, int sv, int full_week, int64_t toc, int64_t rec_time, uint8_t state = 1) {
  RawEphRecord rec{};
  // The mask keeps the low 10 bits, so week 2300 is packed as 252 and week 1500 as 476. The reader
  // has to recover the 1024-week era from the record time.
  rec.eph.words[Eph_Word_Index(1, 3)] = static_cast<uint32_t>(full_week & 0x3FF) << 14;
  // The field counts units of 16 s, so toc must be a multiple of 16 to come back unchanged: 400000
  // is packed as 25000.
  rec.eph.words[Eph_Word_Index(1, 8)] = static_cast<uint32_t>(toc / 16);
  // Full GPS seconds must fit in 32 signed bits; week 2300 starts at 1391040000, below the limit
  // of 2147483647.
  rec.gps_seconds = static_cast<int32_t>(rec_time);
  Nav_Pack_Eph_Short(&rec, &e.aid.eph[sv - 1]);
  e.aid.eph_state[sv - 1] = state;
}

}  // namespace

// The limit is inclusive: an age of 3500 ms is answered, 3501 ms is refused. The refusal also
// clears time_valid and time_companion, so the aid is gone for later calls.
TEST(AidStore, TimeAidLivesFor3500ms) {
  struct Case {
    uint32_t after;
    int result;
  } cases[] = {{0, 1}, {3500, 1}, {3501, 0}};
  for (const auto& c : cases) {
    TestEngine e;
    e.aid.time_valid = 1;
    e.aid.time_companion = 1;
    e.aid.time_tick = 10000;
    e.aid.time_week = 2300;
    // One second before the week ends, so that propagation has to carry into the week number: at
    // 3500 ms the sum is 604802.5, which becomes week 2301, tow 2.5.
    e.aid.time_tow = 604799.0;
    e.aid.time_variance = 1e-4f;
    e.aid.time_source = 3;
    int16_t week = 0;
    double tow = 0;
    float var = 0;
    uint8_t src = 0;
    EXPECT_EQ(Core_Get_Time_Aid(&e.ctx, 10000 + c.after, &week, &tow, &var, &src), c.result) << c.after;
    if (c.result) {
      const double dt = c.after * 0.001;
      EXPECT_EQ(week, dt >= 1.0 ? 2301 : 2300);
      EXPECT_NEAR(tow, std::fmod(604799.0 + dt, 604800.0), 1e-6);
      // Oscillator half-width 2000 ppb: variance grows by (2000e-9 / 3 x dt)^2, then x 1.44.
      const double g = 2000e-9 / 3.0 * dt;
      EXPECT_NEAR(var, (1e-4 + g * g) * 1.44, 1e-9);
      EXPECT_EQ(src, 3);
    } else {
      EXPECT_EQ(e.aid.time_valid, 0);
      EXPECT_EQ(e.aid.time_companion, 0);
    }
  }
}

// Core_Propagate_Time_Aid returns the bare variance, without the factor of 1.44 seen from
// Core_Get_Time_Aid. A zero starting variance leaves just the growth to compare.
TEST(AidStore, TimeAidVarianceUsesDriftThenStoredClock) {
  TestEngine e;
  e.aid.time_valid = 1;
  e.aid.time_tick = 0;
  e.aid.time_variance = 0;
  e.aid.stored_clock = 1;
  e.aid.stored_drift = 0.0;
  e.aid.stored_deviation = 3e-7f;
  int16_t w;
  double t;
  float var;
  uint8_t s;
  ASSERT_EQ(Core_Propagate_Time_Aid(&e.ctx, 2000, &w, &t, &var, &s), 1);
  EXPECT_NEAR(var, std::pow(2.0 * 3e-7 / 3.0, 2), 1e-18);  // (dt x deviation / 3)^2
  e.aid.drift_valid = 1;
  e.aid.drift = 0.0;
  e.aid.drift_variance = 1e-14f;
  ASSERT_EQ(Core_Propagate_Time_Aid(&e.ctx, 2000, &w, &t, &var, &s), 1);
  // A drift variance grows with the square of the time: 1e-14 x 2 s x 2 s = 4e-14, with no
  // division by 3 as for the stored deviation.
  EXPECT_NEAR(var, 1e-14 * 4.0, 1e-20);
}

TEST(AidStore, FirstEpochStampsTheTimeAidAndKeepsTheStoredClock) {
  struct Case {
    const char* name;
    uint8_t valid;
    double tow;
    uint32_t tick_after;
  } cases[] = {
      {"held aid is stamped", 1, 345600.5, 81234},
      {"no aid: tick kept", 0, 345600.5, 17},
      {"aid without a value: tick kept", 1, 0.0, 17},
  };
  for (const Case& c : cases) {
    TestEngine e;
    e.aid.time_valid = c.valid;
    e.aid.time_tow = c.tow;
    e.aid.time_tick = 17;
    Core_Stamp_Time_Aid(&e.aid, 81234);
    EXPECT_EQ(e.aid.time_tick, c.tick_after) << c.name;
  }
  // The stored drift and its sigma bound the variance growth of an aid 2 s old:
  // ((1 - drift) x dt x sigma / 3)^2 rather than the oscillator's half-width.
  TestEngine e;
  e.aid.time_valid = 1;
  e.aid.time_tow = 345600.5;
  e.aid.time_variance = 0.0f;
  Core_Stamp_Time_Aid(&e.aid, 5000);
  Core_Keep_Stored_Clock(&e.aid, 2.0e-6, 6.0e-8f);
  EXPECT_EQ(e.aid.stored_clock, 1);
  int16_t w;
  double t;
  float var;
  uint8_t s;
  ASSERT_EQ(Core_Propagate_Time_Aid(&e.ctx, 7000, &w, &t, &var, &s), 1);
  // With these numbers g is about 4e-8 s, so the variance is about 1.6e-15. The 2000 ppb
  // half-width would give about 1.8e-12 over the same 2 s.
  const double g = (1.0 - 2.0e-6) * 2.0 * 6.0e-8 / 3.0;
  EXPECT_NEAR(var, g * g, 1e-20);
  // The tow advances by plain tick time, 7000 - 5000 = 2 s. The drift is not applied to it, as
  // 2e-6 x 2 s = 4 us would break the 1e-9 tolerance.
  EXPECT_NEAR(t, 345602.5, 1e-9);
}

TEST(AidStore, ClockDriftLivesFor60s) {
  for (uint32_t after : {60000u, 60001u}) {
    TestEngine e;
    e.aid.drift_valid = 1;
    e.aid.drift_tick = 500;
    e.aid.drift = 1e-7;
    e.aid.drift_variance = 1e-15f;
    uint32_t tick = 0;
    double d = 0;
    float var = 0;
    uint8_t src = 0;
    const int r = Core_Get_Clk_Drift(&e.ctx, 500 + after, &tick, &d, &var, &src);
    EXPECT_EQ(r, after <= 60000 ? 1 : 0);
    if (r) {
      EXPECT_NEAR(var, 1e-15 + 1.111e-15, 1e-21);
    }
    // The return value doubles as the expected flag: a drift read at 60000 ms stays valid, while
    // one read at 60001 ms is dropped from the store.
    EXPECT_EQ(e.aid.drift_valid, r);
  }
}

// Source 2 lasts 600 s, sources 0 and 1 last 180 s, and source 3 is still accepted at 10000 s.
// Both limits include their last millisecond.
TEST(AidStore, PositionExpiresBySource) {
  struct Case {
    uint8_t source;
    uint32_t age_ms;
    int result;
  } cases[] = {
      {2, 600000, 1}, {2, 600001, 0}, {1, 180000, 1}, {1, 180001, 0}, {0, 180001, 0}, {3, 10000000, 1},
  };
  for (const auto& c : cases) {
    TestEngine e;
    e.aid.pos_valid = 1;
    e.aid.pos_source = c.source;
    e.aid.pos_tick = 1000;
    e.aid.lat = 0.5;
    e.aid.pos_variance[0] = 100.0f;
    e.aid.vert_variance = 9e6f;
    AidPosOut out{};
    EXPECT_EQ(Core_Get_Pos_LLH(&e.ctx, 1000 + c.age_ms, &out), c.result) << int(c.source) << " " << c.age_ms;
    if (c.result) {
      EXPECT_EQ(out.lat, 0.5);
      // Both horizontal variances come back as 8000 squared, although the aid held 100 in the
      // first and nothing was set in the second. The vertical variance of 9e6 passes through as
      // given.
      EXPECT_EQ(out.variance[0], 64000000.0f);
      EXPECT_EQ(out.variance[1], 64000000.0f);
      EXPECT_EQ(out.variance[2], 0.0f);
      EXPECT_EQ(out.vert_variance, 9e6f);
    }
  }
  TestEngine alt;
  alt.aid.pos_alternate = 1;  // filled, but only the valid flag answers 1
  alt.aid.pos_source = 2;
  AidPosOut out{};
  EXPECT_EQ(Core_Get_Pos_LLH(&alt.ctx, 10, &out), 0);
  EXPECT_EQ(out.alternate, 1);
  // With no vertical variance set, 500 squared is returned. The output is filled even though the
  // call answers 0, so callers must look at the result and not at the contents.
  EXPECT_EQ(out.vert_variance, 250000.0f);
}

// Two checks are covered: the distance between toc and the record time, where 3 days pass and 4 do
// not, and the record's age at t. The age limit is 74 h: 266399 s passes and 266400 s fails. A
// record 6 h ahead of t is refused as well.
TEST(AidStore, EphemerisAidWindows) {
  // rec: record time as seconds from the start of the ephemeris week field's week.
  struct Case {
    const char* name;
    int week;
    int64_t toc;
    int64_t rec;
    int64_t t_from_rec;
    bool t_any;
    int result;
  } cases[] = {
      {"toc at the record time", 2300, 400000, 400000, 0, true, 1},
      {"toc 4 days after the record time", 2300, 300000, 300000 - 345600, 0, true, 0},
      {"toc 4 days before the record time", 2300, 300000, 300000 + 345600, 0, true, 0},
      {"toc 3 days before", 2300, 300000, 300000 + 259200, 0, true, 1},
      {"toc early in the next week, same week field", 2300, 3600, 590000, 0, false, 1},
      {"record too old for t", 2300, 400000, 400000, 266400, false, 0},
      {"record just young enough", 2300, 400000, 400000, 266399, false, 1},
      {"record from the future", 2300, 400000, 400000, -21600, false, 0},
      {"week 1500 era", 1500, 400000, 400000, 0, true, 1},
  };
  for (const auto& c : cases) {
    TestEngine e;
    const int64_t rt = c.week * kWeek + c.rec;
    Put_Eph(e, 7, c.week, c.toc, rt);
    // A t of 0 means the time is unknown and switches the age check off; otherwise these records
    // would be seen as lying far in the future.
    const int64_t t = c.t_any ? 0 : rt + c.t_from_rec;
    RawEphRecord out{};
    EXPECT_EQ(Core_Get_Eph_Aid(&e.ctx, 7, t, &out), c.result) << c.name;
    if (c.result) {
      EXPECT_EQ(out.gps_seconds, rt);
    }
    EXPECT_EQ(Core_Get_Eph_Aid(&e.ctx, 7, t, &out), 0) << c.name << ": handed out once";
  }
  TestEngine e;
  RawEphRecord out{};
  // Satellite numbers run from 1 to 32 and index the arrays as sv - 1, so 0 and 33 must be refused
  // before any lookup.
  EXPECT_EQ(Core_Get_Eph_Aid(&e.ctx, 0, 0, &out), 0);
  EXPECT_EQ(Core_Get_Eph_Aid(&e.ctx, 33, 0, &out), 0);
}

// The getter answers with the stored state, here 2. When the age hook is linked, a result of 1
// from it turns that into a refusal. The hook compares against the full toc, so this also shows
// that the 10-bit week was expanded before the call.
TEST(AidStore, ExtendedEphemerisAgeCheck) {
  TestEngine e;
  const int64_t rt = 2300 * kWeek + 400000;
  Put_Eph(e, 3, 2300, 400000, rt, 2);
  RawEphRecord out{};
  EXPECT_EQ(Core_Get_Eph_Aid(&e.ctx, 3, 0, &out), 2);
  e.links.eph_age_check = [](const EngineContext*, int, int64_t full_toc) {
    return full_toc == 2300 * 604800LL + 400000 ? 1 : 0;
  };
  // The first read used the record up, so it has to be put back; otherwise the 0 below would prove
  // nothing about the hook.
  Put_Eph(e, 3, 2300, 400000, rt, 2);
  EXPECT_EQ(Core_Get_Eph_Aid(&e.ctx, 3, 0, &out), 0);
}

TEST(AidStore, AcquisitionSet) {
  auto make = [](TestEngine& e, int n, double tow, uint32_t rx_time) {
    AcqAssistSet& s = e.aid.acq;
    // Clearing the whole set first keeps fields such as status from an earlier call out of the
    // next case.
    s = AcqAssistSet{};
    s.count = static_cast<uint8_t>(n);
    s.angles = 1;
    s.tow = tow;
    s.rx_time = rx_time;
    for (int i = 0; i < n; ++i) {
      s.sv[i] = static_cast<uint8_t>(i + 1);
      s.code_phase[i] = static_cast<uint16_t>(100 * (i + 1));
      s.int_code_phase[i] = 10;
      s.bit_number[i] = 3;
      s.azimuth[i] = static_cast<uint8_t>(i);
      s.elevation[i] = 2;
    }
  };
  GpsAcqAssist out;
  {
    TestEngine e;
    make(e, 3, 100.0, 0);
    // Three satellites are too few; the same kind of set with four is accepted below.
    EXPECT_EQ(Core_Get_GPS_AcqAss(&e.ctx, &out), 0);
  }
  {
    // Received 61 s after its time of week.
    TestEngine e;
    // 619315200 is 1024 x 604800, so both large terms are whole weeks and the time of week is 161
    // s. Against a tow of 100 that is an age of 61 s; the next set, at 60 s, still passes.
    make(e, 4, 100.0, 619315200u + 2300u * 604800u + 161u);
    EXPECT_EQ(Core_Get_GPS_AcqAss(&e.ctx, &out), 0);
    EXPECT_NE(std::string(e.aid_input.last_report).find("ACQASS,time-out,age,61"), std::string::npos);
    make(e, 4, 100.0, 619315200u + 2300u * 604800u + 160u);
    EXPECT_EQ(Core_Get_GPS_AcqAss(&e.ctx, &out), 1);
  }
  {
    // On an 80 ms boundary the code phase and bit timing come back unchanged.
    TestEngine e;
    // 100.0 s is 1250 x 80 ms, so nothing has to be moved. Bit 3 and 10 ms stand for 3 x 20 + 10 =
    // 70 ms into the frame.
    make(e, 4, 100.0, 0);
    ASSERT_EQ(Core_Get_GPS_AcqAss(&e.ctx, &out), 1);
    EXPECT_EQ(out.count, 4);
    EXPECT_EQ(out.tow, 100.0);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(out.sv[i], i + 1);
      EXPECT_EQ(out.code_phase[i], 100 * (i + 1));
      EXPECT_EQ(out.ms_in_bit[i], 10);
      EXPECT_EQ(out.bit_in_80ms[i], 3);
      EXPECT_EQ(out.elevation[i], 2);
    }
  }
  {
    // 50 ms past the boundary: 50 whole code periods back, so 70 ms into the
    // 80 ms frame becomes 20 ms (bit 1, ms 0) with the same chip.
    TestEngine e;
    make(e, 4, 100.05, 0);
    // Phase 0 lies at the very start of a code period, where a small rounding error could wrap the
    // chip and shift the millisecond count.
    e.aid.acq.code_phase[0] = 0;
    ASSERT_EQ(Core_Get_GPS_AcqAss(&e.ctx, &out), 1);
    EXPECT_NEAR(out.tow, 100.0, 1e-9);
    EXPECT_EQ(out.code_phase[0], 0);
    EXPECT_EQ(out.ms_in_bit[0], 0);
    EXPECT_EQ(out.bit_in_80ms[0], 1);
  }
  {
    TestEngine e;
    make(e, 5, 100.0, 0);
    e.aid.acq.angles = 0;
    ASSERT_EQ(Core_Get_GPS_AcqAss(&e.ctx, &out), 1);
    EXPECT_EQ(out.count, 0);  // filled only with angles
    e.aid.acq.status = 1;
    EXPECT_EQ(Core_Get_GPS_AcqAss(&e.ctx, &out), 0);
  }
}
