// The first ephemerides under steady byte loss from the baseband: the simulated baseband of a
// real broadcast day, booted over the virtual wire into the link's frame layer, report intake and
// the navigation message, losing 1-2 % of its bytes from a few phases of the loss against the
// stream, at sites that each see their own sky. Each row prints when the first and the fourth
// ephemeris were whole (seconds from the first subframe taken) and is held to two things: every
// ephemeris taken is the one the baseband sent (the words of the same SV in the same run without
// loss), and four are whole within the bound below. Subframes come every 6 s and each SV's three
// every 30 s, so the fourth ephemeris waits on receptions the loss spoilt.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cmake/nav_test_paths.h"
#include "engine/base/engine_context.h"
#include "engine/navdata/nav_msg_stage.h"
#include "tools/bbsim/scenario_make.h"
#include "tools/bbsim/tests/scenario_link.h"

namespace eph_collect_runs_test {

struct Site {
  const char* name;
  double lat_deg, lon_deg, height_m;
  double start_sow;  // of the broadcast day's week (2010-07-01 is its day 4)
};

constexpr double kDay4 = 4 * 86400.0;
constexpr Site kSites[] = {
    {"35.7 N 139.7 E", 35.68, 139.69, 40, kDay4 + 3 * 3600 + 620},
    {"33.9 S 151.2 E", -33.87, 151.21, 60, kDay4 + 9 * 3600 + 1450},
    {"64.1 N 21.9 W", 64.13, -21.9, 30, kDay4 + 15 * 3600 + 2210},
};

constexpr int kLossPerMille[] = {10, 15, 20};
// Loss from so long after the boot; from 13.9 s on, 2 % of the first Tokyo frames takes the IOD words
// of subframes whose other words another reception lacks.
constexpr uint32_t kPhaseMs[] = {500, 1833, 3167, 13900};
constexpr int kEpochs = 150;
constexpr double kFourthBoundS = 100;  // the fourth ephemeris whole within this of the first subframe

void Ecef(const Site& s, double out[3]) {
  constexpr double a = 6378137.0, f = 1.0 / 298.257223563;
  const double e2 = f * (2 - f);
  const double lat = s.lat_deg * M_PI / 180, lon = s.lon_deg * M_PI / 180;
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  out[0] = (n + s.height_m) * std::cos(lat) * std::cos(lon);
  out[1] = (n + s.height_m) * std::cos(lat) * std::sin(lon);
  out[2] = (n * (1 - e2) + s.height_m) * std::sin(lat);
}

// What one run took: each SV's first ephemeris and when it was whole (s from the first subframe).
struct Collected {
  std::map<int, std::vector<uint32_t>> words;
  std::map<int, double> at;
  std::vector<double> Times() const {
    std::vector<double> t;
    for (const auto& [sv, s] : at) t.push_back(s);
    std::sort(t.begin(), t.end());
    return t;
  }
};

Collected Collect(const Site& site, int per_mille, uint32_t phase_ms) {
  bbsim::ScenarioConfig cfg;
  cfg.nav_path = std::string(NAV_DATA_DIR) + "/gnss/brdc1820.10n";
  cfg.have_truth = true;
  Ecef(site, cfg.truth);
  cfg.have_start = true;
  cfg.start_week = 1590;
  cfg.start_sow = site.start_sow;
  cfg.blind_delay_ms = 0;
  std::string error;
  Collected c;
  auto scenario = bbsim::MakeScenario(cfg, &error);
  EXPECT_NE(scenario, nullptr) << error;
  if (scenario == nullptr) return c;
  ScenarioLink s(scenario);
  EXPECT_TRUE(s.booted);
  if (per_mille > 0) {
    const std::string faults =
        "lose tx t=" + std::to_string(s.wire->NowMs() + phase_ms) + " " + std::to_string(per_mille);
    EXPECT_TRUE(s.sim.LoadFaults(faults, &error)) << error;
  }
  NavMsgState st;
  Nav_Msg_Init_State(&st);
  NavMsgWork work{};
  NavDataStore nav;
  std::memset(&nav, 0, sizeof nav);
  std::memset(nav.usable, 1, sizeof nav.usable);
  RxTime rx{};
  rx.valid = 1;
  rx.week = 1590;
  rx.time_class = 5;
  NavStageEnv env{};
  env.reference_week = 1590;
  double first = -1;
  for (int k = 0; k < kEpochs; ++k) {
    if (!s.Next()) continue;
    rx.tow = site.start_sow + s.wire->NowMs() / 1000.0;
    rx.tick = s.timing.tick;
    env.dsp_tick = s.timing.tick;
    if (!s.sub.present) continue;
    s.sub.present = 0;
    NavSubframeEntry entries[kNavSubframeEntries];
    static_assert(sizeof entries == sizeof s.sub.entries);
    std::memcpy(entries, s.sub.entries, sizeof entries);
    std::memset(s.sub.entries, 0, sizeof s.sub.entries);
    bool any = false;
    for (const NavSubframeEntry& e : entries) any = any || e.new_flag != 0;
    if (any && first < 0) first = s.wire->NowMs() / 1000.0;
    Nav_Run_Msg_Stage(&st, &work, entries, &env, &rx, &nav);
    for (int sv = 1; sv <= kNumSv; ++sv) {
      if (nav.eph_state[sv - 1] != kEphStateBroadcast || c.at.count(sv) != 0) continue;
      c.at[sv] = s.wire->NowMs() / 1000.0 - first;
      c.words[sv].assign(nav.eph[sv - 1].eph.words, nav.eph[sv - 1].eph.words + 24);
    }
  }
  return c;
}

TEST(EphCollectRuns, FourEphemeridesUnderLossFromTheBasebandEachTheOneSent) {
  for (const Site& site : kSites) {
    const Collected clean = Collect(site, 0, 0);
    ASSERT_GE(clean.at.size(), 4u) << site.name;
    for (const int per_mille : kLossPerMille) {
      for (const uint32_t phase : kPhaseMs) {
        const Collected c = Collect(site, per_mille, phase);
        const std::vector<double> t = c.Times();
        std::printf(
            "%s, %.1f %% from %u ms: clean %.0f / %.0f s, first ephemeris at %.0f s, fourth at %s s (%zu in %d s)\n",
            site.name, per_mille / 10.0, phase, clean.Times()[0], clean.Times()[3], t.empty() ? -1.0 : t[0],
            t.size() >= 4 ? std::to_string(static_cast<int>(std::lround(t[3]))).c_str() : "-", t.size(), kEpochs);
        for (const auto& [sv, words] : c.words) {
          const auto sent = clean.words.find(sv);
          if (sent == clean.words.end()) continue;  // not whole without loss either: nothing to hold it to
          EXPECT_EQ(words, sent->second) << site.name << ", SV " << sv << ": an ephemeris not as sent";
        }
        ASSERT_GE(t.size(), 4u) << site.name << ", " << per_mille << " per mille from " << phase << " ms";
        EXPECT_LE(t[3], kFourthBoundS) << site.name << ", " << per_mille << " per mille from " << phase << " ms";
      }
    }
  }
}

}  // namespace eph_collect_runs_test
