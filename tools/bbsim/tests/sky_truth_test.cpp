// The simulated sky on its own: an independent least-squares fix from its reports recovers the
// true position; status progression, subframes and the scenario options.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/geo_local.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/solution/iono_klobuchar.h"
#include "tools/bbsim/scenario_chan.h"
#include "tools/bbsim/scenario_config.h"
#include "tools/bbsim/scenario_orbit.h"
#include "tools/bbsim/tests/sky_fixture.h"
#include "tools/testsupport/nav_encoder.h"

namespace {

constexpr double kC = 299792458.0;
constexpr double kWe = 7.2921151467e-5;
const double k0759[3] = {-3976219.5082, 3382372.5671, 3652512.9849};

std::string NavFile() { return std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n"; }

bbsim::ScenarioConfig RealSky(double noise) {
  bbsim::ScenarioConfig cfg;
  cfg.nav_path = NavFile();
  for (int i = 0; i < 3; ++i) cfg.truth[i] = k0759[i];
  cfg.have_truth = true;
  cfg.noise_m = noise;
  cfg.aided_delay_ms = 0;
  cfg.blind_delay_ms = 0;
  return cfg;
}

struct Obs {
  int prn;
  double pr;  // m, receiver clock time minus SV code time
};

// Gauss-Newton on x, y, z, c*bias with the engine's orbit, clock and ionosphere and the
// simulator's documented troposphere model.
bool Solve(const bbsim::SkyScenario& sky, int week, double rx_time, const std::vector<Obs>& obs, double x[4]) {
  for (int i = 0; i < 4; ++i) x[i] = 0;
  for (int iter = 0; iter < 10; ++iter) {
    double ata[4][4] = {}, atb[4] = {};
    for (const Obs& o : obs) {
      SvState st{};
      if (!EngineSvState(sky, o.prn, week, rx_time - 0.07, &st)) return false;
      const double sv_time = rx_time - o.pr / kC;
      SvStateAtTime at{};
      if (!EngineSvAt(st, week, sv_time, &at)) return false;
      if (!EngineSvAt(st, week, sv_time - at.clock_bias, &at)) return false;
      double d[3] = {at.pos[0] - x[0], at.pos[1] - x[1], at.pos[2] - x[2]};
      double r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double th = kWe * r / kC;
      const double p[3] = {std::cos(th) * at.pos[0] + std::sin(th) * at.pos[1],
                           -std::sin(th) * at.pos[0] + std::cos(th) * at.pos[1], at.pos[2]};
      for (int k = 0; k < 3; ++k) d[k] = p[k] - x[k];
      r = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      double model = r + x[3] - kC * at.clock_bias;
      const double norm = std::sqrt(x[0] * x[0] + x[1] * x[1] + x[2] * x[2]);
      if (norm > 6e6) {
        const double lat = std::asin(x[2] / norm), lon = std::atan2(x[1], x[0]);
        // Local frame for elevation and azimuth (spherical latitude is enough for the
        // mapping; the ionosphere takes geodetic latitude below).
        const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
        const double rr = std::hypot(x[0], x[1]);
        double glat = std::atan2(x[2], rr * (1 - e2)), h = 0;
        for (int i = 0; i < 6; ++i) {
          const double n = a / std::sqrt(1 - e2 * std::sin(glat) * std::sin(glat));
          h = rr / std::cos(glat) - n;
          glat = std::atan2(x[2], rr * (1 - e2 * n / (n + h)));
        }
        (void)lat;
        const double up =
            (std::cos(glat) * std::cos(lon) * d[0] + std::cos(glat) * std::sin(lon) * d[1] + std::sin(glat) * d[2]) / r;
        const double north =
            (-std::sin(glat) * std::cos(lon) * d[0] - std::sin(glat) * std::sin(lon) * d[1] + std::cos(glat) * d[2]) /
            r;
        const double east = (-std::sin(lon) * d[0] + std::cos(lon) * d[1]) / r;
        const double el = std::asin(up);
        double az = std::atan2(east, north);
        if (az < 0) az += 2 * M_PI;
        ElAzAngle ea{}, ee{};
        ea.radians = static_cast<float>(az);
        ea.sine = static_cast<float>(std::sin(az));
        ea.cosine = static_cast<float>(std::cos(az));
        ee.radians = static_cast<float>(el);
        ee.sine = static_cast<float>(std::sin(el));
        ee.cosine = static_cast<float>(std::cos(el));
        const bbsim::SimIonoCounts& k = sky.Iono();
        model += Iono_Calc_Klobuchar(rx_time - x[3] / kC, glat, lon, &ea, &ee, k.alpha, k.beta);
        model += bbsim::Sim_Tropo_Delay(el, h);
      }
      const double g[4] = {-d[0] / r, -d[1] / r, -d[2] / r, 1.0};
      const double res = o.pr - model;
      for (int i = 0; i < 4; ++i) {
        atb[i] += g[i] * res;
        for (int j = 0; j < 4; ++j) ata[i][j] += g[i] * g[j];
      }
    }
    // Gauss-Jordan on the 4x4 normal equations.
    double m[4][5];
    for (int i = 0; i < 4; ++i) {
      for (int j = 0; j < 4; ++j) m[i][j] = ata[i][j];
      m[i][4] = atb[i];
    }
    for (int c = 0; c < 4; ++c) {
      int piv = c;
      for (int r = c + 1; r < 4; ++r)
        if (std::fabs(m[r][c]) > std::fabs(m[piv][c])) piv = r;
      for (int j = 0; j < 5; ++j) std::swap(m[c][j], m[piv][j]);
      if (std::fabs(m[c][c]) < 1e-12) return false;
      for (int r = 0; r < 4; ++r) {
        if (r == c) continue;
        const double fct = m[r][c] / m[c][c];
        for (int j = c; j < 5; ++j) m[r][j] -= fct * m[c][j];
      }
    }
    for (int i = 0; i < 4; ++i) x[i] += m[i][4] / m[i][i];
  }
  return true;
}

// Runs the sky until at least n channels are frame-synchronised; collects their pseudoranges.
std::vector<Obs> FrameSyncedObs(SkyLink& s, size_t n, int max_epochs) {
  std::vector<Obs> obs;
  for (int e = 0; e < max_epochs; ++e) {
    EXPECT_TRUE(s.Next());
    obs.clear();
    const bbsim::SimTruth& t = s.sky->Truth();
    for (int ch = 0; ch < 16; ++ch) {
      const DspChanStatus& st = s.raw.status[ch];
      const DspChanMeas& m = s.raw.meas[ch];
      if (st.sv == 0 || (st.status_bits & 0x308) != 0x308) continue;
      const double tx = m.period_count * 1.5 + (m.chip_count + m.code_frac / 65536.0) / 1.023e6;
      double pr = (t.rx_time - tx) * kC;
      if (pr < 0) pr += 604800.0 * kC;
      obs.push_back({st.sv, pr});
    }
    if (obs.size() >= n) return obs;
  }
  return obs;
}

}  // namespace

TEST(SkyTruth, IndependentFixRecoversTheTruePositionToCentimetres) {
  auto sky = std::make_shared<bbsim::SkyScenario>();
  std::string err;
  if (!sky->Init(RealSky(0.0), &err)) GTEST_SKIP() << "needs " << NavFile() << ": " << err;
  SkyLink s(sky);
  ASSERT_TRUE(s.booted);
  const std::vector<Obs> obs = FrameSyncedObs(s, 6, 20);
  ASSERT_GE(obs.size(), 6u);
  double x[4];
  ASSERT_TRUE(Solve(*sky, sky->Truth().week, sky->Truth().rx_time, obs, x));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(x[i], k0759[i], 0.05) << i;
  EXPECT_NEAR(x[3], sky->Truth().clock_bias * kC, 0.05);
}

TEST(SkyTruth, NoiseShowsAtItsLevelInTheFix) {
  auto sky = std::make_shared<bbsim::SkyScenario>();
  std::string err;
  if (!sky->Init(RealSky(3.0), &err)) GTEST_SKIP() << "needs " << NavFile() << ": " << err;
  SkyLink s(sky);
  const std::vector<Obs> obs = FrameSyncedObs(s, 6, 20);
  ASSERT_GE(obs.size(), 6u);
  double x[4];
  ASSERT_TRUE(Solve(*sky, sky->Truth().week, sky->Truth().rx_time, obs, x));
  const double err3 =
      std::sqrt(std::pow(x[0] - k0759[0], 2) + std::pow(x[1] - k0759[1], 2) + std::pow(x[2] - k0759[2], 2));
  EXPECT_GT(err3, 0.05);
  EXPECT_LT(err3, 60.0);
}

TEST(SkyTruth, StatusClimbsToFrameSyncAndSubframesFollowTheSixSecondSchedule) {
  bbsim::ScenarioConfig cfg;  // built-in constellation
  cfg.aided_delay_ms = 0;
  cfg.blind_delay_ms = 0;
  auto sky = std::make_shared<bbsim::SkyScenario>();
  std::string err;
  ASSERT_TRUE(sky->Init(cfg, &err)) << err;
  SkyLink s(sky);
  ASSERT_TRUE(s.Next());
  int tracked = 0;
  for (int ch = 0; ch < 16; ++ch)
    if (s.raw.status[ch].sv != 0) {
      ++tracked;
      EXPECT_EQ(s.raw.status[ch].status_bits & 0x300, 0) << "no bit or frame sync at once";
    }
  ASSERT_GE(tracked, 4);
  int frames = 0, subframes = 0;
  for (int e = 0; e < 14; ++e) {
    ASSERT_TRUE(s.Next());
    for (int ch = 0; ch < 16; ++ch) {
      if (s.raw.status[ch].sv == 0) continue;
      if ((s.raw.status[ch].status_bits & 0x308) == 0x308) ++frames;
      if (s.sub.present != 0 && s.sub.entries[ch].present != 0) {
        ++subframes;
        const uint32_t id = Nav_Get_Subframe_ID(s.sub.entries[ch].words);
        const uint32_t how = Nav_Get_HOW_TOW(s.sub.entries[ch].words);
        EXPECT_GE(id, 1u);
        EXPECT_LE(id, 5u);
        // The subframe that just ended carries the time of the next one: close to now.
        const double now = std::fmod(sky->Truth().rx_time, 604800.0);
        EXPECT_NEAR(static_cast<double>(how), now - 0.07, 1.5) << "ch " << ch;
        EXPECT_EQ((how / 6 - 1) % 5 + 1, id);
      }
    }
  }
  EXPECT_GT(frames, 0);
  EXPECT_GT(subframes, 0);
}

TEST(SkyTruth, ScenarioOptionsTable) {
  struct Case {
    const char* name;
    const char* value;
    bool ok;
  };
  const Case cases[] = {
      {"truth", "-3976219.5,3382372.6,3652513.0", true},
      {"truth", "1,2", false},
      {"truth", "1,2,x", false},
      {"truth-llh", "35.16,139.61,70", true},
      {"truth-llh", "95,0,0", false},
      {"start", "2010-07-01 01:00:00", true},
      {"start", "2010-13-01 01:00:00", false},
      {"start", "yesterday", false},
      {"noise", "2.5", true},
      {"noise", "-1", false},
      {"seed", "42", true},
      {"seed", "-3", false},
      {"nav", "", false},
      {"velocity", "20,0,0", true},
      {"velocity", "-1.5,2.5,0.1", true},
      {"velocity", "20,0", false},
      {"velocity", "2000,0,0", false},
      {"bias", "18,100", true},
      {"bias", "18,-50.5,120", true},
      {"bias", "0,100", false},
      {"bias", "33,100", false},
      {"bias", "1.5,100", false},
      {"bias", "18,100,-1", false},
      {"bias", "18", false},
      {"colour", "blue", false},
  };
  for (const Case& c : cases) {
    bbsim::ScenarioConfig cfg;
    std::string err;
    EXPECT_EQ(bbsim::ParseScenarioOption(c.name, c.value, &cfg, &err), c.ok) << c.name << " " << c.value;
    if (!c.ok) {
      EXPECT_FALSE(err.empty());
    }
  }
  bbsim::ScenarioConfig cfg;
  std::string err;
  ASSERT_TRUE(bbsim::ParseScenarioOption("start", "2010-07-01 01:00:00", &cfg, &err));
  EXPECT_EQ(cfg.start_week, 1590);
  EXPECT_DOUBLE_EQ(cfg.start_sow, 4 * 86400.0 + 3600.0);
  ASSERT_TRUE(bbsim::ParseScenarioOption("truth-llh", "35.160875039,139.613837253,70.1535", &cfg, &err));
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(cfg.truth[i], k0759[i], 0.01);
  ASSERT_TRUE(bbsim::ParseScenarioOption("bias", "7,100", &cfg, &err));
  ASSERT_TRUE(bbsim::ParseScenarioOption("bias", "9,-30,60.5", &cfg, &err));
  ASSERT_EQ(cfg.biases.size(), 2u);
  EXPECT_EQ(cfg.biases[0].prn, 7);
  EXPECT_DOUBLE_EQ(cfg.biases[0].from_s, 0.0);
  EXPECT_EQ(cfg.biases[1].prn, 9);
  EXPECT_DOUBLE_EQ(cfg.biases[1].metres, -30.0);
  EXPECT_DOUBLE_EQ(cfg.biases[1].from_s, 60.5);
}

// East/north/up velocities become ECEF at the start position: on the equator at 0 and 90 deg
// east the local axes are ECEF axes; elsewhere the speed is kept and up is along the normal.
TEST(SkyTruth, LocalVelocityTurnsIntoEcef) {
  struct Case {
    const char* llh;
    const char* enu;
    double ecef[3];
  };
  const Case cases[] = {
      {"0,0,0", "1,2,3", {3, 1, 2}},
      {"0,90,0", "1,2,3", {-1, 3, 2}},
      {"90,0,0", "0,0,5", {0, 0, 5}},
  };
  for (const Case& c : cases) {
    bbsim::ScenarioConfig cfg;
    std::string err;
    ASSERT_TRUE(bbsim::ParseScenarioOption("velocity", c.enu, &cfg, &err));
    ASSERT_TRUE(bbsim::ParseScenarioOption("truth-llh", c.llh, &cfg, &err));  // after: the order does not matter
    double v[3];
    bbsim::ScenarioVelocityEcef(cfg, v);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], c.ecef[i], 1e-9) << c.llh << " " << i;
  }
  bbsim::ScenarioConfig cfg;
  std::string err;
  ASSERT_TRUE(bbsim::ParseScenarioOption("truth-llh", "35.160875039,139.613837253,70.1535", &cfg, &err));
  ASSERT_TRUE(bbsim::ParseScenarioOption("velocity", "0,0,2", &cfg, &err));
  double v[3];
  bbsim::ScenarioVelocityEcef(cfg, v);
  GeoLLH llh{};
  Geo_Conv_ECEF_To_LLH(cfg.truth, &kWgs84Datum, &llh);
  const double up[3] = {std::cos(llh.lat) * std::cos(llh.lon), std::cos(llh.lat) * std::sin(llh.lon),
                        std::sin(llh.lat)};
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(v[i], 2 * up[i], 1e-9);
}

