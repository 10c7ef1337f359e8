// Edge cases of code timing, receiver time and channel grading.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/base/engine_context.h"
#include "engine/measure/meas_build.h"
#include "engine/measure/meas_code_time.h"
#include "engine/measure/meas_grade.h"

TEST(MeasTime, AddMsCarriesWeeks) {
  struct Case {
    int32_t ms;
    double tow;
    int16_t week;
    double want_tow;
    int16_t want_week;
  };
  const Case cases[] = {
      {2, 604799.999, 1500, 0.001, 1501},
      {-2, 0.001, 1500, 604799.999, 1499},
      {1000, 10.0, 1500, 11.0, 1500},
      {2 * 604800000 - 1, 0.0, 1500, 604799.999, 1501},
  };
  for (const Case& c : cases) {
    double tow = c.tow;
    int16_t week = c.week;
    Time_Add_Ms_To_TOW(c.ms, &tow, &week);
    EXPECT_NEAR(tow, c.want_tow, 1e-9) << c.ms;
    EXPECT_EQ(week, c.want_week) << c.ms;
  }
}

TEST(MeasTime, AlignCodeCountPicksTheNeighbouringMillisecond) {
  struct Case {
    int32_t measured;
    int32_t predicted_pos;
    int32_t want_ms_delta;
  };
  // Predicted chip count = 50 ms + predicted_pos; measured position within the ms.
  const Case cases[] = {{10, 1020, +1}, {1020, 10, -1}, {500, 500, 0}, {300, 900, 0}, {800, 200, -1}, {800, 300, 0}};
  for (const Case& c : cases) {
    CodeTimingRec p{};
    p.valid = 1;
    p.synced = 1;
    p.confidence = 3;
    p.period_count = 7;
    p.chip_count = 50 * 1023 + c.predicted_pos;
    DspChanMeas m{};
    m.period_count = 99;
    m.chip_count = 123 * 1023 + c.measured;
    ASSERT_EQ(Meas_Align_Code_Count(&p, 3, &m), 1);
    EXPECT_EQ(m.period_count, 7);
    EXPECT_EQ(m.chip_count, (50 + c.want_ms_delta) * 1023 + c.measured) << c.measured << " " << c.predicted_pos;
  }
  CodeTimingRec p{};
  p.valid = 1;
  p.synced = 1;
  p.confidence = 2;
  DspChanMeas m{};
  EXPECT_EQ(Meas_Align_Code_Count(&p, 3, &m), 0) << "lower confidence than asked";
  p.synced = 0;
  EXPECT_EQ(Meas_Align_Code_Count(&p, 0, &m), 0) << "unsynchronised";
}

TEST(MeasTime, AddChipsAndTxTimeWrapTheWeek) {
  int32_t chips = 1534499, periods = 403199;
  Meas_Add_Chips(1, &chips, &periods);
  EXPECT_EQ(chips, 0);
  EXPECT_EQ(periods, 0);
  Meas_Add_Chips(-1, &chips, &periods);
  EXPECT_EQ(chips, 1534499);
  EXPECT_EQ(periods, 403199);
  EXPECT_NEAR(Meas_Calc_Tx_Time(403199, 1534499, 0), 604800.0 - 1.0 / 1.023e6, 1e-9);
  EXPECT_NEAR(Meas_Calc_Tx_Time(403200, 0, 0), 0.0, 1e-9);
  EXPECT_NEAR(Meas_Calc_Tx_Time(2, 1023, 32768), 3.0 + 1023.5 / 1.023e6, 1e-12);
}

