// Acquisition plan from a stored almanac and a fix at a real station (brdc1820.10n at 0759):
// the plan covers the visible SVs and its Doppler windows contain the truth, computed here
// from the broadcast ephemerides with the published orbit formulas. Then the stage's rules
// as tables.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/base/engine_context.h"
#include "engine/acq/acq_aiding.h"
#include "engine/acq/acq_search_list.h"
#include "engine/acq/acq_stage.h"
#include "engine/base/chan_meas_set.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/navmsg/sv_state_table.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_state.h"
#include "tools/testsupport/rinex_nav.h"
#include "tools/testsupport/rinex_orbit.h"
#include "tools/testsupport/tests/data_path.h"

namespace {
uint8_t g_eph_state[32];
}

// Defined outside the unnamed namespace so that the stage links against it in place of the store's
// own function. It ignores its store argument, which is why the fixture can pass a null one.
void Nav_Get_Acq_Sources(const NavDataStore*, AcqSvSources* out) {
  std::memset(out->usable, 1, sizeof out->usable);
  std::memcpy(out->eph_state, g_eph_state, sizeof g_eph_state);
  out->alm_check_mask = 0;
}

namespace {

constexpr double kOmegaE = 7.2921151467e-5;
constexpr double kC = 299792458.0;
constexpr double kL1 = 1575.42e6;
constexpr int kWeek = 1590;
// Day 4 of the GPS week, which starts on Sunday, plus two hours: 352800 s. This is also a whole
// number of 80 ms periods, which the assistance test relies on.
constexpr double kTow = 4 * 86400 + 7200;  // 2010-07-01 02:00 GPS
const double kStation[3] = {-3976219.5082, 3382372.5671, 3652512.9849};

// IS-GPS-200 satellite position (ECEF at transmit time t, s of the record's week).
void Eph_Pos(const RinexNavEph& r, double t, double out[3]) {
  double clock = 0;
  Rinex_Sv_Position(r, r.week, t, out, &clock);
}

struct Truth {
  double elev;     // degrees
  double doppler;  // Hz, with the receiver's clock drift
  double tau;      // s, travel time
  double azim;     // degrees
};

// Light time and Earth rotation; velocity by central difference.
Truth Truth_Of(const RinexNavEph& r, double t_rx, double rx_drift) {
  // Starts from a typical travel time of 75 ms. Each pass recomputes the satellite position at the
  // improved transmit time; satellite speed is tiny next to that of light, so five passes are
  // ample.
  double p[3], tau = 0.075;
  double rot[3];
  for (int it = 0; it < 5; ++it) {
    Eph_Pos(r, t_rx - tau, p);
    // Turns the satellite position into the Earth-fixed frame of the reception time. At 75 ms the
    // angle is about 5.5e-6 rad, which moves a GPS satellite by some 145 m.
    const double th = kOmegaE * tau;
    rot[0] = p[0] * std::cos(th) + p[1] * std::sin(th);
    rot[1] = -p[0] * std::sin(th) + p[1] * std::cos(th);
    rot[2] = p[2];
    const double d[3] = {rot[0] - kStation[0], rot[1] - kStation[1], rot[2] - kStation[2]};
    tau = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) / kC;
  }
  double pa[3], pb[3];
  // The two positions are 1 s apart, so their difference is already a velocity in m/s and needs no
  // division.
  Eph_Pos(r, t_rx - tau - 0.5, pa);
  Eph_Pos(r, t_rx - tau + 0.5, pb);
  const double v[3] = {pb[0] - pa[0], pb[1] - pa[1], pb[2] - pa[2]};  // ECEF
  const double d[3] = {rot[0] - kStation[0], rot[1] - kStation[1], rot[2] - kStation[2]};
  const double rng = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
  const double los[3] = {d[0] / rng, d[1] / rng, d[2] / rng};
  // Geodetic latitude with the squared eccentricity of the WGS-84 ellipsoid. The formula is exact
  // at height zero, and close enough near the ground for elevations judged to a degree or so.
  const double lat = std::atan2(kStation[2], std::hypot(kStation[0], kStation[1]) * (1 - 0.00669438));
  const double lon = std::atan2(kStation[1], kStation[0]);
  const double up[3] = {std::cos(lat) * std::cos(lon), std::cos(lat) * std::sin(lon), std::sin(lat)};
  Truth t;
  t.elev = std::asin(los[0] * up[0] + los[1] * up[1] + los[2] * up[2]) * 180.0 / M_PI;
  t.tau = tau;
  const double north[3] = {-std::sin(lat) * std::cos(lon), -std::sin(lat) * std::sin(lon), std::cos(lat)};
  const double east[3] = {-std::sin(lon), std::cos(lon), 0.0};
  t.azim = std::atan2(los[0] * east[0] + los[1] * east[1], los[0] * north[0] + los[1] * north[1] + los[2] * north[2]) *
           180.0 / M_PI;
  // atan2 gives -180 to 180, so western azimuths are lifted: -90 becomes 270. The assistance test
  // stores the angle in an unsigned field and needs it non-negative.
  if (t.azim < 0) t.azim += 360.0;
  const double rr = los[0] * v[0] + los[1] * v[1] + los[2] * v[2];
  // An approaching satellite has a negative range rate and so a positive Doppler. A receiver clock
  // running fast lowers it: a drift of 1.2e-7 takes off about 189 Hz. The satellite's own drift
  // af1 works the other way.
  t.doppler = -(rr + kC * (rx_drift - r.af1)) * kL1 / kC;
  return t;
}