// The sky's receiver moves on the line from the first epoch, and a range fault shows in one
// satellite's code from its time on, not before.
TEST(SkyTruth, TrajectoryAndRangeFault) {
  constexpr double kFaultFrom = 12.0;
  bbsim::ScenarioConfig cfg = RealSky(0.0);
  cfg.velocity_enu[0] = 20.0;
  auto clean = std::make_shared<bbsim::SkyScenario>();
  std::string err;
  if (!clean->Init(cfg, &err)) GTEST_SKIP() << "needs " << NavFile() << ": " << err;
  SkyLink a(clean);
  ASSERT_TRUE(a.booted);
  const std::vector<Obs> before = FrameSyncedObs(a, 6, 20);
  ASSERT_GE(before.size(), 6u);
  const double since_start = clean->Truth().gps_time - clean->StartSow();
  ASSERT_LT(since_start, kFaultFrom);
  double v[3];
  bbsim::ScenarioVelocityEcef(cfg, v);
  EXPECT_NEAR(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 20.0, 1e-9);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(clean->Truth().pos[i], k0759[i] + v[i] * since_start, 1e-6);

  const int prn = before.front().prn;
  cfg.biases.push_back({prn, 100.0, kFaultFrom});
  auto faulty = std::make_shared<bbsim::SkyScenario>();
  ASSERT_TRUE(faulty->Init(cfg, &err)) << err;
  SkyLink b(faulty);
  ASSERT_TRUE(b.booted);
  auto compare = [&](const std::vector<Obs>& x, const std::vector<Obs>& y, double fault) {
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
      ASSERT_EQ(x[i].prn, y[i].prn);
      // Each code phase is reported to 2^-16 chip (4.6 mm).
      EXPECT_NEAR(y[i].pr - x[i].pr, x[i].prn == prn ? fault : 0.0, 0.02) << "PRN " << x[i].prn;
    }
  };
  compare(before, FrameSyncedObs(b, 6, 20), 0.0);
  for (int e = 0; e < 10; ++e) {
    ASSERT_TRUE(a.Next());
    ASSERT_TRUE(b.Next());
  }
  ASSERT_GE(clean->Truth().gps_time - clean->StartSow(), kFaultFrom);
  compare(FrameSyncedObs(a, 6, 1), FrameSyncedObs(b, 6, 1), 100.0);
}