TEST(MeasTime, PropagateTimingAdvancesCodeByDoppler) {
  CodeTimingRec old{};
  old.valid = 1;
  old.tick = 1000;
  old.doppler = 3080;
  old.period_count = 5;
  old.chip_count = 1000;
  CodeTimingRec now{};
  now.tick = 2000;
  Meas_Propagate_Timing(&old, &now);
  ASSERT_EQ(now.valid, 1);
  EXPECT_EQ(now.chip_count, 1000 + 1000 * 1023 + 2);  // 1 s of code plus 2 chips of code Doppler
  now = CodeTimingRec{};
  now.tick = 1000 + 30001;
  Meas_Propagate_Timing(&old, &now);
  EXPECT_EQ(now.valid, 0);
}

TEST(MeasTime, ClockJumpOfOneMillisecond) {
  MeasState st{};
  st.carrier_set[3] = 1;
  st.carrier_offset[3] = 5000000;
  st.carrier_offset[4] = 77;
  double bias = 0.0008, tow = 100.0;
  int16_t week = 1500;
  Meas_Apply_Clock_Jump(&bias, &week, &tow, &st);
  EXPECT_NEAR(tow, 99.999, 1e-9);
  EXPECT_NEAR(bias, -0.0002, 1e-12);
  EXPECT_EQ(st.jump, 1);
  EXPECT_EQ(Meas_Shift_Carrier_Ms(16, &st), 1575420);
  EXPECT_EQ(st.carrier_offset[3], 5000000 - 1575420);
  EXPECT_EQ(st.carrier_offset[4], 77) << "unset offsets stay";
}

TEST(MeasGrade, StatusPatternTable) {
  struct Case {
    uint16_t bits;
    int16_t state;
    int32_t grade;
  };
  const Case cases[] = {{0x0FFF, 5, 17}, {0x0808, 5, 2},  {0x0808, 3, 1},  {0x000B, 5, 10},
                        {0x00C8, 5, 16}, {0x0848, 5, 15}, {0x004C, 4, 14}, {0x002C, 4, 13},
                        {0x001C, 4, 12}, {0x000C, 4, 11}, {0x0FFF, 0, 0}};
  for (const Case& c : cases) {
    DspChanStatus s{};
    s.sv = 7;
    s.status_bits = c.bits;
    s.state = c.state;
    EXPECT_EQ(Meas_Grade_Channel(&s), c.grade) << std::hex << c.bits << " state " << c.state;
  }
  DspChanStatus idle{};
  idle.status_bits = 0x0FFF;
  idle.state = 5;
  EXPECT_EQ(Meas_Grade_Channel(&idle), 0);
}

TEST(MeasGrade, DuplicateSvWithEqualScoresDropsTheLaterChannel) {
  DspChanStatus s[16] = {};
  int32_t g[16] = {};
  for (int ch : {2, 9}) {
    s[ch].sv = 7;
    s[ch].state = 5;
    s[ch].lock = 64;
    s[ch].level = 40;
    g[ch] = 17;
  }
  Meas_Drop_Duplicate_SV(s, 16, g);
  EXPECT_EQ(g[2], 17);
  EXPECT_EQ(g[9], 3);
  g[9] = 17;
  s[9].level = 45;
  Meas_Drop_Duplicate_SV(s, 16, g);
  EXPECT_EQ(g[2], 3);
  EXPECT_EQ(g[9], 17);
}

TEST(MeasGrade, CrossCorrelationWithinSixtyHzOfAKilohertz) {
  struct Case {
    int32_t doppler_diff;
    int32_t want;
  };
  const Case cases[] = {{2003, 5}, {1070, 17}, {60, 5}, {61, 17}, {940, 5}};
  for (const Case& c : cases) {
    MeasWork w{};
    MeasAux aux{};
    SvFlagRec flags{};
    w.status[0] = DspChanStatus{};
    w.status[0].sv = 3;
    w.status[0].state = 5;
    w.status[0].level = 50;
    w.status[0].status_bits = 0x0FFF;
    w.status[1] = w.status[0];
    w.status[1].sv = 4;
    w.status[1].level = 5;
    w.meas[0].doppler = 1000 * 65536;
    w.meas[1].doppler = (1000 + c.doppler_diff) * 65536;
    w.grade[0] = 17;
    w.grade[1] = 17;
    Meas_Check_Cross_Corr(1, &w, &aux, &flags);
    EXPECT_EQ(w.grade[1], c.want) << c.doppler_diff;
    EXPECT_EQ(flags.suspect[3], c.want == 5 ? 1 : 0) << c.doppler_diff;
  }
}

