// Replay of recorded observations: reports carry the file's pseudoranges, interpolation
// between epochs follows the recorded signal, and --obs builds the replay.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tools/bbsim/scenario_make.h"
#include "tools/bbsim/scenario_obs.h"
#include "tools/bbsim/scenario_orbit.h"
#include "tools/bbsim/tests/sky_fixture.h"

namespace scenario_obs_test {

namespace {

constexpr double kC = 299792458.0;
constexpr double kLambda = kC / 1575.42e6;

std::string Data(const char* name) { return std::string(NAV_DATA_DIR) + "/gnss/" + name; }

bbsim::ScenarioConfig Replay(const char* obs, const char* nav) {
  bbsim::ScenarioConfig cfg;
  cfg.obs_path = Data(obs);
  if (nav != nullptr) cfg.nav_path = Data(nav);
  cfg.aided_delay_ms = 0;
  cfg.blind_delay_ms = 0;
  return cfg;
}

// Pseudorange from a report's code phase as the engine takes it in: receiver time minus the
// SV time of the code, the period taken off first to keep the precision.
double DecodedRange(const DspChanMeas& m, double rx_time) {
  double d = (rx_time - m.period_count * 1.5) - (m.chip_count + m.code_frac / 65536.0) / 1.023e6;
  if (d < 0) d += 604800.0;
  return d * kC;
}

const RinexObsEpoch* EpochAt(const RinexObsFile& f, double sow) {
  for (const RinexObsEpoch& e : f.epochs)
    if (std::fabs(e.sow - sow) < 1e-6) return &e;
  return nullptr;
}

double C1Of(const RinexObsFile& f, const RinexObsEpoch& e, int prn) {
  for (const RinexObsSat& s : e.sats)
    if (s.system == 'G' && s.prn == prn) {
      const RinexObsValue* v = Rinex_Obs_Get(f.header, s, kObsC1);
      return v == nullptr ? 0.0 : v->value;
    }
  return 0.0;
}

// A copy of a RINEX 2 file changed line by line: keep(i) for the i-th epoch block; edit for
// the header's type line and every data line.
std::string RewriteV2(const std::string& path, int every, bool strip_d1_s1) {
  std::ifstream in(path);
  std::ostringstream out;
  std::string line;
  bool body = false;
  int epoch = -1;
  while (std::getline(in, line)) {
    if (!body) {
      if (line.find("END OF HEADER") != std::string::npos) body = true;
      if (strip_d1_s1 && line.find("# / TYPES OF OBSERV") != std::string::npos)
        line = std::string("     2    C1    L1").append(42, ' ') + "# / TYPES OF OBSERV";
      if (every > 1 && line.find("TIME OF LAST OBS") != std::string::npos) continue;
      out << line << "\n";
      continue;
    }
    const bool epoch_line = line.size() > 32 && line[0] == ' ' && line[3] == ' ' && line[28] == '0';
    if (epoch_line) ++epoch;
    if (epoch % every != 0) continue;
    if (!epoch_line && strip_d1_s1 && line.size() > 32) line.resize(32);
    out << line << "\n";
  }
  return out.str();
}

std::string WriteTemp(const std::string& name, const std::string& text) {
  const std::string p = testing::TempDir() + "/" + name;
  std::ofstream(p) << text;
  return p;
}

// The replay's clock runs from the simulator's start, so the engine's epochs (1 s apart from
// the end of the boot) fall between the file's epochs; the start moved by the fraction puts
// them on whole seconds from the file's first epoch.
bbsim::ScenarioConfig AlignedReplay(const char* obs, const char* nav) {
  bbsim::ScenarioConfig cfg = Replay(obs, nav);
  auto probe = std::make_shared<bbsim::ObsScenario>();
  std::string err;
  if (!probe->Init(cfg, &err)) return cfg;
  ScenarioLink s(probe);
  if (!s.booted || !s.Next()) return cfg;
  const double first = probe->Obs().epochs.front().sow;
  const double since = probe->Truth().rx_time - first;
  cfg.have_start = true;
  cfg.start_week = probe->Truth().week;
  cfg.start_sow = first + (std::ceil(since) - since);
  return cfg;
}

// At a recorded epoch the reports' code phases give the file's C1 (0.0045 m code resolution).
TEST(ObsReplay, ReportsCarryTheRecordedPseudoranges) {
  struct Case {
    const char* obs;
    const char* nav;
    int epochs;  // engine epochs to run
  };
  const Case cases[] = {
      {"07590920.05o", "07590920.05n", 95}, {"ubx_20080526.obs", nullptr, 45},  // the .nav found beside the .obs
  };
  for (const Case& c : cases) {
    auto sc = std::make_shared<bbsim::ObsScenario>();
    std::string err;
    if (!sc->Init(AlignedReplay(c.obs, c.nav), &err)) GTEST_SKIP() << "needs " << Data(c.obs) << ": " << err;
    ScenarioLink s(sc);
    ASSERT_TRUE(s.booted);
    int checked = 0;
    for (int k = 0; k <= c.epochs; ++k) {
      ASSERT_TRUE(s.Next()) << c.obs << " epoch " << k;
      const bbsim::ObsTruth& t = sc->Truth();
      const RinexObsEpoch* rec = EpochAt(sc->Obs(), t.rx_time);
      if (rec == nullptr || k < 10) continue;  // between recorded epochs, or still acquiring
      int here = 0;
      for (int ch = 0; ch < 16; ++ch) {
        if (t.chan[ch].sv == 0) continue;
        ASSERT_EQ(s.raw.status[ch].sv, t.chan[ch].sv);
        ASSERT_TRUE(t.chan[ch].frame_sync) << "whole code time known by now";
        const double c1 = C1Of(sc->Obs(), *rec, t.chan[ch].sv);
        ASSERT_GT(c1, 0.0);
        const double got = DecodedRange(s.raw.meas[ch], t.rx_time);
        EXPECT_NEAR(got, c1, 0.005) << c.obs << " G" << int(t.chan[ch].sv) << " epoch " << k;
        ++here;
        ++checked;
      }
      size_t gps = 0;
      for (const RinexObsSat& sat : rec->sats) gps += sat.system == 'G' ? 1 : 0;
      EXPECT_EQ(static_cast<size_t>(here), gps) << "every recorded GPS satellite on a channel";
    }
    EXPECT_GE(checked, 20) << c.obs;
  }
}

// Between 30 s epochs: the u-blox log thinned to every 30th epoch, replayed, against the
// one-second epochs left out: carrier to centimetres, code to its noise, Doppler to the
// recorded D1, apart from the receiver clock's wander, which no interpolation can know.
TEST(ObsReplay, InterpolatesBetweenThirtySecondEpochs) {
  if (!std::filesystem::exists(Data("ubx_20080526.obs"))) GTEST_SKIP() << "needs " << Data("ubx_20080526.obs");
  RinexObsFile full;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Obs(Data("ubx_20080526.obs"), &full, &err)) << err;
  bbsim::ScenarioConfig cfg = Replay("ubx_20080526.obs", "ubx_20080526.nav");
  cfg.obs_path = WriteTemp("ubx_every30.obs", RewriteV2(Data("ubx_20080526.obs"), 30, false));
  bbsim::ObsScenario sc;
  ASSERT_TRUE(sc.Init(cfg, &err)) << err;
  ASSERT_EQ(sc.Obs().epochs.size(), 8u);