// Carries over only the basic orbit and clock terms, several of them narrowed to float. The
// broadcast corrections to the orbit are left out, so the planner works from a coarser orbit than
// the truth does, and the comparisons need tolerances.
SvAlmanac Alm_From(const RinexNavEph& r) {
  SvAlmanac a{};
  a.m0 = r.m0;
  a.sqrt_a = r.sqrt_a;
  a.omega0 = r.omega0;
  a.omega = r.omega;
  a.e = static_cast<float>(r.e);
  a.i = static_cast<float>(r.i0);
  a.omega_dot = static_cast<float>(r.omega_dot);
  a.af0 = static_cast<float>(r.af0);
  a.af1 = static_cast<float>(r.af1);
  a.toa = static_cast<int32_t>(r.toe);
  a.week = static_cast<int16_t>(r.week);
  a.sv = static_cast<uint8_t>(r.prn);
  return a;
}

// The rows are the north, east and down unit vectors, in that order, so multiplying by an
// Earth-fixed vector gives its local components. Down is the negated up vector used in Truth_Of.
void Fill_Ned(const double pos[3], float rot[3][3]) {
  const double lat = std::atan2(pos[2], std::hypot(pos[0], pos[1]) * (1 - 0.00669438));
  const double lon = std::atan2(pos[1], pos[0]);
  const double sl = std::sin(lat), cl = std::cos(lat), so = std::sin(lon), co = std::cos(lon);
  const double m[3][3] = {{-sl * co, -sl * so, cl}, {-so, co, 0}, {-cl * co, -cl * so, -sl}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) rot[i][j] = static_cast<float>(m[i][j]);
}

// Records of one stage run, with a good fix at the station.
// Per SV, the record whose toe is nearest the test time (null for SVs the file lacks).
std::array<const RinexNavEph*, 32> Pick_Nearest(const RinexNavFile& nav) {
  std::array<const RinexNavEph*, 32> pick{};
  for (const RinexNavEph& r : nav.eph) {
    if (r.prn < 1 || r.prn > 32) continue;
    const RinexNavEph*& p = pick[r.prn - 1];
    // Only seconds of the week are compared, so the records should belong to the test's week. On a
    // tie the strict comparison keeps the record that came first in the file.
    if (p == nullptr || std::fabs(r.toe - kTow) < std::fabs(p->toe - kTow)) p = &r;
  }
  return pick;
}

// One engine's worth of stage records, set up for a good fix. Tests change single fields between
// construction and Run, so a new default here shifts the starting point of each test that uses the
// fixture.
struct Stage {
  AcqAssState st{};
  EngineSettings settings{};
  NavFix fix{};
  SvFlagRec flags{};
  SvStateTable svs{};
  ChanMeasSet meas{};
  AcqSearchPlan plan{};
  PosState pos{};
  DspCtlState ctl{};
  SvAzElTable az_el{};

