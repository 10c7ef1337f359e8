// Start-of-run restore: a store saved after a run gives back time, position,
// drift, ephemerides and almanacs at the next start, by the age rules.
#include "engine/navdata/tests/nav_stage_fixture.h"

#include "engine/base/acq_records.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navdata/start_restore.h"

namespace start_restore_test {
namespace {

// 4 * 86400 + 3600 = 349200 s is a multiple of 6, so kTow / 6 is exactly 58200, the subframe count
// the simulated run feeds in.
constexpr int32_t kTow = 4 * 86400 + 3600;
constexpr int64_t kNow = 1590LL * 604800 + kTow;
constexpr int64_t kLeap = 15;  // GPS - UTC in 2010
constexpr double kLat = 0.6, kLon = 0.2, kHeight = 120.0;

// Unix time follows UTC, so the GPS epoch is added and the leap seconds are taken off again. The
// leading 1 marks a clock that is present; the reading named none further down carries 0 there.
HostClockReading Host_At(int64_t gps_seconds) { return HostClockReading{1, gps_seconds + kGpsEpochUnix - kLeap, 0.0}; }

struct ClassCase {
  int32_t c;
  int64_t elapsed;
  int32_t expect;
};

// The figures in the table fit an uncertainty that starts at a value set by the class and grows by
// 2e-5 s per elapsed second. Class 5 starts at 1 s, so 100000 s give 1 + 2 = 3.0 s. Class 11
// starts at 0.001 s, so 1000 s give 0.021 s. The result is the class whose midpoints enclose that
// sum, and the pair -30 and -31 pins how far the clock may lie before the record.
TEST(StartRestore, TimeClassAfterAClockSetRecord) {
  const ClassCase cases[] = {
      {5, 100, 5},     // u = 1.002 s, below the 4/5 midpoint 2.0
      {5, 100000, 4},  // u = 3.0 s
      {5, -30, 5},     // slightly ahead counts as 0
      {5, -31, 0},    {0, 10, 0},       {12, 10, 0},
      {11, 0, 11},    {11, 1000, 8},     // 0.021 s: above the 8/9 midpoint 0.02, below the 7/8 midpoint 0.065
      {1, 0, 1},      {1, 10000000, 0},  // 800 s: beyond the 0/1 midpoint 799.5
  };
  for (const ClassCase& c : cases) {
    EXPECT_EQ(Time_Class_After(c.c, c.elapsed), c.expect) << c.c << " " << c.elapsed;
  }
}

struct DriftCase {
  double drift;
  int64_t age;  // s; -1: time unknown
  double kept;  // fraction of the drift kept
  double uncertainty;
};

// Up to 14 days (1209600 s) the drift is kept whole, then it fades linearly to nothing at 364 days
// (31449600 s); 3.3068783e-8 is 1 / 30240000, the inverse of that span. At 30 days 1382400 s of
// fading have passed, a fraction of 0.0457, so 0.9543 of the drift is kept and the uncertainty is
// 1500e-9 * 0.0457 + 5e-7 = 5.69e-7.
TEST(StartRestore, ClockDriftByAge) {
  const DriftCase cases[] = {
      {1e-6, 500, 1.0, 1.75e-7},
      {1e-6, 900, 1.0, 5e-7},
      {1e-6, 1209600, 1.0, 5e-7},
      {1e-6, 30 * 86400, 1.0 - 1382400 * 3.3068783e-8, 1500e-9 * 1382400 * 3.3068783e-8 + 5e-7},
      {1e-6, 31449600, 0.0, 2000e-9},
      {1e-6, -1, 1.0, 5e-7},
      {6e-6, 500, 0.0, 2000e-9},  // beyond 5e-6 with the default range
      {0.0, 500, 0.0, 2000e-9},
  };
  for (const DriftCase& c : cases) {
    NavStageRig r{1590, kTow};
    if (c.age < 0) r.rx.valid = 0;
    // With time unknown the stamp is still only 100 s old. The expected 5e-7 instead of the
    // 1.75e-7 of a recent record shows that age earns nothing when it can't be computed.
    const uint32_t stamp = static_cast<uint32_t>(kNow - (c.age < 0 ? 100 : c.age));
    // The 0.0 case writes no record, so it stands for a store without a drift and expects the
    // widest uncertainty.
    if (c.drift != 0.0) {
      ASSERT_EQ(Nv_Set_Clk_Drift(r.nv.get(), 1, stamp, c.drift), 1);
    }
    EngineSettings settings{};
    const ClockDriftRestore d = Time_Restore_Clk_Drift(r.nv.get(), &r.rx, &settings, 0);
    EXPECT_NEAR(d.drift, c.drift * c.kept, 1e-15) << c.drift << " " << c.age;
    EXPECT_NEAR(d.uncertainty, c.uncertainty, 1e-12) << c.drift << " " << c.age;
    // The restored drift must also reach the settings, including the 0 that replaces a rejected
    // value.
    EXPECT_EQ(settings.clock_drift, d.drift);
  }
  NavStageRig r{1590, kTow};
  // The same 6e-6 that the default range turned down above is accepted once the last argument is
  // 2500 instead of 0.
  ASSERT_EQ(Nv_Set_Clk_Drift(r.nv.get(), 1, static_cast<uint32_t>(kNow - 500), 6e-6), 1);
  EngineSettings settings{};
  EXPECT_NEAR(Time_Restore_Clk_Drift(r.nv.get(), &r.rx, &settings, 2500).drift, 6e-6, 1e-15);  // wide TCXO
}

TEST(StartRestore, StoredPositionIsKnownForThirtyDays) {
  // 29 and 31 days sit on either side of the limit. The older position still supplies the
  // coordinates; only the known flag and the variance change.
  for (int days : {29, 31}) {
    NavStageRig r{1590, kTow};
    ASSERT_EQ(Nv_Set_Pos_LLH(r.nv.get(), 1, 1, static_cast<uint32_t>(kNow - days * 86400), kLat, kLon, kHeight), 1);
    const ClockDriftRestore d{1e-7, 5e-7f};
    PositionRestore p{};
    // The configured 10 and 20 degrees differ from the stored position on purpose, so the latitude
    // check below fails if they win over the store.
    Pos_Restore_Position(r.nv.get(), &r.rx, &d, 10.0, 20.0, &p);
    EXPECT_EQ(p.known, days == 29 ? 1 : 0) << days;
    EXPECT_EQ(p.variance, days == 29 ? 1000000.0 : 9999000.0);
    EXPECT_DOUBLE_EQ(p.llh.lat, kLat);
    // Restoring the position also copies the drift into the receiver time, so the drift has to be
    // restored first.
    EXPECT_EQ(r.rx.clock_rate, 1e-7);
    EXPECT_NEAR(p.drift_term, 5e-7 * 99930816.0, 1e-6);
    // The ECEF position lies on the ellipsoid point of the LLH.
    GeoLLH back{};
    Geo_Conv_ECEF_To_LLH(p.ecef, &kWgs84Datum, &back);
    EXPECT_NEAR(back.lat, kLat, 1e-9);
    EXPECT_NEAR(back.height, kHeight, 1e-3);
  }
  // Without a stored position: the configured one, unknown; an absurd height becomes 500 m.
  NavStageRig r{1590, kTow};
  const ClockDriftRestore d{0, 2e-6f};
  PositionRestore p{};
  // Configured angles are in degrees: 45 becomes pi/4, while -400 is about -6.98 rad, outside
  // +-pi, and is replaced by 0.
  Pos_Restore_Position(r.nv.get(), &r.rx, &d, 45.0, -400.0, &p);
  EXPECT_EQ(p.known, 0);
  EXPECT_NEAR(p.llh.lat, 45.0 * M_PI / 180.0, 1e-9);
  EXPECT_EQ(p.llh.lon, 0.0);  // beyond +-pi
  // This record is just 60 s old, so its height of 25000 m alone keeps the position from being
  // known.
  ASSERT_EQ(Nv_Set_Pos_LLH(r.nv.get(), 1, 1, static_cast<uint32_t>(kNow - 60), kLat, kLon, 25000.0), 1);
  Pos_Restore_Position(r.nv.get(), &r.rx, &d, 0, 0, &p);
  EXPECT_EQ(p.known, 0);
  EXPECT_EQ(p.llh.height, 500.0);
}

TEST(StartRestore, StartSearchWindow) {
  uint32_t range = 0;
  int32_t offset = 0;
  // The offset matches the drift on the L1 carrier with its sign turned: 1e-6 * 1575.42 MHz is
  // about 1575. In the second call the same product would be about 47263, yet the expected window
  // is 65000 wide and centred on 0.
  Acq_Calc_Start_Window(0, 0, 1e-6, &range, &offset);
  EXPECT_EQ(range, 3u * 1313u);
  EXPECT_EQ(offset, -1575);
  Acq_Calc_Start_Window(3000, 3000, 3e-5, &range, &offset);
  EXPECT_EQ(range, 65000u);
  EXPECT_EQ(offset, 0);
}

TEST(StartRestore, StoreSavedAfterARunRestoresAtTheNextStart) {
  Brdc brdc("brdc1820.10n");
  if (!brdc.ok) GTEST_SKIP() << "missing " << GnssData("brdc1820.10n");
  // The run: ephemerides and almanacs received, time kept, a fix stored.
  NavStageRig run{1590, kTow};
  for (int sv = 1; sv <= 32; ++sv) {
    if (!brdc.first[sv - 1].sv) continue;
    run.Feed_Eph(brdc.first[sv - 1], kTow / 6);
    NavEncSubframe page;
    // The almanac reference time is 86 * 4096 = 352256 s, 3056 s after kTow, so it falls in the
    // same week.
    NavEnc_Almanac_Page(Alm_From_Eph(brdc.first[sv - 1], 86 * 4096), kTow / 6 + 3, &page);
    run.Epoch({{1, page, 0}});
  }
  UtcParams utc{};
  utc.gps_seconds = static_cast<int32_t>(kNow);
  // With equal values before and after the leap event the offset is 15 s on either side of it, so
  // the event week and day below can't change the result.
  utc.dt_ls = utc.dt_lsf = kLeap;
  utc.wnt = 1590 % 256;
  utc.wn_lsf = 137;
  utc.dn = 7;
  ASSERT_EQ(Nv_Set_UTC_Param(run.nv.get(), &utc), 1);
  Nv_Set_Host_Clock_Offset(run.nv.get(), 0);
  // Index 6 (SV 7) is marked unusable so that the restore has a value to bring back that differs
  // from the default of 1.
  run.nav.usable[6] = 0;
  Nv_Set_SV_Usable(run.nv.get(), run.nav.usable);
  ASSERT_EQ(Nv_Set_Clock_Set_Time(run.nv.get(), 1590, kTow, 5, 0.25), 1);
  ASSERT_EQ(Nv_Set_Pos_LLH(run.nv.get(), 1, 1, static_cast<uint32_t>(kNow), kLat, kLon, kHeight), 1);
  ASSERT_EQ(Nv_Set_Clk_Drift(run.nv.get(), 1, static_cast<uint32_t>(kNow), 2e-7), 1);
  // The saved bytes are copied out once, so each case loads the same store and nothing a restore
  // writes can leak into the next case.
  const std::vector<uint8_t> file(run.nv->bytes, run.nv->bytes + sizeof run.nv->bytes);

  struct Case {
    int64_t off_for;  // s between the runs
    int32_t time_class;
    bool pos_known;
    double drift_kept;
  };
  // 40 days are 3456000 s, 2246400 s past the 14 days without fading, so f40 is 0.0743 and 0.9257
  // of the drift remains.
  const double f40 = (40 * 86400 - 1209600) * 3.3068783e-8;
  // After 40 days the time uncertainty is 1 + 3456000 * 2e-5 = 70.1 s, which lands in class 2, and
  // the position has passed its thirty days.
  for (const Case& c : {Case{100, 5, true, 1.0}, Case{100000, 4, true, 1.0}, Case{40 * 86400, 2, false, 1 - f40}}) {
    auto nv = std::make_unique<NvImage>();
    Nv_Load_From_Bytes(nv.get(), file.data(), file.size());
    auto slots = std::make_unique<EphSlotStore>();
    Nav_Clear_Store(slots.get());
    Nav_Reset_Masks(slots.get());
    NavDataStore nav{};
    RxTime rx{};
    // The order matters: the stored correction and UTC data come first, the time restore fills rx,
    // the drift restore takes its age from rx, and the position restore needs both rx and the
    // drift.
    Nav_Restore_Store(&nav, nv.get());
    const HostClockReading clock = Host_At(kNow + c.off_for);
    TimeRestoreOut tout{};
    Time_Restore_From_Host(nv.get(), slots.get(), &nav, &rx, 4242, &clock, 0x10, &tout);
    EngineSettings settings{};
    const ClockDriftRestore drift = Time_Restore_Clk_Drift(nv.get(), &rx, &settings, 0);
    PositionRestore pos{};
    Pos_Restore_Position(nv.get(), &rx, &drift, 0, 0, &pos);

    for (int sv = 1; sv <= 32; ++sv) {
      const int i = sv - 1;
      if (!brdc.first[i].sv) continue;
      // Ephemerides and almanacs are expected back in all three cases, even after 40 days; this
      // step does not drop them by age.
      EXPECT_EQ(nav.eph_state[i], kEphStateBroadcast) << sv;
      EXPECT_EQ(std::memcmp(nav.eph[i].eph.words, run.nav.eph[i].eph.words, sizeof nav.eph[i].eph.words), 0);
      EXPECT_EQ(nav.eph[i].gps_seconds, run.nav.eph[i].gps_seconds);
      EXPECT_EQ(nav.alm_state[i], 1) << sv;
      EXPECT_EQ(std::memcmp(nav.alm[i].words, run.nav.alm[i].words, sizeof nav.alm[i].words), 0);
      EXPECT_EQ(nav.alm[i].week, run.nav.alm[i].week);
    }
    EXPECT_EQ(nav.usable[6], 0);
    EXPECT_EQ(nav.fresh_eph_mask, run.nav.fresh_eph_mask);
    EXPECT_EQ(rx.tick, 4242u);
    EXPECT_EQ(tout.chan_raw_time, 4242u);
    // The word went in as 0x10 and comes back with bit 0x02 added.
    EXPECT_EQ(tout.screening_word, 0x12);
    EXPECT_EQ(rx.time_class, c.time_class) << c.off_for;
    EXPECT_EQ(rx.valid, c.time_class > 0 ? 1 : 0);
    if (rx.valid) {
      EXPECT_NEAR(rx.week * 604800.0 + rx.tow, kNow + c.off_for + 0.25, 1e-6);  // stored correction added
    }
    EXPECT_EQ(pos.known, c.pos_known ? 1 : 0) << c.off_for;
    EXPECT_NEAR(pos.llh.lat, kLat, 1e-12);
    EXPECT_NEAR(drift.drift, 2e-7 * c.drift_kept, 1e-12);
    EXPECT_EQ(nav.utc_valid, 1);
    EXPECT_EQ(nav.utc.dt_ls, kLeap);
  }

  // The stored host-clock offset corrects the host clock.
  {
    auto nv7 = std::make_unique<NvImage>();
    Nv_Load_From_Bytes(nv7.get(), file.data(), file.size());
    Nv_Set_Host_Clock_Offset(nv7.get(), 7);
    NavDataStore nav7{};
    RxTime rx7{};
    Nav_Restore_Store(&nav7, nv7.get());
    // Host time 100 s after the run plus the stored 7 s and the 0.25 s correction should give kNow
    // + 107.25. The slot store is null here, and the time must still be restored.
    const HostClockReading clock = Host_At(kNow + 100);
    TimeRestoreOut tout{};
    Time_Restore_From_Host(nv7.get(), nullptr, &nav7, &rx7, 0, &clock, 0, &tout);
    EXPECT_NEAR(rx7.week * 604800.0 + rx7.tow, kNow + 100 + 7 + 0.25, 1e-6);
  }

  // Without a host clock nothing is known.
  auto nv = std::make_unique<NvImage>();
  Nv_Load_From_Bytes(nv.get(), file.data(), file.size());
  NavDataStore nav{};
  RxTime rx{};
  TimeRestoreOut tout{};
  const HostClockReading none{0, 0, 0.0};
  Time_Restore_From_Host(nv.get(), nullptr, &nav, &rx, 1, &none, 0, &tout);
  EXPECT_EQ(rx.valid, 0);
  EXPECT_EQ(rx.time_class, 0);
}

// nav starts zeroed, so the ones in usable must be written by the restore itself: an SV without a
// stored flag counts as usable.
TEST(StartRestore, EmptyStoreLeavesEverySvUsableAndNothingPresent) {
  NavStageRig r;
  NavDataStore nav{};
  Nav_Restore_Store(&nav, r.nv.get());
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(nav.usable[i], 1);
    EXPECT_EQ(nav.eph_state[i], 0);
    EXPECT_EQ(nav.alm_state[i], 0);
  }
  EXPECT_EQ(nav.iono_valid, 0);
  EXPECT_EQ(nav.utc_valid, 0);
}

TEST(StartRestore, ExtendedEphemerisRestoredWithoutRaisingTheTimeClass) {
  Brdc brdc("brdc1820.10n");
  if (!brdc.ok) GTEST_SKIP() << "missing " << GnssData("brdc1820.10n");
  NavStageRig r{1590, kTow};
  // The slot starts at midnight of day 4, one hour before the test time.
  const uint32_t slot0 = 1590u * 604800u + 4 * 86400;
  Nav_Put_Slot_Time(r.slots.get(), 0, slot0);
  // Any compact record with a plausible orbit will do: expand from the broadcast words.
  CompactEph ce{};
  // 5153.6 * 2^19 is about 2.70e9, which fits 32 unsigned bits but not a signed int.
  ce.r[10] = static_cast<uint32_t>(std::llround(5153.6 * (1 << 19)));
  ce.r[1] = 1u << 30;
  ce.r[2] = 1u << 16;  // Crs: a full prediction, not a 900 s one
  Nav_Put_Slot_SV(r.slots.get(), 0, 9, &ce);
  const int64_t set = kNow - 20000000;  // u = 1 + 400 s: class 1
  ASSERT_EQ(
      Nv_Set_Clock_Set_Time(r.nv.get(), static_cast<int>(set / 604800), static_cast<uint32_t>(set % 604800), 5, 0.0),
      1);
  NavDataStore nav{};
  RxTime rx{};
  Nav_Restore_Store(&nav, r.nv.get());
  const HostClockReading clock = Host_At(kNow);
  TimeRestoreOut tout{};
  // The injected orbit must show up as one extended ephemeris for SV 9, index 8, while the class
  // stays at the 1 that the clock record's age gives.
  Time_Restore_From_Host(r.nv.get(), r.slots.get(), &nav, &rx, 0, &clock, 0, &tout);
  EXPECT_EQ(rx.time_class, 1);
  EXPECT_EQ(nav.eph_state[8], kEphStateExtended);
  EXPECT_TRUE(nav.ext_injected_mask & (1u << 8));
  EXPECT_EQ(tout.ext_eph_count, 1);
}

// The reset values -99 and -400 lie outside real elevations and azimuths in degrees, so an empty
// entry can't be taken for an SV at 0. Entries never set must get them too.
TEST(StartRestore, AzimuthElevationTableIsReset) {
  SvAzElTable t{};
  t.elev[3] = 40;
  t.azim[3] = 120;
  t.count = 9;
  Sv_Reset_Az_El(&t);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(t.elev[i], -99);
    EXPECT_EQ(t.azim[i], -400);
  }
  EXPECT_EQ(t.count, 0);
}

}  // namespace
}  // namespace start_restore_test