TEST(MeasGrade, EightStrongEphemerisChannelsAreNotScreened) {
  MeasWork w{};
  MeasAux aux{};
  SvAzElTable azel{};
  ChanMeasSet set{};
  for (int i = 0; i < 32; ++i) {
    azel.elev[i] = 45;
    aux.eph_state[i] = 1;
  }
  for (int ch = 0; ch < 9; ++ch) {
    w.status[ch].sv = static_cast<uint8_t>(ch + 1);
    w.status[ch].status_bits = 0x0FFF;
    w.status[ch].level = ch < 8 ? 48 : 10;
    w.grade[ch] = 17;
  }
  w.grade[8] = 9;  // the weak one does not count
  Meas_Screen_Weak_By_Elev(16, &w, &azel, &aux, &set);
  for (int ch = 0; ch < 8; ++ch) EXPECT_EQ(w.grade[ch], 17) << ch;
  // A ninth strong-graded but weak channel is dropped.
  w.grade[8] = 17;
  Meas_Screen_Weak_By_Elev(16, &w, &azel, &aux, &set);
  EXPECT_EQ(w.grade[8], 8);
}

// The records one channel-measurement build reads and writes, with no satellite planned or in view.
struct BuildRecords {
  MeasState st{};
  MeasWork w{};
  SvAzElTable azel{};
  MeasAux aux{};
  EngineSettings settings{};
  AcqSearchPlan plan{};
  RxTime rx{};
  ChanMeasSet set{};
  SvFlagRec flags{};
  BuildRecords() {
    for (int i = 0; i < 32; ++i) {
      plan.slot_map[i] = -1;
      azel.elev[i] = -99;
    }
  }
};

TEST(MeasBuild, SubMillisecondRangeWithoutTimingAndWeekWrapOfTransmitTime) {
  BuildRecords records;
  auto& [st, w, azel, aux, settings, plan, rx, set, flags] = records;
  DspChanRaw raw{};
  raw.time = 5000;
  rx.tick = 5000;
  rx.week = 1500;
  rx.tow = 0.05;
  rx.time_class = 11;  // time from outside: the channels do not set it
  // Channel 0: frame timing, tx 604799.98 s (previous week).
  raw.status[0].sv = 5;
  raw.status[0].state = 5;
  raw.status[0].level = 45;
  raw.status[0].status_bits = 0x30A;
  const double tx = 604799.98;
  raw.meas[0].period_count = static_cast<int32_t>(tx / 1.5);
  raw.meas[0].chip_count = static_cast<int32_t>(std::lround((tx - 1.5 * raw.meas[0].period_count) * 1.023e6));
  // Channel 1: no bit timing, no prediction.
  raw.status[1] = raw.status[0];
  raw.status[1].sv = 6;
  raw.status[1].status_bits = 0x10A;
  raw.meas[1].chip_count = 1023 * 40 + 1000;
  Meas_Build_Chan_Meas(&st, &w, &raw, &azel, &aux, &settings, &plan, &rx, &set, &flags);
  EXPECT_EQ(set.grade[0], 10);
  EXPECT_NEAR(set.pseudorange[0], 0.07 * 299792458.0, 1.0);
  EXPECT_EQ(set.grade[1], 9);
  EXPECT_NEAR(set.pseudorange[1], 23 * 293.0522561094819, 1e-6);
  EXPECT_LE(set.pseudorange[1], 299792.458);
}