  Stage() {
    Acq_Init_State(&st);
    Acq_Clear_Plan(&plan);
    // The array is shared by the whole program, so it is cleared here to keep one test's ephemeris
    // states out of the next.
    std::memset(g_eph_state, 0, sizeof g_eph_state);
    // Filling bytewise works for the one-byte elevations only; the azimuths are 16 bits wide and
    // need the loop below.
    std::memset(az_el.elev, -99, sizeof az_el.elev);
    for (int16_t& a : az_el.azim) a = -400;
    settings.dyn_mode = 3;
    settings.clock_drift_sigma = 1e-6f;
    fix.valid = 1;
    fix.sol.week = kWeek;
    fix.sol.tow = kTow;
    // Class 8 has a variance of 0.000225 s^2 in the stage's table, a standard deviation of 15 ms.
    fix.sol.time_class = 8;
    fix.sol.tick = 123456;
    fix.sol.clk_drift = 1.2e-7;
    for (int i = 0; i < 3; ++i) fix.sol.pos[i] = kStation[i];
    Fill_Ned(kStation, fix.sol.rot);
    for (float& a : fix.acc) a = 30.0f;
    fix.acc[NAV_ACC_DRIFT] = 2.0f;
    fix.acc[NAV_ACC_SPEED] = 0.5f;
    fix.status.range_count = 8;  // no "COMD" 33 switch here
    pos.first_fix_tick = 1000;
    pos.fix_counter = 5;
  }
  // Almanac-derived states of the picked records.
  void Load_Almanacs(const std::array<const RinexNavEph*, 32>& pick) {
    for (int i = 0; i < 32; ++i) {
      // SVs without a record keep their zeroed state, so the tests must skip them by the same null
      // check.
      if (pick[i] == nullptr) continue;
      const SvAlmanac alm = Alm_From(*pick[i]);
      SvEphemeris eph{};
      Sv_Alm_To_Eph(&alm, &eph);
      Sv_Calc_State(kSvSourceAlmanac, 0, kWeek, static_cast<int32_t>(kTow), &eph, &svs.sv[i]);
    }
  }
  void Run() { Acq_Run_Stage(&st, &settings, &fix, &flags, nullptr, &svs, &meas, &plan, &pos, &ctl, nullptr, &az_el); }
};

TEST(AcqPlanReal, AlmanacPlanCoversVisibleSvsAndDopplerWindowsHoldTheTruth) {
  if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
  RinexNavFile nav;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Nav(GnssDataFile("brdc1820.10n"), &nav, &err)) << err;
  const auto pick = Pick_Nearest(nav);
  Stage s;
  s.Load_Almanacs(pick);
  s.Run();
  // The tick advances by 1000 for one second, so it counts milliseconds. Time and tick have to
  // move together to describe the same later epoch.
  s.fix.sol.tow += 1.0;
  s.fix.sol.tick += 1000;
  s.Run();  // a second epoch: the plan follows from the first

  int visible = 0;
  for (int i = 0; i < 32; ++i) {
    if (pick[i] == nullptr) continue;
    const Truth t = Truth_Of(*pick[i], s.fix.sol.tow, s.fix.sol.clk_drift);
    const int sv = i + 1;
    // Elevations from -1 to 2 degrees are left unchecked: there the error of the almanac orbit can
    // put an SV on either side of the planning limit. Outside that band the plan must agree with
    // the truth.
    if (t.elev > 2.0) {
      ++visible;
      EXPECT_EQ(s.plan.assign[i], 1) << "SV " << sv << " at " << t.elev;
      EXPECT_NEAR(s.az_el.elev[i], t.elev, 1.5) << "SV " << sv;
    }
    if (t.elev < -1.0) {
      EXPECT_NE(s.plan.assign[i], 1) << "SV " << sv << " at " << t.elev;
    }
    const int slot = s.plan.slot_map[i];
    if (s.plan.assign[i] != 1) continue;
    ASSERT_GE(slot, 0) << "SV " << sv;
    const CodeTimingRec& r = s.plan.slots[slot];
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.sv, sv);
    EXPECT_LE(std::fabs(r.doppler - t.doppler), r.doppler_window)
        << "SV " << sv << " predicted " << r.doppler << " truth " << t.doppler << " window " << r.doppler_window;
    EXPECT_LT(r.doppler_window, 1000) << "SV " << sv;  // a good fix narrows the search
    // The unit is half a millisecond, so the bounds are 65 and 90 ms, around the travel times
    // possible between a GPS satellite and the ground.
    EXPECT_GE(r.travel_time, 130);
    EXPECT_LE(r.travel_time, 180);
  }
  EXPECT_GE(visible, 6);
  EXPECT_EQ(s.plan.direct_count, s.az_el.count);
  EXPECT_LE(s.plan.used_slots, 16);
  // Direct list by descending priority (almanac states: by elevation).
  for (int k = 1; k < s.plan.direct_count; ++k)
    EXPECT_GE(s.az_el.elev[s.plan.direct[k - 1] - 1], s.az_el.elev[s.plan.direct[k] - 1]);
  uint8_t list[32];
  EXPECT_EQ(Acq_Get_Direct_List(&s.plan, list), s.plan.direct_count);
  EXPECT_EQ(Acq_Get_Candidate_List(&s.plan, list), s.plan.candidate_count);
  // Every SV must be in exactly one of the four groups; an SV lost or counted twice while moving
  // between lists breaks the sum.
  EXPECT_EQ(s.plan.direct_count + s.plan.candidate_count + s.plan.below_count + s.plan.excluded_count, 32);
}

