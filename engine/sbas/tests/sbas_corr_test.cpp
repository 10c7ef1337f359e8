// Fast and long-term corrections of a channel, their variance and the slot
// realignment, on a store prepared by hand.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/sbas/sbas_stage.h"

namespace {

// SV 7 on channel 2 in slot 0; mask IODP 1 with SV 7 at position 0; degradation
// factor of the slot `factor` (0.001 m/s^2) and time-out 36 s; type 10 held.
struct Fixture {
  SbasStore s;
  SbasSvView sv{};
  SbasFixView fix{};
  // The defaults, factor 5.8 and time-out 36 s, are the last entries of the degradation tables.
  explicit Fixture(float factor = 5.8f) {
    Sbas_Init_Store(&s);
    s.slot_sv[0] = 7;
    s.chan_sv[2] = 7;
    s.mask.iodp = 1;
    s.mask.count = 1;
    s.mask.prn[0] = 7;
    s.degr.iodp = 1;
    s.degr.factor[0] = factor;
    s.degr.timeout[0] = 36.0f;
    s.params.valid = 1;
    s.params.brrc = 0.1f;
    s.params.cltc_v0 = 0.3f;
    s.params.iltc_v0 = 100;
    // Index 6 is SV 7. A long-term correction has to carry this IODE to be used.
    sv.iode[6] = 40;
    sv.source[6] = 1;
    sv.eph_state[6] = 1;
    sv.pos[6][2] = 2.0e7;  // straight above the receiver at the origin
    fix.valid = 1;
  }
  // Entry 0 is the newer correction and entry 1 the previous one. One time serves for both the
  // correction and its UDRE; tests that need them apart change udre_time afterwards.
  void Fast(int entry, float prc, uint32_t time, uint8_t status = 1, uint8_t iodf = 0) {
    SbasFastCorr& f = s.fast[0][entry];
    f = SbasFastCorr{1, iodf, status, prc, 0.53f, time, time};
  }
  void Lt(uint8_t iode, uint32_t rx) {
    s.lt[0] = Sbas_Empty_LT_Corr();
    s.lt[0].iodp = 1;
    s.lt[0].iode = iode;
    s.lt[0].dz = 2.0f;
    s.lt[0].daf0 = 1.5;
    s.lt[0].rx_time = rx;
  }
  // t is in milliseconds. The option is an age limit in seconds, with 0 selecting the default
  // limits.
  void Run(uint32_t t, uint8_t option = 0) { Sbas_Calc_Fast_LT_Corr(t, sv, fix, option, &s); }
  const SbasChanCorr& cc() const { return s.chan; }
};

TEST(SbasFastCorr, RangeRateAndClamp) {
  struct Case {
    const char* what;
    float prc0;
    double rrc;
    double term;
    double fast_at_2s;
  };
  // The rate is the prc difference over 6 s: 3 / 6 = 0.5, and 4 + 0.5 x 2 = 5 m. A jump of 10 m
  // would give 1.67 but is held at 0.8, which yields 11 + 1.6 = 12.6 m and adds 1.0 to the term.
  const Case cases[] = {
      {"PRC 1 then 4 m in 6 s", 4.0f, 0.5, 0.125 / 6, 5.0},
      {"jump of 10 m in 6 s", 11.0f, 0.8, 1.0 + 0.125 / 6, 12.6},
      {"drop of 10 m in 6 s", -9.0f, -0.8, 1.0 + 0.125 / 6, -10.6},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.Fast(1, 1.0f, 10000);
    f.Fast(0, c.prc0, 16000);
    f.Run(18000);
    EXPECT_EQ(f.cc().slot[2], 0) << c.what;
    ASSERT_EQ(f.cc().fast_valid[2], 1) << c.what;
    EXPECT_NEAR(f.cc().rrc[2], c.rrc, 1e-6) << c.what;
    EXPECT_NEAR(f.cc().rrc_term[2], c.term, 1e-6) << c.what;
    EXPECT_NEAR(f.cc().fast_corr[2], c.fast_at_2s, 1e-5) << c.what;
  }
}

TEST(SbasFastCorr, AcceptanceTable) {
  struct Case {
    const char* what;
    uint32_t t1, t0, t;
    uint8_t status1;
    uint8_t option;
    int want;
  };
  // Three limits act together, and an age equal to the limit passes: the 36 s time-out, 8 times dt
  // and the settings limit. In the 31 s row dt is 6 s, so 8 dt is 48 s and only the settings limit
  // refuses it. In the last row t lies before the newest correction, where a plain unsigned
  // difference would wrap to a huge age.
  const Case cases[] = {
      {"only one correction (entry 1 empty)", 0, 16000, 18000, 14, 0, 0},
      {"age within 8 dt", 10000, 16000, 60000, 1, 0, 0},  // 44 s > 36 s time-out
      {"age beyond 8 dt", 14000, 16000, 33000, 1, 0, 0},  // dt 2 s, age 17 s > 16 s
      {"age at 8 dt", 14000, 16000, 32000, 1, 0, 1},
      {"dt beyond the time-out", 0, 40000, 41000, 1, 0, 0},
      {"settings limit 30 s, age 31 s", 10000, 16000, 47000, 1, 30, 0},
      {"settings limit 30 s, age 30 s", 10000, 16000, 46000, 1, 30, 1},
      {"receive time after t counts as age 0", 10000, 16000, 15000, 1, 0, 1},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.Fast(1, 1.0f, c.t1, c.status1);
    f.Fast(0, 2.0f, c.t0);
    f.Run(c.t, c.option);
    EXPECT_EQ(f.cc().fast_valid[2], c.want) << c.what;
  }
}

TEST(SbasFastCorr, NoDegradationParametersNoCorrection) {
  Fixture f;
  // The inputs below would pass the age and IODE checks, so this flag alone accounts for the three
  // zeros.
  f.s.params.valid = 0;
  f.Fast(1, 1.0f, 10000);
  f.Fast(0, 2.0f, 16000);
  f.Lt(40, 16000);
  f.Run(17000);
  EXPECT_EQ(f.cc().fast_valid[2], 0);
  EXPECT_EQ(f.cc().lt_valid[2], 0);
  EXPECT_EQ(f.cc().corr_valid[2], 0);
}

TEST(SbasLtCorr, AgeLimitAndIode) {
  struct Case {
    const char* what;
    uint8_t iode;
    uint32_t rx;
    uint32_t t;
    uint8_t option;
    int want;
  };
  // The limit is inclusive and a settings value replaces the 360 s default. In the last row the
  // age is only 1 s, so the IODE 39 against 40 is what refuses it.
  const Case cases[] = {
      {"default limit 360 s, age 360 s", 40, 1000, 361000, 0, 1},
      {"default limit, age 361 s", 40, 1000, 362000, 0, 0},
      {"settings limit 30 s, age 31 s", 40, 1000, 32000, 30, 0},
      {"settings limit 30 s, age 30 s", 40, 1000, 31000, 30, 1},
      {"old IODE after an ephemeris change", 39, 1000, 2000, 0, 0},
  };
  for (const auto& c : cases) {
    Fixture f;
    f.Lt(c.iode, c.rx);
    f.Run(c.t, c.option);
    EXPECT_EQ(f.cc().lt_valid[2], c.want) << c.what;
  }
}

TEST(SbasLtCorr, IodeChangeLeavesTheFastCorrection) {
  Fixture f;
  // Equal prc values give a rate of zero, so the fast correction stays exactly 1.0 whatever its
  // age. Any other total would mean that the long-term part had leaked in.
  f.Fast(1, 1.0f, 10000);
  f.Fast(0, 1.0f, 16000);
  f.Lt(39, 16000);
  f.Run(17000);
  EXPECT_EQ(f.cc().fast_valid[2], 1);
  EXPECT_EQ(f.cc().lt_valid[2], 0);
  EXPECT_EQ(f.cc().corr_valid[2], 1);
  EXPECT_NEAR(f.cc().total_corr[2], 1.0, 1e-6);
}

TEST(SbasLtCorr, TotalCorrectionProjectsOnTheLineOfSight) {
  Fixture f;
  f.Fast(1, 1.0f, 10000);
  f.Fast(0, 1.0f, 16000);
  f.Lt(40, 16000);
  f.Run(17000);
  // fast 1.0 + clock 1.5 - (0, 0, 1) . (0, 0, 2) = 0.5
  EXPECT_NEAR(f.cc().total_corr[2], 0.5, 1e-6);
  EXPECT_EQ(f.cc().var_computed[2], 1);
  // Velocity code 0, age 1 s: eps_ltc = 0.3 x floor(1/100) = 0; eps_fc with
  // u_age 1 s, t_lat 0: 0.001 x 5.8 x 1 / 2; eps_rrc (IODF 0 -> 0, not 1 apart):
  // (0.001 x 5.8 x 36/4 + 0.1/6) x 1.
  const double efc = 0.001 * 5.8 / 2, errc = 0.001 * 5.8 * 9 + 0.1 / 6;
  // The sigma terms are added before squaring: 0.53 + 0.0029 + 0.0689 = 0.6018, squared 0.362.
  const double sig = 0.53 + efc + errc;
  EXPECT_NEAR(f.cc().corr_var[2], sig * sig, 1e-5);
}

TEST(SbasVariance, StaleUdreGivesNoVariance) {
  Fixture f;
  f.Fast(1, 1.0f, 14000);
  f.Fast(0, 1.0f, 20000);
  // The correction itself has age 0 and stays valid; only the UDRE is too old. A user of the
  // result therefore has to check var_computed as well as corr_valid.
  f.s.fast[0][0].udre_time = 1000;  // 19 s before t
  f.Run(20000);
  EXPECT_EQ(f.cc().fast_valid[2], 1);
  EXPECT_EQ(f.cc().corr_valid[2], 1);
  EXPECT_EQ(f.cc().var_computed[2], 0);
}

TEST(SbasVariance, RangeRateTermByIodf) {
  // Time-out 36 s, so I/2 = 18 s. dt = 6 s, age 0 unless stated.
  struct Case {
    const char* what;
    uint8_t iodf1, iodf0;
    int32_t t1;
    double want_errc_per_s;
  };
  // IODF counts 0, 1, 2 and back to 0, so 2 then 0 is no gap. A gap is charged with I/4 = 9 s.
  // With IODF 3 the distance of dt from I/2 counts, here (18 - 6) / 2 = 6 s, and at dt = 18 s the
  // term vanishes.
  const Case cases[] = {
      {"IODF 1 then 2: consecutive", 1, 2, 10000, 0.0},
      {"IODF 2 then 0: consecutive", 2, 0, 10000, 0.0},
      {"IODF 0 then 2: gap", 0, 2, 10000, 0.001 * 5.8 * 9 + 0.1 / 6},
      {"IODF 3, dt 6 s", 3, 3, 10000, 0.001 * 5.8 * 12 / 2 + 0.1 / 6},
      {"IODF 3, dt 18 s = I/2", 3, 3, -2000, 0.0},
  };
  for (const auto& c : cases) {
    Fixture f;
    // The shift of 10 s keeps the time positive: -2000 becomes 8000, and 26000 - 8000 is the 18 s
    // of the last row.
    f.Fast(1, 1.0f, static_cast<uint32_t>(c.t1 + 10000), 1, c.iodf1);
    f.Fast(0, 1.0f, 26000, 1, c.iodf0);
    // Takes the fast degradation term out, so that only the range-rate term is added to 0.53.
    f.s.fast[0][0].udre_time = 30000;  // u_age 0
    f.Run(30000);                      // fast age 4 s
    ASSERT_EQ(f.cc().var_computed[2], 1) << c.what;
    const double sig = 0.53 + c.want_errc_per_s * 4.0;
    EXPECT_NEAR(f.cc().corr_var[2], sig * sig, 1e-4) << c.what;
  }
}

TEST(SbasVariance, ZeroIntervalsNeverDivide) {
  Fixture f;
  // Would be the divisor in floor(age / interval). With 0 the whole seconds are counted: 10.5 s
  // gives 10 steps of 0.3 m, so sigma is 3 m. There is no fast correction and hence no UDRE part.
  f.s.params.iltc_v0 = 0;
  f.Lt(40, 1000);
  f.Run(11500);  // long-term age 10.5 s
  ASSERT_EQ(f.cc().var_computed[2], 1);
  EXPECT_TRUE(std::isfinite(f.cc().corr_var[2]));
  EXPECT_NEAR(f.cc().corr_var[2], (0.3 * 10) * (0.3 * 10), 1e-4);
}

TEST(SbasVariance, VelocityCode1DegradesOutsideTheInterval) {
  struct Case {
    double tod;
    double want;
  };
  // t0 = 3600 s of day, Iltc_v1 = 120 s, Cltc_lsb 0.2, Cltc_v1 0.01.
  // 86390 s of day is taken as 3610 s before t0 (differences stay within half a day).
  const Case cases[] = {
      {3650, 0.0}, {3600, 0.2}, {3500, 0.2 + 0.01 * 100}, {3800, 0.2 + 0.01 * 80}, {86390, 0.2 + 0.01 * 3610}};
  for (const auto& c : cases) {
    Fixture f;
    f.s.params.iltc_v1 = 120;
    f.s.params.cltc_lsb = 0.2f;
    f.s.params.cltc_v1 = 0.01f;
    f.Lt(40, 1000);
    f.s.lt[0].vel_code = 1;
    f.s.lt[0].t0 = 3600;
    // Two whole days on top check that the time of week is reduced to time of day before t0 is
    // compared.
    f.fix.tow = 86400.0 * 2 + c.tod;
    // The tick ties tow to the millisecond clock. Being equal to the run time, it makes tow hold
    // for t unchanged.
    f.fix.tick = 2000;
    f.Run(2000);
    ASSERT_EQ(f.cc().lt_valid[2], 1);
    EXPECT_NEAR(f.cc().corr_var[2], c.want * c.want, 1e-4) << c.tod;
  }
}

TEST(SbasLtCorr, RatesRunFromTheReferenceTime) {
  Fixture f;
  f.Lt(40, 1000);
  f.s.lt[0].vel_code = 1;
  f.s.lt[0].t0 = 3600;
  f.s.lt[0].dzr = 0.01f;
  f.s.lt[0].daf1 = 0.001;
  f.fix.tow = 3700.0;
  f.fix.tick = 1000;
  f.Run(1000);  // received at t0 + 100 s
  ASSERT_EQ(f.cc().lt_valid[2], 1);
  // Index 2 is the z offset and index 3 the clock: 2 + 1 = 3 m and 1.5 + 0.1 = 1.6 m.
  EXPECT_NEAR(f.cc().lt_terms[2][2], 2.0 + 0.01 * 100, 1e-5);
  EXPECT_NEAR(f.cc().lt_terms[2][3], 1.5 + 0.001 * 100, 1e-5);
}

TEST(SbasGeometry, UnitLineOfSight) {
  const double rx[3] = {1.0, 2.0, 3.0};
  double u[3];
  // Two equal points have no direction. The result is the zero vector rather than a division by
  // zero.
  Sbas_Calc_Unit_LOS(rx, rx, u);
  EXPECT_EQ(u[0], 0.0);
  EXPECT_EQ(u[1], 0.0);
  EXPECT_EQ(u[2], 0.0);
  const double sv[3] = {4.0, 6.0, 3.0};
  Sbas_Calc_Unit_LOS(sv, rx, u);
  EXPECT_DOUBLE_EQ(u[0], 0.6);
  EXPECT_DOUBLE_EQ(u[1], 0.8);
  const float lt[4] = {1.0f, 1.0f, 0.0f, 0.5f};
  // The projection is 0.6 + 0.8 along the line of sight less the clock 0.5. It is subtracted from
  // the fast correction, which is why the clock ends up added in the total.
  EXPECT_NEAR(Sbas_Project_LT_Corr(u, lt), 1.4 - 0.5, 1e-6);
}

TEST(SbasRealign, SlotsFollowTheDirectList) {
  SbasStore s;
  Sbas_Init_Store(&s);
  s.slot_sv[0] = 5;
  s.slot_sv[1] = 9;
  s.fast[1][0].prc = 3.0f;
  s.fast[1][0].status = 1;
  s.degr.factor[1] = 2.1f;
  s.lt[1].iodp = 2;
  s.lt[0].iodp = 2;
  // Same SVs in another order: nothing moves.
  const uint8_t same[2] = {9, 5};
  Sbas_Realign_Corr_Slots(same, 2, &s);
  EXPECT_EQ(s.slot_sv[1], 9);
  EXPECT_FLOAT_EQ(s.fast[1][0].prc, 3.0f);
  // A new SV: slots are rebuilt after the list, SV 9's data moves to slot 0.
  const uint8_t list[3] = {9, 12, 40};
  // SV 9 moves from slot 1 to slot 0 and SV 5 is dropped with its data. A slot is both source and
  // target here, so old contents must be read before they are overwritten.
  Sbas_Realign_Corr_Slots(list, 3, &s);
  EXPECT_EQ(s.slot_sv[0], 9);
  EXPECT_EQ(s.slot_sv[1], 12);
  EXPECT_EQ(s.slot_sv[2], 0);  // 40 is no SV
  EXPECT_FLOAT_EQ(s.fast[0][0].prc, 3.0f);
  EXPECT_FLOAT_EQ(s.degr.factor[0], 2.1f);
  EXPECT_EQ(s.lt[0].iodp, 2);
  // Slot 1 now belongs to SV 12 and must start empty, or SV 9's 3 m would be applied to another
  // satellite.
  EXPECT_EQ(s.fast[1][0].status, 14);
  EXPECT_EQ(s.fast[1][0].iodp, kSbasNone);
  EXPECT_EQ(s.lt[1].iodp, kSbasNone);
}

}  // namespace