// A start's time is known to a second or so (the device's clock) when the first channels find
// their data bits. The predictions made on that time give the bit-timed channels their whole
// milliseconds; the first bit- or frame-timed channel then sets the time. Every range of the
// epoch is measured on that new time: none is off by the step, and no clock jump is asked for
// (one would put the time back where it was and leave every fix until the frames off by the
// satellites' motion over the step, 54 m at 55 ms).
TEST(MeasBuild, TheTimeSetByAChannelsTimingMovesThePredictionsWithIt) {
  struct Case {
    const char* what;
    int32_t off_ms;        // the time before, less the true time
    bool frame_reference;  // the strongest channel has its frame timing, the others their bits
  };
  const Case cases[] = {
      {"55 ms ahead, bits", 55, false},         {"30 ms behind, bits", -30, false}, {"0.7 s ahead, bits", 700, false},
      {"40 min behind, bits", -2400000, false}, {"55 ms ahead, a frame", 55, true}, {"on time, bits", 0, false},
  };
  constexpr uint32_t kTick = 28949;
  constexpr double kTrueTow = 306.949;  // a whole millisecond at the tick
  const double travel[4] = {0.0712345, 0.0759871, 0.0688012, 0.0781234};
  const auto counts = [](double t, int32_t* periods, int32_t* chips, uint16_t* frac) {
    *periods = static_cast<int32_t>(std::floor(t / 1.5));
    const double c = (t - 1.5 * *periods) * 1.023e6;
    *chips = static_cast<int32_t>(std::floor(c));
    if (frac) *frac = static_cast<uint16_t>(std::min(65535L, std::lround((c - *chips) * 65536.0)));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BuildRecords records;
    auto& [st, w, azel, aux, settings, plan, rx, set, flags] = records;
    DspChanRaw raw{};
    raw.time = kTick;
    rx.tick = kTick;
    rx.week = 3072;
    rx.valid = 1;
    rx.time_class = 5;
    double before = kTrueTow;
    int16_t week = rx.week;
    Time_Add_Ms_To_TOW(c.off_ms, &before, &week);
    rx.tow = before;
    rx.week = week;
    for (int ch = 0; ch < 4; ++ch) {
      const uint8_t sv = static_cast<uint8_t>(3 + ch);
      raw.status[ch].sv = sv;
      raw.status[ch].state = 5;
      raw.status[ch].level = static_cast<uint8_t>(45 - ch);
      raw.status[ch].status_bits = (ch == 0 && c.frame_reference) ? 0xBFE : 0xAFE;
      // The baseband's count: the transmit time, its whole milliseconds from the data bits.
      DspChanMeas& m = raw.meas[ch];
      counts(kTrueTow - travel[ch], &m.period_count, &m.chip_count, &m.code_frac);
      // The prediction made on the time before.
      CodeTimingRec& p = plan.slots[ch];
      p.valid = 1;
      p.sv = sv;
      p.synced = 1;
      p.tick = static_cast<int32_t>(kTick);
      p.code_window = 4;
      p.travel_time = static_cast<uint8_t>(std::lround(travel[ch] * 2000.0));
      counts(rx.tow - travel[ch], &p.period_count, &p.chip_count, nullptr);
      plan.slot_map[sv - 1] = static_cast<int8_t>(ch);
    }
    Meas_Build_Chan_Meas(&st, &w, &raw, &azel, &aux, &settings, &plan, &rx, &set, &flags);
    EXPECT_EQ(set.time_set_state, c.frame_reference ? 2 : 1);
    EXPECT_NEAR(set.tow, kTrueTow, 1e-6);
    EXPECT_EQ(set.week, 3072);
    for (int ch = 0; ch < 4; ++ch) {
      EXPECT_GE(set.grade[ch], 10) << "channel " << ch;
      EXPECT_NEAR(set.pseudorange[ch], travel[ch] * kSpeedOfLight, 1.0) << "channel " << ch;
    }
    EXPECT_EQ(st.jump_request, 0);
  }
}