// The channel programme's lists from a plan at the station: the visible SVs, highest first.
TEST(AcqPlanReal, SearchListsHoldTheVisibleSvsInPriorityOrder) {
  if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
  RinexNavFile nav;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Nav(GnssDataFile("brdc1820.10n"), &nav, &err)) << err;
  const auto pick = Pick_Nearest(nav);
  Stage s;
  s.Load_Almanacs(pick);
  s.Run();
  RxTime rx{};
  // The receiver time repeats the week, time, class and tick of the fix the plan was made from, so
  // the lists are built for the same moment.
  rx.valid = 1;
  rx.week = kWeek;
  rx.tow = kTow;
  rx.time_class = 8;
  rx.tick = s.fix.sol.tick;
  uint8_t direct[32], cand[32];
  int nd = 0, nc = 0;
  Acq_Build_Search_List(&rx, &s.svs, &s.meas, &s.ctl, &s.plan, direct, &nd, cand, &nc);

  std::vector<double> elev;
  int visible = 0;
  for (int i = 0; i < 32; ++i)
    if (pick[i] != nullptr && Truth_Of(*pick[i], kTow, 0.0).elev > 2.0) ++visible;
  ASSERT_GE(visible, 6);
  for (int k = 0; k < nd; ++k) {
    ASSERT_GE(direct[k], 1);
    ASSERT_LE(direct[k], 32);
    ASSERT_NE(pick[direct[k] - 1], nullptr);
    elev.push_back(Truth_Of(*pick[direct[k] - 1], kTow, 0.0).elev);
    EXPECT_GT(elev.back(), -1.0) << "SV " << int(direct[k]);
  }
  EXPECT_GE(nd, visible);
  // The list was ordered by almanac elevations while this compares true ones, so neighbours may
  // look swapped by up to 1.5 degrees.
  for (size_t k = 1; k < elev.size(); ++k) EXPECT_GE(elev[k - 1] + 1.5, elev[k]) << "position " << k;
  // SVs below the horizon or excluded by the plan may appear in neither list; the loop after this
  // one checks that no SV appears in both.
  EXPECT_EQ(nd + nc, 32 - s.plan.below_count - s.plan.excluded_count);
  for (int k = 0; k < nc; ++k)
    for (int j = 0; j < nd; ++j) EXPECT_NE(cand[k], direct[j]);
}

// Assistance computed here from the broadcast orbits at the station 2 s before the fix:
// every aided slot's code and Doppler windows hold the truth at the fix time.
struct AidEnvData {
  // Test data reached through the void pointer of the environment's callbacks. It has to outlive
  // the call that uses the environment, and lines collects the reported texts for later checks.
  GpsAcqAssist set;
  int16_t centre;
  std::vector<std::string> lines;
};
int Aid_Get_Set(void* c, GpsAcqAssist* out) {
  *out = static_cast<AidEnvData*>(c)->set;
  return 1;
}
int Aid_Get_Tcxo(void* c, int16_t* centre, uint16_t* acc) {
  *centre = static_cast<AidEnvData*>(c)->centre;
  *acc = 30;
  return 1;
}
void Aid_Report(void* c, const char* text) { static_cast<AidEnvData*>(c)->lines.push_back(text); }