  // Each case's errors split into the part common to all satellites (the receiver's clock,
  // which wanders between the kept epochs) and each satellite's own (the interpolation's).
  struct Case {
    int node;       // 30 s interval after this node
    double offset;  // s into it
  };
  const Case cases[] = {{0, 1}, {0, 15}, {1, 7}, {2, 15}, {3, 29}, {4, 15}, {5, 22}, {6, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "node " << c.node << " +" << c.offset << " s");
    const RinexObsEpoch& e = full.epochs[static_cast<size_t>(c.node * 30 + static_cast<int>(c.offset))];
    std::vector<double> carrier, code, doppler;
    for (const RinexObsSat& sat : e.sats) {
      if (sat.system != 'G') continue;
      bbsim::ObsSample o;
      ASSERT_TRUE(sc.Observe(sat.prn, e.sow, &o)) << "G" << sat.prn;
      const RinexObsValue* l1 = Rinex_Obs_Get(full.header, sat, kObsL1);
      if (l1->lli != 0) continue;  // a weak satellite's flagged carrier (half cycles, slips)
      carrier.push_back((o.carrier - l1->value) * kLambda);
      code.push_back(o.pseudorange - Rinex_Obs_Get(full.header, sat, kObsC1)->value);
      doppler.push_back(o.doppler - Rinex_Obs_Get(full.header, sat, kObsD1)->value);
      EXPECT_NEAR(o.level, Rinex_Obs_Get(full.header, sat, kObsS1)->value, 4.0) << "G" << sat.prn;
    }
    ASSERT_GE(carrier.size(), 7u);
    auto mean = [](std::vector<double> v) {  // the median: one slipped satellite stays out
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    const double mc = mean(carrier), mr = mean(code), md = mean(doppler);
    EXPECT_LT(std::fabs(mc), 1.0) << "receiver clock, m";
    EXPECT_LT(std::fabs(md), 3.0) << "receiver clock rate, Hz";
    for (size_t k = 0; k < carrier.size(); ++k) {
      EXPECT_NEAR(carrier[k] - mc, 0.0, 0.15) << k;  // the weakest satellite (32 dB-Hz) wanders most
      EXPECT_NEAR(code[k] - mr, 0.0, 5.0) << k;      // code noise down to 32 dB-Hz
      EXPECT_NEAR(doppler[k] - md, 0.0, 2.0) << k;   // D1 itself is this noisy at 1 s
    }
  }
}

// Without D1 and S1: Doppler from the carrier's rate, the level from the elevation (it follows
// the C/N0 the receiver recorded). Without L1 too, the Doppler comes from the code. Smooth
// through the recorded epochs (no steps in the rate).
TEST(ObsReplay, DopplerFromCarrierWhenTheFileHasNone) {
  if (!std::filesystem::exists(Data("ubx_20080526.obs"))) GTEST_SKIP() << "needs " << Data("ubx_20080526.obs");
  RinexObsFile full;
  std::string err;
  ASSERT_TRUE(Rinex_Read_Obs(Data("ubx_20080526.obs"), &full, &err)) << err;
  bbsim::ScenarioConfig cfg = Replay("ubx_20080526.obs", "ubx_20080526.nav");
  cfg.obs_path = WriteTemp("ubx_c1l1.obs", RewriteV2(Data("ubx_20080526.obs"), 1, true));
  bbsim::ObsScenario sc;
  ASSERT_TRUE(sc.Init(cfg, &err)) << err;
  ASSERT_EQ(Rinex_Obs_Column(sc.Obs().header, 'G', kObsD1), -1);
  ASSERT_TRUE(sc.Obs().header.has_position);
  std::vector<double> levels, recorded;
  int n = 0;
  for (size_t i = 5; i < full.epochs.size() - 5; i += 37) {
    for (const RinexObsSat& sat : full.epochs[i].sats) {
      if (sat.system != 'G') continue;
      for (const double dt : {0.0, 0.5}) {
        bbsim::ObsSample o;
        ASSERT_TRUE(sc.Observe(sat.prn, full.epochs[i].sow + dt, &o));
        EXPECT_TRUE(o.from_phase);
        EXPECT_NEAR(o.doppler, Rinex_Obs_Get(full.header, sat, kObsD1)->value, 2.0) << "G" << sat.prn;  // D1's noise
        EXPECT_GE(o.level, 34.0);
        EXPECT_LE(o.level, 48.0);
        levels.push_back(o.level);
        recorded.push_back(Rinex_Obs_Get(full.header, sat, kObsS1)->value);
        ++n;
      }
    }
  }
  EXPECT_GT(n, 40);
  // Correlation of the modelled levels with the recorded ones.
  const double k = static_cast<double>(levels.size());
  double ma = 0, mb = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    ma += levels[i] / k;
    mb += recorded[i] / k;
  }
  double sab = 0, saa = 0, sbb = 0;
  for (size_t i = 0; i < levels.size(); ++i) {
    sab += (levels[i] - ma) * (recorded[i] - mb);
    saa += (levels[i] - ma) * (levels[i] - ma);
    sbb += (recorded[i] - mb) * (recorded[i] - mb);
  }
  const double r = sab / std::sqrt(saa * sbb);
  std::printf("modelled against recorded C/N0: correlation %.2f over %zu samples\n", r, levels.size());
  EXPECT_GT(r, 0.5);
}

// The geodetic file at 30 s, no Doppler: the replay's range and its rate run on without steps
// across recorded epochs, and the carrier-derived Doppler agrees with the code's 30 s slope.
TEST(ObsReplay, GeodeticFileIsSmoothAcrossEpochs) {
  bbsim::ObsScenario sc;
  std::string err;
  if (!sc.Init(Replay("07590920.05o", "07590920.05n"), &err)) GTEST_SKIP() << err;
  const double t0 = sc.StartSow();
  for (const int prn : {7, 11, 20, 28}) {
    SCOPED_TRACE(testing::Message() << "G" << prn);
    std::vector<double> pr;
    for (int k = 0; k <= 150; ++k) {
      bbsim::ObsSample o;
      ASSERT_TRUE(sc.Observe(prn, t0 + k, &o));
      pr.push_back(o.pseudorange);
      if (k % 30 == 15 && k + 15 <= 150) {
        bbsim::ObsSample a, b;
        ASSERT_TRUE(sc.Observe(prn, t0 + k - 15, &a));
        ASSERT_TRUE(sc.Observe(prn, t0 + k + 15, &b));
        EXPECT_NEAR(o.doppler, -(b.pseudorange - a.pseudorange) / 30.0 / kLambda, 0.5);
      }
    }
    // Third differences of a range sampled at 1 s: tiny on a cubic, a step in the
    // acceleration at a node (a linear interpolation) would show as decimetres.
    for (size_t k = 3; k < pr.size(); ++k) {
      const double d3 = pr[k] - 3 * pr[k - 1] + 3 * pr[k - 2] - pr[k - 3];
      EXPECT_LT(std::fabs(d3), 0.03) << "at " << k << " s";
    }
  }
  // Outside the file: nothing.
  bbsim::ObsSample o;
  EXPECT_FALSE(sc.Observe(7, t0 - 1.0, &o));
  EXPECT_FALSE(sc.Observe(7, t0 + 3600.0, &o));
  EXPECT_FALSE(sc.Observe(2, t0 + 10.0, &o)) << "G02 is not in the file";
}

// Navigation subframes of tracked channels come from the navigation file on the 6 s schedule.
TEST(ObsReplay, SubframesFromTheNavigationFile) {
  auto sc = std::make_shared<bbsim::ObsScenario>();
  std::string err;
  if (!sc->Init(Replay("07590920.05o", "07590920.05n"), &err)) GTEST_SKIP() << err;
  ScenarioLink s(sc);
  int subframes = 0;
  for (int k = 0; k < 20; ++k) {
    ASSERT_TRUE(s.Next());
    for (int ch = 0; ch < 16; ++ch) subframes += s.sub.entries[ch].present ? 1 : 0;
  }
  EXPECT_GE(subframes, 8 * 2) << "two or three per channel in 20 s";
}

TEST(ObsReplay, OptionsBuildTheReplayOrSayWhatIsWrong) {
  bbsim::ScenarioConfig cfg;
  std::string err;
  ASSERT_TRUE(bbsim::ParseScenarioOption("obs", Data("07590920.05o"), &cfg, &err)) << err;
  if (!std::filesystem::exists(cfg.obs_path)) GTEST_SKIP() << "needs " << cfg.obs_path;
  auto sc = bbsim::MakeScenario(cfg, &err);
  ASSERT_NE(sc, nullptr) << err;
  EXPECT_NE(dynamic_cast<bbsim::ObsScenario*>(sc.get()), nullptr);

  struct Case {
    const char* what;
    std::string obs, nav, start;
    const char* message;
  };
  const std::string no_nav = WriteTemp("lonely.05o", RewriteV2(Data("07590920.05o"), 1, false));
  const Case cases[] = {
      {"missing file", "/nonexistent/a.05o", "", "", "cannot open"},
      {"not RINEX", Data("MANIFEST.md"), "", "", "not a RINEX"},
      {"no navigation file beside", no_nav, "", "", "--nav"},
      {"navigation file unreadable", Data("07590920.05o"), "/nonexistent/b.05n", "", "cannot open"},
      {"start before the file", Data("07590920.05o"), "", "2005-04-01 23:00:00", "outside"},
      {"start after the file", Data("07590920.05o"), "", "2005-04-02 02:00:00", "outside"},
  };
  for (const Case& c : cases) {
    bbsim::ScenarioConfig k;
    std::string e;
    ASSERT_TRUE(bbsim::ParseScenarioOption("obs", c.obs, &k, &e));
    if (!c.nav.empty()) {
      ASSERT_TRUE(bbsim::ParseScenarioOption("nav", c.nav, &k, &e));
    }
    if (!c.start.empty()) {
      ASSERT_TRUE(bbsim::ParseScenarioOption("start", c.start, &k, &e));
    }
    EXPECT_EQ(bbsim::MakeScenario(k, &e), nullptr) << c.what;
    EXPECT_NE(e.find(c.message), std::string::npos) << c.what << ": " << e;
  }
  // A start inside the file moves the first epoch there.
  bbsim::ScenarioConfig k;
  ASSERT_TRUE(bbsim::ParseScenarioOption("obs", Data("07590920.05o"), &k, &err));
  ASSERT_TRUE(bbsim::ParseScenarioOption("start", "2005-04-02 00:10:00", &k, &err));
  bbsim::ObsScenario later;
  ASSERT_TRUE(later.Init(k, &err)) << err;
  EXPECT_DOUBLE_EQ(later.StartSow(), 518400.0 + 600.0);
}

TEST(ObsReplay, MatchingNavigationFileName) {
  EXPECT_EQ(bbsim::ObsMatchingNavPath("/d/07590920.05o"), "/d/07590920.05n");
  EXPECT_EQ(bbsim::ObsMatchingNavPath("ubx.obs"), "ubx.nav");
  EXPECT_EQ(bbsim::ObsMatchingNavPath("A.05O"), "A.05N");
  EXPECT_EQ(bbsim::ObsMatchingNavPath("/d.x/noext"), "");
  EXPECT_EQ(bbsim::ObsMatchingNavPath("a.txt"), "");
}

}  // namespace

}  // namespace scenario_obs_test
