// The built-in sky's UTC and its UTC page across leap seconds, against the published table of
// TAI - UTC (the IERS list as tzdata ships it).
#include "tools/bbsim/scenario_leap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/navmsg/nav_iono_utc.h"
#include "engine/store/core_time.h"
#include "tools/bbsim/scenario_orbit.h"
#include "tools/bbsim/scenario_sky.h"

namespace scenario_leap_test {
namespace {

constexpr int64_t kGpsEpoch = 315964800;  // 1980-01-06 in seconds since 1970
constexpr int64_t kDay = 86400;

struct Leap {
  int64_t midnight;   // UTC midnight just after the leap second, seconds since the GPS epoch (no leaps)
  int before, after;  // GPS - UTC
};

// The leap seconds of the GPS era from the published list (rows: MJD, date, NTP seconds, TAI - UTC).
std::vector<Leap> PublishedLeaps() {
  std::ifstream in(std::string(NAV_DATA_DIR) + "/orb/leap_seconds.txt");
  std::vector<Leap> out;
  std::string line;
  int last = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream row(line);
    int64_t mjd = 0, ntp = 0;
    std::string date;
    int tai_utc = 0;
    if (!(row >> mjd >> date >> ntp >> tai_utc)) continue;
    const int64_t midnight = (mjd - 40587) * kDay - kGpsEpoch;
    if (midnight > 0) out.push_back({midnight, last - 19, tai_utc - 19});
    last = tai_utc;
  }
  return out;
}

// The built-in sky's time of UTC either side of each leap second, for a sky whose data set was
// issued before it (as a run that starts just after the leap second has).
TEST(SimLeap, UtcOfTheBuiltInSkyFollowsThePublishedTable) {
  const std::vector<Leap> leaps = PublishedLeaps();
  ASSERT_GE(leaps.size(), 18u) << "needs leap_seconds.txt in " << NAV_DATA_DIR << "/orb";
  for (const Leap& l : leaps) {
    const int64_t issued = l.midnight - 3600;
    RinexNavFile sky;
    bbsim::Sim_Synthetic_Sky(static_cast<int>(issued / 604800), std::floor((issued % 604800) / 7200.0) * 7200.0, &sky);
    const struct {
      int64_t gps;
      int64_t utc;  // since the GPS epoch, no leaps
    } times[] = {{l.midnight - 1 + l.before, l.midnight - 1},
                 {l.midnight + l.after, l.midnight},
                 {l.midnight + 467 + l.after, l.midnight + 467}};
    for (const auto& t : times) {
      EXPECT_EQ(bbsim::Bbsim_Gps_To_Utc_Ms(static_cast<double>(t.gps), sky.header), (t.utc + kGpsEpoch) * 1000)
          << "GPS " << t.gps;
    }
  }
}

// The page a satellite sends names each leap second half a year ahead and the last one after it;
// its counts, decoded as the engine reads the page, give GPS - UTC of the table either side.
TEST(SimLeap, UtcPageNamesEachLeapSecond) {
  const std::vector<Leap> leaps = PublishedLeaps();
  ASSERT_GE(leaps.size(), 18u) << "needs leap_seconds.txt in " << NAV_DATA_DIR << "/orb";
  RinexNavFile sky;
  bbsim::Sim_Synthetic_Sky(990, 0.0, &sky);
  for (const Leap& l : leaps) {
    const struct {
      int64_t sent;  // GPS seconds
      int dt_ls, dt_lsf;
    } pages[] = {{l.midnight - 100 * kDay, l.before, l.after},
                 {l.midnight - 1 + l.before, l.before, l.after},
                 {l.midnight + l.before, l.before, l.after},  // in the inserted second
                 {l.midnight + l.after, l.after, l.after},
                 {l.midnight + 30 * kDay, l.after, l.after}};
    for (const auto& p : pages) {
      const std::string where = "leap at " + std::to_string(l.midnight) + ", page at GPS " + std::to_string(p.sent);
      const bbsim::SimLeapFields f = bbsim::Sim_Leap_Fields(static_cast<double>(p.sent));
      EXPECT_EQ(f.dt_ls, p.dt_ls) << where;
      EXPECT_EQ(f.dt_lsf, p.dt_lsf) << where;
      EXPECT_EQ((static_cast<int64_t>(f.wn_lsf) * 7 + f.dn) * kDay, l.midnight) << where;
      EXPECT_GE(f.dn, 1) << where;
      EXPECT_LE(f.dn, 7) << where;

      // Through the page's bits and the engine's reading of them, at times either side.
      NavEncIonoUtc counts;
      ASSERT_TRUE(NavEnc_Utc_From_Header(sky.header, &counts));
      bbsim::Sim_Page_Leap_Counts(sky.header, static_cast<double>(p.sent), &counts);
      NavEncSubframe sf{};
      NavEnc_Iono_Utc_Page(counts, 0, &sf);
      SubframeWords words{};
      ASSERT_EQ(NavEnc_Decode_Subframe(sf, &words), 0);
      IonoParams iono{};
      UtcParams utc{};
      Nav_Decode_Iono_UTC(&words, &iono, &utc);
      for (const int64_t t : {p.sent, l.midnight - 1 + l.before, l.midnight + l.after}) {
        if (t < p.sent) continue;
        const int expected = t >= l.midnight + l.after ? l.after : l.before;
        EXPECT_EQ(Time_Calc_UTC_Offset(&utc, static_cast<int>(t / 604800), static_cast<double>(t % 604800)), expected)
            << where << ", at GPS " << t;
      }
    }
  }
}

}  // namespace
}  // namespace scenario_leap_test