TEST(AcqPlanReal, AssistanceSlotsHoldTheTrueCodePhaseAndDoppler) {
  if (!HaveGnssData("brdc1820.10n")) GTEST_SKIP() << "missing " << GnssDataFile("brdc1820.10n");
  RinexNavFile nav;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Nav(GnssDataFile("brdc1820.10n"), &nav, &err)) << err;
  const auto pick = Pick_Nearest(nav);
  constexpr double kAidTow = kTow;  // a multiple of 80 ms
  constexpr double kDt = 2.0;
  constexpr double kDrift = 1.2e-7;
  constexpr double kChipsPerWeek = 604800.0 * 1.023e6;

  AidEnvData data{};
  // A fast oscillator shifts every Doppler down: -1.2e-7 * 1575.42e6 = -189.05, stored as -189.
  // The same number is expected in the reported text further down.
  data.centre = static_cast<int16_t>(std::lround(-kDrift * kL1));
  GpsAcqAssist& a = data.set;
  a.tow = kAidTow;
  a.angles = 1;
  int n = 0;
  for (int i = 0; i < 32 && n < kAcqAidEntries; ++i) {
    if (pick[i] == nullptr) continue;
    // The drift is zero here because assistance describes the signal without the user's clock
    // error; the oscillator centre supplies that part separately.
    const Truth t = Truth_Of(*pick[i], kAidTow, 0.0);
    if (t.elev < 5.0) continue;
    // Transmit time in chips since the start of the week. At 1023 chips per millisecond it splits
    // into whole milliseconds and a rest within one code period.
    const int64_t chips = std::llround((kAidTow - t.tau) * 1.023e6);
    const int64_t ms = chips / 1023;
    const int64_t frac = chips % 1023;
    a.sv[n] = static_cast<uint8_t>(i + 1);
    a.dopp0[n] = static_cast<int16_t>(std::lround(t.doppler));
    a.dopp1[n] = 0;
    a.dopp_half_width[n] = 20;
    // The code phase counts backwards from the end of the period: a rest of 1 chip is sent as
    // 1022. Zero is handled apart, since 1023 would lie outside 0-1022.
    a.code_phase[n] = static_cast<uint16_t>(frac == 0 ? 0 : 1023 - frac);
    // A data bit lasts 20 ms and four of them fill 80 ms. A remainder of 47 ms becomes bit 2 with
    // 7 ms into it, since 2 * 20 + 7 = 47.
    a.ms_in_bit[n] = static_cast<uint8_t>(ms % 80 % 20);
    a.bit_in_80ms[n] = static_cast<uint8_t>(ms % 80 / 20);
    a.code_window[n] = 20;
    // Angles are sent in steps of 11.25 degrees and truncated, so 50 degrees goes out as 4, which
    // reads back as 45. This loss is why the elevation check at the end allows 12 degrees.
    a.elevation[n] = static_cast<uint8_t>(t.elev / 11.25);
    a.azimuth[n] = static_cast<uint8_t>(t.azim / 11.25);
    ++n;
  }
  ASSERT_GE(n, 5);
  a.count = static_cast<uint8_t>(n);

  AcqAidEnv env{};
  env.ctx = &data;
  env.fix_readiness = 2;
  env.get_acq_assist = Aid_Get_Set;
  env.get_tcxo = Aid_Get_Tcxo;
  env.report = Aid_Report;
  AcqAssState st{};
  Acq_Init_State(&st);
  st.fix_week = kWeek;
  // The fix is 2 s later than the assistance, so the planner has to carry code phase and Doppler
  // forward before the slots can match.
  st.fix_time = kAidTow + kDt;
  AcqWork work{};
  work.tick = 5000;
  work.time_class = 11;
  work.time_acc = 3000.0f;
  AcqSearchPlan plan{};
  Acq_Clear_Plan(&plan);
  SvAzElTable az_el{};
  ASSERT_EQ(Acq_Apply_Aiding_From(&env, &st, &work, &plan, &az_el), 1);
  EXPECT_EQ(plan.used_slots, n);
  EXPECT_EQ(plan.direct_count, n);
  EXPECT_EQ(plan.candidate_count, 32 - n);
  EXPECT_EQ(az_el.count, n);
  EXPECT_EQ(st.rr_index, -1);
  ASSERT_FALSE(data.lines.empty());
  EXPECT_EQ(data.lines.back(), "$PNVQ013,ACQASS,TCXODopp,cen,-189,acc,30");

  for (int k = 0; k < n; ++k) {
    const int sv = a.sv[k];
    // The truth is taken at the fix time and now includes the receiver drift, unlike the values
    // sent as assistance.
    const Truth t = Truth_Of(*pick[sv - 1], kAidTow + kDt, kDrift);
    const CodeTimingRec& r = plan.slots[k];
    EXPECT_EQ(plan.slot_map[sv - 1], k);
    EXPECT_EQ(plan.direct[k], sv);
    EXPECT_EQ(r.sv, sv);
    EXPECT_EQ(r.confidence, 3);
    EXPECT_EQ(r.synced, 1);
    EXPECT_LE(std::fabs(r.doppler - t.doppler), r.doppler_window)
        << "SV " << sv << " predicted " << r.doppler << " truth " << t.doppler;
    EXPECT_LT(r.doppler_window, 150);
    // A window of 512 chips would accept any code phase, so a narrower one is required for the
    // comparison below to mean anything.
    ASSERT_LT(r.code_window, 512) << "SV " << sv;
    const double truth_chips = std::fmod((kAidTow + kDt - t.tau) * 1.023e6, kChipsPerWeek);
    // One period is 1500 code repetitions of 1 ms, thus 1.5 s, and chip_count is the rest within
    // it.
    double diff = static_cast<double>(r.period_count) * 1500.0 * 1023.0 + r.chip_count - truth_chips;
    // Brings the difference to the shorter way round the week, so two times on either side of the
    // week change do not seem a whole week apart.
    if (diff > kChipsPerWeek / 2) diff -= kChipsPerWeek;
    if (diff < -kChipsPerWeek / 2) diff += kChipsPerWeek;
    EXPECT_LE(std::fabs(diff), r.code_window) << "SV " << sv << " chips off by " << diff;
    EXPECT_NEAR(az_el.elev[sv - 1], t.elev, 12.0);
  }
}