namespace {

// A day and two hours of the built-in sky from the start (the default one when have_start is false).
void SkyDay(bool have_start, int start_week, double start_sow) {
  bbsim::ScenarioConfig cfg;
  cfg.have_start = have_start;
  cfg.start_week = start_week;
  cfg.start_sow = start_sow;
  auto sky = std::make_shared<bbsim::SkyScenario>();
  std::string err;
  ASSERT_TRUE(sky->Init(cfg, &err)) << err;
  const int week = sky->StartWeek();
  auto since = [&](const RinexNavEph& e, double t) { return t - ((e.week - week) * 604800.0 + e.toe); };
  double last_toe = -1;
  int changes = 0;
  for (int minute = 0; minute <= 26 * 60; minute += 20) {
    bbsim::EngineRequests req;
    req.device_ms = static_cast<uint64_t>(minute) * 60000 + 500;
    bbsim::EpochReports out;
    sky->Epoch(0, req, &out);
    const double t = sky->Truth().rx_time;
    EXPECT_LE(sky->Nav().eph.size(), 4u * 24u) << "only the sets around the time are kept";
    int visible = 0;
    for (int prn = 1; prn <= 24; ++prn) {
      bbsim::SimChanTruth c;
      ASSERT_TRUE(sky->Signal(prn, t, &c)) << "PRN " << prn << " at minute " << minute;
      visible += c.elevation > 5.0 * 3.14159265358979 / 180.0;
      const RinexNavEph* e = bbsim::Sim_Select_Eph(sky->Nav().eph, prn, week, t);
      ASSERT_NE(e, nullptr);
      EXPECT_LE(std::fabs(since(*e, t)), 3600.0) << "the set in force is the newest";
      if (prn == 1 && e->toe != last_toe) {
        changes += last_toe >= 0;
        last_toe = e->toe;
      }
      // The next set: same orbit (positions agree where the change happens), new IODE.
      const RinexNavEph* next = nullptr;
      for (const RinexNavEph& n : sky->Nav().eph)
        if (n.prn == prn && std::fabs(since(n, t) - since(*e, t) + 7200.0) < 1.0) next = &n;
      ASSERT_NE(next, nullptr) << "the next set is issued ahead of its time";
      EXPECT_NE(next->iode, e->iode);
      const double change = t - since(*e, t) + 3600.0;
      bbsim::SimSvPos a{}, b{};
      bbsim::Sim_Sv_Position(*e, week, change, &a);
      bbsim::Sim_Sv_Position(*next, week, change, &b);
      EXPECT_LT(std::hypot(a.pos[0] - b.pos[0], a.pos[1] - b.pos[1], a.pos[2] - b.pos[2]), 1e-3) << "PRN " << prn;
      // Subframe 2 (its IODE in the first 8 bits of word 3) of the next 30 s carries the set in force.
      double boundary = std::ceil(t / 6.0) * 6.0;
      while (static_cast<int64_t>(boundary / 6.0) % 5 != 2) boundary += 6.0;
      bbsim::EpochReports sub;
      bbsim::Sim_Nav_Subframe(sky->Nav(), sky->Iono(), week, prn, 0, boundary - 0.01, boundary + 0.01, &sub);
      ASSERT_EQ(sub.subframes.size(), 1u);
      SubframeWords w{};
      for (int k = 0; k < 10; ++k) w.words[k] = sub.subframes[0].words[k];
      ASSERT_EQ(Nav_Get_Subframe_ID(&w), 2);
      EXPECT_EQ(Nav_Get_IOD(&w),
                static_cast<int32_t>(bbsim::Sim_Select_Eph(sky->Nav().eph, prn, week, boundary)->iode));
    }
    EXPECT_GE(visible, 4) << "minute " << minute;
  }
  EXPECT_GE(changes, 12) << "a new set every two hours";
}

// The built-in sky is one sky: a device switched off and on sees each satellite where the last
// run's data sets put it, whatever data-set interval or week the two starts fall in.
TEST(SkyTruth, BuiltInSkyIsOneSkyWhateverTheStart) {
  const struct {
    const char* name;
    int week_a;
    double sow_a;
    int week_b;
    double sow_b;
  } pairs[] = {
      {"2003-06-17 03:28:47 and 04:02:18", 1223, 2 * 86400.0 + 12527.0, 1223, 2 * 86400.0 + 14538.0},
      {"Saturday 23:50 and Sunday 00:10 of the next week", 1996, 6 * 86400.0 + 85800.0, 1997, 600.0},
      {"before the 1999 rollover, an hour apart", 1023, 6 * 86400.0 + 80000.0, 1023, 6 * 86400.0 + 83600.0},
      {"2040, a data set apart", 3239, 3 * 86400.0 + 7000.0, 3239, 3 * 86400.0 + 14300.0},
  };
  for (const auto& p : pairs) {
    SCOPED_TRACE(p.name);
    auto start = [](int week, double sow) {
      bbsim::ScenarioConfig cfg;
      cfg.have_start = true;
      cfg.start_week = week;
      cfg.start_sow = sow;
      auto sky = std::make_shared<bbsim::SkyScenario>();
      std::string err;
      EXPECT_TRUE(sky->Init(cfg, &err)) << err;
      return sky;
    };
    auto a = start(p.week_a, p.sow_a);
    auto b = start(p.week_b, p.sow_b);
    // The second start's time, on the first start's week.
    const double t = p.sow_b + (p.week_b - p.week_a) * 604800.0;
    for (int prn = 1; prn <= 24; ++prn) {
      const RinexNavEph* ea = bbsim::Sim_Select_Eph(a->Nav().eph, prn, p.week_a, t);
      const RinexNavEph* eb = bbsim::Sim_Select_Eph(b->Nav().eph, prn, p.week_b, p.sow_b);
      ASSERT_NE(ea, nullptr) << "PRN " << prn;
      ASSERT_NE(eb, nullptr) << "PRN " << prn;
      bbsim::SimSvPos pa{}, pb{};
      bbsim::Sim_Sv_Position(*ea, p.week_a, t, &pa);
      bbsim::Sim_Sv_Position(*eb, p.week_b, p.sow_b, &pb);
      EXPECT_LT(std::hypot(pa.pos[0] - pb.pos[0], pa.pos[1] - pb.pos[1], pa.pos[2] - pb.pos[2]), 0.01) << "PRN " << prn;
      if (ea->week == eb->week && ea->toe == eb->toe) {
        EXPECT_EQ(ea->iode, eb->iode) << "PRN " << prn;
      }
    }
  }
}

}  // namespace

// The built-in sky issues a new data set (toe and IODE) every two hours, as the broadcast system
// does: over a day and more every satellite has a set in force, each set describes the orbit of
// the one before, and the subframes carry the set in force. The day starts on a Thursday, or on a
// Saturday so that it crosses the turn of the GPS week (the sets of the new week count the Earth's
// turn from that week's start), there also the turn of the ten-bit week number.
TEST(SkyTruth, BuiltInSkyIssuesADataSetEveryTwoHoursAllDay) {
  const struct {
    const char* name;
    bool have_start;
    int week;
    double sow;
  } starts[] = {
      {"Thursday 01:00 (default)", false, 0, 0.0},
      {"Saturday 2018-05-12 10:00, week 1996 to 1997", true, 1996, 6 * 86400.0 + 10 * 3600.0},
      {"Saturday 2019-04-06 10:00, week 2047 to 2048", true, 2047, 6 * 86400.0 + 10 * 3600.0},
  };
  for (const auto& start : starts) {
    SCOPED_TRACE(start.name);
    SkyDay(start.have_start, start.week, start.sow);
  }
}