TEST(AcqAiding, Conditions) {
  // Each row departs from the first in as few inputs as its rule needs. want_aided_tow separates
  // two kinds of refusal: assistance that is dropped resets the time to -99.9, while a set with
  // too few SVs leaves it in place.
  struct Case {
    const char* name;
    uint32_t first_fix_tick;
    int readiness;
    int time_class;
    double aid_age;  // s before the fix time
    int count;
    int want;
    double want_aided_tow;  // after the call; -99.9 when dropped
  } cases[] = {
      {"used", 0, 2, 11, 10, 5, 1, kTow},
      {"after the first fix", 5000, 2, 11, 10, 5, 0, -99.9},
      {"not ready", 0, 1, 11, 10, 5, 0, -99.9},
      {"61 s old", 0, 2, 11, 61, 5, 0, -99.9},
      {"60 s old", 0, 2, 11, 60, 5, 1, kTow},
      {"three SVs", 0, 2, 11, 10, 3, 0, kTow},
      {"time unknown beyond 30 s", 0, 2, 1, 10, 5, 0, -99.9},
      {"time within 30 s", 0, 2, 2, 10, 5, 1, kTow},
  };
  for (const Case& c : cases) {
    AidEnvData data{};
    data.set.tow = kTow;
    data.set.angles = 1;
    data.set.count = static_cast<uint8_t>(c.count);
    for (int k = 0; k < c.count; ++k) {
      // The first SV is 3, so its angles are checked at index 2 after the call.
      data.set.sv[k] = static_cast<uint8_t>(3 + k);
      data.set.elevation[k] = 9;  // 101.25 degrees: stored as 90
      data.set.azimuth[k] = 32;   // 360 degrees: stored as 0
      data.set.code_window[k] = 512;
    }
    AcqAidEnv env{&data, c.first_fix_tick, c.readiness, nullptr, Aid_Get_Set, Aid_Get_Tcxo, Aid_Report};
    AcqAssState st{};
    Acq_Init_State(&st);
    st.fix_week = kWeek;
    // Age is made by moving the fix time forward and leaving the assistance time alone. The rows
    // at 60 and 61 s show that the limit itself still counts as usable.
    st.fix_time = kTow + c.aid_age;
    AcqWork work{};
    work.time_class = c.time_class;
    work.time_acc = 3000.0f;
    AcqSearchPlan plan{};
    Acq_Clear_Plan(&plan);
    SvAzElTable az_el{};
    EXPECT_EQ(Acq_Apply_Aiding_From(&env, &st, &work, &plan, &az_el), c.want) << c.name;
    EXPECT_DOUBLE_EQ(st.aided_tow, c.want_aided_tow) << c.name;
    if (c.want == 1) {
      EXPECT_EQ(az_el.elev[2], 90) << c.name;
      EXPECT_EQ(az_el.azim[2], 0) << c.name;
      EXPECT_EQ(plan.slots[0].code_window, 512) << c.name;
      // With the code window fully open the slot carries no confidence, against 3 in the test
      // above, where the window is 20 chips.
      EXPECT_EQ(plan.slots[0].confidence, 0) << c.name;
    }
  }
}

TEST(AcqPlan, Priorities) {
  struct Case {
    int elev, setting, kind, want;
  } cases[] = {
      {5, 1, kSvSourceEphemeris, 98},  {5, 0, kSvSourceEphemeris, 105}, {40, 0, kSvSourceAlmanac, 40},
      {7, 1, kSvSourceEphemeris, 100}, {8, 1, kSvSourceEphemeris, 108}, {0, 0, kSvSourceEphemeris, 100},
      {30, 0, kSvSourceNone, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Acq_Calc_Priority(c.elev, c.setting, c.kind), c.want) << c.elev << " " << c.setting << " " << c.kind;
}

TEST(AcqPlan, BlindPlanWithoutFix) {
  Stage s;
  s.fix.valid = 0;
  EngineSettings& set = s.settings;
  // Index 6 is SV 7. It must end up excluded, leaving 31 candidates and one excluded SV of the 32.
  set.sv_disable[6] = 1;
  s.Run();
  EXPECT_EQ(s.plan.candidate_count, 31);
  EXPECT_EQ(s.plan.excluded_count, 1);
  EXPECT_EQ(s.plan.assign[6], 3);
  EXPECT_EQ(s.plan.candidate[0], 14);  // the default SV order
  EXPECT_EQ(s.plan.direct_count, 0);
  // An index of -1 makes the first epoch with a usable fix refresh every SV.
  EXPECT_EQ(s.st.rr_index, -1);
  EXPECT_EQ(s.az_el.elev[0], -99);
}

TEST(AcqPlan, FollowedChannelMakesAOneSvPlan) {
  struct Case {
    const char* name;
    uint16_t lock_a, lock_b;
    // The followed channel at level 45 counts as strong too, so two further ones make three, which
    // is enough to give up following.
    int strong;  // further channels above 39 dB-Hz
    bool follows;
  } cases[] = {
      {"strong and long locked", 3000, 3000, 0, true},
      {"lock A too short", 2999, 3000, 0, false},
      {"three strong channels", 3000, 3000, 2, false},
  };
  for (const Case& c : cases) {
    Stage s;
    s.fix.valid = 0;
    // The stage looks for a channel to follow only while the horizontal accuracy is at its
    // maximum; the fixture's 30 would prevent it.
    s.fix.acc[NAV_ACC_HORIZ] = NAV_ACC_MAX;
    s.meas.sv[3] = 17;
    s.meas.grade[3] = 12;
    // This channel qualifies through bit 0x200 alone and the extra ones through 0x120, so both
    // ways past the status filter are used.
    s.meas.status_bits[3] = 0x200;
    s.meas.level[3] = 45;
    s.meas.lock_count[0][3] = c.lock_a;
    s.meas.lock_count[1][3] = c.lock_b;
    s.meas.doppler[3] = -1234.4f;
    for (int k = 0; k < c.strong; ++k) {
      s.meas.sv[5 + k] = static_cast<uint8_t>(20 + k);
      s.meas.grade[5 + k] = 12;
      s.meas.status_bits[5 + k] = 0x120;
      s.meas.level[5 + k] = 44;
    }
    s.Run();
    if (!c.follows) {
      EXPECT_EQ(s.plan.direct_count, 0) << c.name;
      continue;
    }
    ASSERT_EQ(s.plan.direct_count, 1) << c.name;
    EXPECT_EQ(s.plan.direct[0], 17);
    EXPECT_EQ(s.plan.slot_map[16], 0);
    const CodeTimingRec& r = s.plan.slots[0];
    EXPECT_EQ(r.valid, 1);
    EXPECT_EQ(r.sv, 17);
    EXPECT_EQ(r.code_window, 512);
    EXPECT_EQ(r.doppler_window, 279);
    EXPECT_EQ(r.doppler, -1234);
    EXPECT_EQ(r.travel_time, 150);
    // SV 17 must leave the candidate list on entering the direct list, or it would be searched
    // twice.
    EXPECT_EQ(s.plan.candidate_count, 31);
    EXPECT_EQ(s.plan.assign[16], 1);
  }
}

TEST(AcqPlan, FullRefreshOnALargeMove) {
  Stage s;
  s.Run();
  // Set before each later run, because an empty plan forces a full refresh and would hide the
  // trigger under test.
  s.plan.direct_count = 1;  // a plan exists: no refresh for an empty plan
  s.st.rr_index = 5;
  s.fix.sol.tow += 1.0;
  s.Run();
  EXPECT_NE(s.st.rr_index, 32);  // 1 s and no move: partial
  s.plan.direct_count = 1;
  // 101 km squared is 1.02e10 and passes the limit of 1e10; the 99 km step further down gives
  // 9.8e9 and does not.
  s.fix.sol.pos[0] += 101000.0;
  s.fix.sol.tow += 1.0;
  s.Run();
  EXPECT_EQ(s.st.rr_index, 32);
  s.plan.direct_count = 1;
  s.st.rr_index = 5;
  s.fix.sol.pos[0] += 99000.0;
  s.fix.sol.tow += 1.0;
  s.Run();
  EXPECT_NE(s.st.rr_index, 32);
}

TEST(AcqPlan, FullRefreshTriggers) {
  struct Case {
    const char* name;
    int8_t rr_index;
    uint8_t refresh_req;
    double dt;
    bool full;
  } cases[] = {
      {"index -1 asks for a full refresh", -1, 0, 1.0, true},
      {"index 5, 1 s, no move: partial", 5, 0, 1.0, false},
      {"refresh request byte", 5, 1, 1.0, true},
      {"time moved 5 s", 5, 0, 5.0, true},
      {"time moved 4 s", 5, 0, 4.0, false},
  };
  for (const Case& c : cases) {
    Stage s;
    s.Run();
    s.plan.direct_count = 1;  // a plan exists: an empty one is always refreshed
    s.st.rr_index = c.rr_index;
    s.az_el.refresh_req = c.refresh_req;
    s.fix.sol.tow += c.dt;
    s.Run();
    // A full pass leaves the index at 32, while a partial one starting from 5 cannot reach that
    // value in one run, so the index tells which path ran.
    EXPECT_EQ(s.st.rr_index == 32, c.full) << c.name;
    if (c.full) {
      EXPECT_EQ(s.az_el.refresh_req, 0) << c.name;
    }
  }
}

TEST(AcqPlan, DopplerWindowFromTheOscillator) {
  struct Case {
    double drift;
    float dop_unc;
    int16_t centre;
    uint16_t half;
  } cases[] = {
      {1e-7, 10.0f, -157, 3 * 1323},
      {-2e-6, 100.0f, 3150, 3 * 1413},
      {2.1e-5, 10.0f, 0, 3 * 1323},  // drift beyond the oscillator's range
      {0.0, 20500.0f, 0, 65000},
  };
  for (const Case& c : cases) {
    AcqWork w{};
    w.clock_drift = c.drift;
    w.doppler_unc = c.dop_unc;
    AcqSearchPlan plan{};
    Acq_Calc_Doppler_Window(&w, nullptr, &plan);
    EXPECT_EQ(plan.doppler_centre, c.centre) << c.drift;
    EXPECT_EQ(plan.doppler_half, c.half) << c.drift;
  }
  // Wide window narrowed to the measured Dopplers of tracked channels.
  AcqWork w{};
  w.doppler_unc = 20500.0f;
  ChanMeasSet meas{};
  meas.sv[0] = 3;
  meas.status_bits[0] = 0x28;
  meas.doppler[0] = 1000.0f;
  meas.sv[1] = 4;
  meas.status_bits[1] = 0x2B;
  meas.doppler[1] = -2000.0f;
  AcqSearchPlan plan{};
  Acq_Calc_Doppler_Window(&w, &meas, &plan);
  // low = max(-65000, 1000 - 8000), high = min(65000, -2000 + 8000)
  EXPECT_EQ(plan.doppler_half, (6000 + 7000 + 1) / 2);
  EXPECT_EQ(plan.doppler_centre, (6000 - 7000 + 1) / 2);
}

TEST(AcqPredict, TimingRecordWindows) {
  struct Case {
    uint32_t code_unc;
    uint16_t want;
  } cases[] = {{879, 4}, {880, 5}, {149429, 511}, {149430, 512}, {4200000000u, 512}};
  for (const Case& c : cases) {
    AcqTimingCtx ctx{};
    ctx.half = 4000;
    ctx.first_fix_tick = 1;
    AcqPrediction p{};
    p.valid = 1;
    p.range = 21000000;
    p.code_unc = c.code_unc;
    p.doppler_unc = 50;
    p.pos_unc = 1000;
    CodeTimingRec r{};
    ASSERT_EQ(Acq_Make_Timing_Rec(&ctx, &p, &r), 1);
    EXPECT_EQ(r.code_window, c.want) << c.code_unc;
  }
  // A Doppler uncertainty at or above the oscillator half-width gives the oscillator window.
  AcqTimingCtx ctx{};
  ctx.half = 4000;
  ctx.centre = -157;
  ctx.first_fix_tick = 1;
  AcqPrediction p{};
  p.valid = 1;
  p.doppler = 2500.0f;
  // Equality already selects the oscillator's centre and width; one hertz less, as set below,
  // keeps the SV's own prediction.
  p.doppler_unc = 4000;
  p.range = 21000000;
  CodeTimingRec r{};
  Acq_Make_Timing_Rec(&ctx, &p, &r);
  EXPECT_EQ(r.doppler, -157);
  EXPECT_EQ(r.doppler_window, 4000);
  p.doppler_unc = 3999;
  Acq_Make_Timing_Rec(&ctx, &p, &r);
  EXPECT_EQ(r.doppler, 2500);
  EXPECT_EQ(r.doppler_window, 3999);
  EXPECT_EQ(r.travel_time, 140);  // 21000 km: 70.05 ms
  p.valid = 0;
  // The record still holds the previous good result, so this also shows that a refused prediction
  // clears valid and no stale slot stays in use.
  EXPECT_EQ(Acq_Make_Timing_Rec(&ctx, &p, &r), 0);
  EXPECT_EQ(r.valid, 0);
}

}  // namespace
