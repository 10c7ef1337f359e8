// The search's rules on small hand-made streams of what a navigation program reads: each stream
// is read as the port's text (checksummed sentences), its fixes measured against a true site,
// and the rules it must break named; a sound stream breaks none.
#include "tools/devsim/gps_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace gps_rules_test {

constexpr double kLatDeg = 35.5, kLonDeg = 139.5, kHeightM = 50;
constexpr double kMetresPerDegLat = 110950;  // near 35.5 degrees

std::string Framed(const std::string& body) {
  unsigned x = 0;
  for (char c : body) x ^= static_cast<unsigned char>(c);
  char hex[8];
  std::snprintf(hex, sizeof hex, "*%02X\r\n", x);
  return "$" + body + hex;
}

// One second's set: no fix, or a fix of `quality` `north_m` north of the site with `hdop`.
struct Second {
  int quality = 0;
  double north_m = 0;
  double hdop = 1.0;
};

std::string Set(int second, const Second& s) {
  char time[32];
  std::snprintf(time, sizeof time, "%02d%02d%02d.000", 1 + second / 3600, second / 60 % 60, second % 60);
  const double lat = kLatDeg + s.north_m / kMetresPerDegLat;
  char pos[64];
  std::snprintf(pos, sizeof pos, "%02d%07.4f,N,%03d%07.4f,E", static_cast<int>(lat), (lat - std::floor(lat)) * 60,
                static_cast<int>(kLonDeg), (kLonDeg - std::floor(kLonDeg)) * 60);
  char hdop[16];
  std::snprintf(hdop, sizeof hdop, "%.2f", s.hdop);
  const bool fix = s.quality != 0;
  return Framed("GPGGA," + std::string(time) + "," + (fix ? pos : ",,,") + "," + std::to_string(s.quality) + "," +
                (fix ? "06," + std::string(hdop) + ",50.0" : "00,,") + ",M,0.0,M,,") +
         Framed("GPRMC," + std::string(time) + "," + (fix ? "A," : "V,") + (fix ? pos : ",,,") + ",0.0,0.0,020710,,," +
                (fix ? "A" : "N"));
}

struct Stream {
  std::string text;
  std::vector<devsim::GgaFix> ggas;
};

// A set a second from power-on to `seconds`, read 0.2 s into its second.
Stream MakeStream(int seconds, const std::function<Second(int)>& at) {
  Stream s;
  std::vector<devsim::ReadMark> reads;
  for (int t = 0; t < seconds; ++t) {
    s.text += Set(t, at(t));
    reads.push_back({s.text.size(), t + 0.2});
  }
  s.ggas = devsim::GpsFix_Read_Gga(s.text, reads);
  const double lat = kLatDeg * M_PI / 180, lon = kLonDeg * M_PI / 180;
  const double a = 6378137.0, f = 1 / 298.257223563, e2 = f * (2 - f);
  const double n = a / std::sqrt(1 - e2 * std::sin(lat) * std::sin(lat));
  const double truth[3] = {(n + kHeightM) * std::cos(lat) * std::cos(lon),
                           (n + kHeightM) * std::cos(lat) * std::sin(lon), (n * (1 - e2) + kHeightM) * std::sin(lat)};
  for (devsim::GgaFix& g : s.ggas)
    if (g.quality > 0) devsim::GpsFix_Set_Errors(&g, truth);
  return s;
}

// Fixes from `first` on, none in [gap_from, gap_to).
std::function<Second(int)> Fixes(int first, int gap_from = -1, int gap_to = -1) {
  return [=](int t) {
    Second s;
    if (t >= first && !(t >= gap_from && t < gap_to)) s.quality = 1;
    return s;
  };
}

std::vector<std::string> Rules(const std::vector<devsim::GpsRuleBreach>& breaches) {
  std::vector<std::string> rules;
  for (const devsim::GpsRuleBreach& b : breaches)
    if (rules.empty() || rules.back() != b.rule) rules.push_back(b.rule);
  return rules;
}

devsim::GpsFaultSpan Silence(double from, double to) { return {from, to, true}; }

TEST(GpsRules, EachRuleBreaksOnItsStreamAndOnlyThere) {
  const auto one_off = [](int when, Second bad) {
    return [=](int t) {
      Second s;
      s.quality = t >= 35 ? 1 : 0;
      if (t == when) s = bad;
      return s;
    };
  };
  const struct {
    const char* name;
    int seconds;
    std::function<Second(int)> at;
    std::vector<devsim::GpsFaultSpan> faults;
    int status;
    std::vector<std::string> rules;
  } cases[] = {
      {"clean", 300, Fixes(35), {}, 1, {}},
      {"a first fix at 121 s", 300, Fixes(121), {}, 1, {"first fix"}},
      {"a first fix at 119 s", 300, Fixes(119), {}, 1, {}},
      {"a run too short to ask for a first fix", 100, Fixes(200), {}, 1, {}},
      {"a 40 m quality-1 fix", 300, one_off(100, {1, 40, 1.0}), {}, 1, {"accuracy"}},
      {"a 40 m estimate (quality 6)", 300, one_off(100, {6, 40, 1.0}), {}, 1, {}},
      {"a 25 m fix claiming 2 m", 300, one_off(100, {1, 25, 0.4}), {}, 1, {"claim"}},
      {"a 25 m fix claiming 10 m", 300, one_off(100, {1, 25, 2.0}), {}, 1, {}},
      {"a 35 m fix claiming 1.5 m", 300, one_off(100, {1, 35, 0.3}), {}, 1, {"accuracy", "claim"}},
      {"a 2-D fix at the sentences' HDOP cap", 300, one_off(100, {1, 9, 99.99}), {}, 1, {"geometry"}},
      {"a differential fix at HDOP 30.5", 300, one_off(100, {2, 1, 30.5}), {}, 1, {"geometry"}},
      {"a fix at HDOP 30", 300, one_off(100, {1, 9, 30.0}), {}, 1, {}},
      {"an estimate (quality 6) at HDOP 99.99", 300, one_off(100, {6, 9, 99.99}), {}, 1, {}},
      {"back 55 s after a silence", 300, Fixes(35, 100, 185), {Silence(100, 130)}, 1, {}},
      {"back 65 s after a silence", 300, Fixes(35, 100, 195), {Silence(100, 130)}, 1, {"fix again"}},
      {"a second silence in the minute after the first gives its length back",
       400,
       Fixes(35, 200, 285),
       {Silence(200, 210), Silence(230, 250)},
       1,
       {}},
      {"... and no more", 400, Fixes(35, 200, 295), {Silence(200, 210), Silence(230, 250)}, 1, {"fix again"}},
      {"never back after a silence", 300, Fixes(35, 100, 300), {Silence(100, 130)}, 1, {"fix again", "fix gap"}},
      {"a silence at power-on moves the first fix", 300, Fixes(140), {Silence(0, 90)}, 1, {}},
      {"a silence before the first fix gives its length back", 300, Fixes(265), {Silence(10, 158)}, 1, {}},
      {"a first fix later than the silence gives back", 300, Fixes(270), {Silence(10, 158)}, 1, {"first fix"}},
      {"two overlapping silences give their union back", 300, Fixes(195), {Silence(20, 80), Silence(50, 100)}, 1, {}},
      {"... and no more", 300, Fixes(205), {Silence(20, 80), Silence(50, 100)}, 1, {"first fix"}},
      {"a silence after the first fix was due", 300, Fixes(190), {Silence(130, 150)}, 1, {"first fix"}},
      {"a reset inside a silence: back 50 s after the silence",
       300,
       Fixes(35, 100, 230),
       {Silence(100, 180), Silence(120, 120)},
       1,
       {}},
      {"a reset inside a silence: back 70 s after the silence",
       300,
       Fixes(35, 100, 250),
       {Silence(100, 180), Silence(120, 120)},
       1,
       {"fix again"}},
      {"a minute without a fix under loss", 300, Fixes(35, 100, 170), {}, 1, {"fix gap"}},
      {"59 s without a fix under loss", 300, Fixes(35, 100, 159), {}, 1, {}},
      {"fixes end 70 s before the run", 300, Fixes(35, 230, 300), {}, 1, {"fix gap"}},
      {"not back a minute after a loss ends", 300, Fixes(35, 50, 170), {{40, 100, false}}, 1, {"fix again", "fix gap"}},
      {"the engine stopped", 300, Fixes(35), {}, 3, {"status"}},
  };
  for (const auto& c : cases) {
    Stream s = MakeStream(c.seconds, c.at);
    // As the search reads them: rows of a --report file, which hold no time of day.
    for (devsim::GgaFix& g : s.ggas) g.has_time = false;
    devsim::GpsRunFacts facts;
    facts.seconds = c.seconds;
    facts.status = c.status;
    facts.faults = c.faults;
    EXPECT_EQ(Rules(devsim::GpsRules_Check(s.text, s.ggas, facts)), c.rules) << c.name;
  }
}

// A receiver moving at `speed_mps` towards `heading_deg` from the site, turning at `turn_deg_s`
// from `bend_from` s on, a quality-1 fix a second from `first` on unless `missed`, each placed
// where it truly is; course(t) is the course its RMC gives (NaN: none, the speed withheld too).
Stream MovingStream(int seconds, int first, double speed_mps, double heading_deg,
                    const std::function<double(int)>& course, double turn_deg_s = 0, int bend_from = 0,
                    const std::function<bool(int)>& missed = nullptr) {
  Stream s;
  std::vector<devsim::ReadMark> reads;
  const double metres_per_deg_lon = kMetresPerDegLat * std::cos(kLatDeg * M_PI / 180);
  const int steps = 1000;  // a second's path, on the midpoint heading of each step
  double north = 0, east = 0;
  for (int t = 0; t < seconds; ++t) {
    char time[32];
    std::snprintf(time, sizeof time, "%02d%02d%02d.000", 1 + t / 3600, t / 60 % 60, t % 60);
    const double lat = kLatDeg + north / kMetresPerDegLat;
    const double lon = kLonDeg + east / metres_per_deg_lon;
    char pos[64];
    std::snprintf(pos, sizeof pos, "%02d%07.4f,N,%03d%07.4f,E", static_cast<int>(lat), (lat - std::floor(lat)) * 60,
                  static_cast<int>(lon), (lon - std::floor(lon)) * 60);
    char motion[32] = ",";
    if (!std::isnan(course(t)))
      std::snprintf(motion, sizeof motion, "%.3f,%.2f", speed_mps / (1852.0 / 3600.0), course(t));
    const bool fix = t >= first && !(missed && missed(t));
    s.text += Framed("GPGGA," + std::string(time) + "," + (fix ? pos : ",,,") + "," +
                     (fix ? "1,06,1.0,50.0" : "0,00,,") + ",M,0.0,M,,") +
              Framed("GPRMC," + std::string(time) + "," + (fix ? "A," : "V,") + (fix ? pos : ",,,") + "," +
                     (fix ? motion : ",") + ",020710,,," + (fix ? "A" : "N"));
    reads.push_back({s.text.size(), t + 0.2});
    for (int k = 0; k < steps; ++k) {
      const double at = t + (k + 0.5) / steps;
      const double h = (heading_deg + turn_deg_s * std::fmax(at - bend_from, 0.0)) * M_PI / 180;
      north += speed_mps * std::cos(h) / steps;
      east += speed_mps * std::sin(h) / steps;
    }
  }
  s.ggas = devsim::GpsFix_Read_Gga(s.text, reads);
  // Each fix on the true path: no error.
  for (devsim::GgaFix& g : s.ggas) {
    g.has_error = g.quality > 0;
    g.has_time = false;
  }
  return s;
}

TEST(GpsRules, AFixAtSpeedCarriesItsOwnCourse) {
  const auto steady = [](double c) { return [c](int) { return c; }; };
  const auto first_off = [](double first, double then) { return [=](int t) { return t == 35 ? first : then; }; };
  const struct {
    const char* name;
    double speed_mps, heading_deg;
    std::function<double(int)> course;
    std::vector<std::string> rules;
  } cases[] = {
      {"its own course", 55, 220, steady(220), {}},
      {"across north", 20, 355, steady(3), {}},
      {"within the spread a fix may show", 20, 90, steady(102), {}},
      {"the first fix held at 0 deg", 55, 220, first_off(0, 220), {"course"}},
      {"the first fix at its own course", 55, 220, first_off(220, 220), {}},
      {"an earlier fix's course throughout", 30, 45, steady(289.6), {"course"}},
      {"too slow for a course to count", 4, 90, steady(270), {}},
  };
  for (const auto& c : cases) {
    const Stream s = MovingStream(120, 35, c.speed_mps, c.heading_deg, c.course);
    devsim::GpsRunFacts facts;
    facts.seconds = 120;
    EXPECT_EQ(Rules(devsim::GpsRules_Check(s.text, s.ggas, facts)), c.rules) << c.name;
  }
}

// A bend the engine drove with its course withheld, or with its fixes lost every other second or
// two, is still a bend: the fix after a gap in it may lag the car's turn as any fix in a bend may,
// though no course went out in the bend before it and no fix in it had a fix on both sides.
TEST(GpsRules, ABendWithItsCoursesWithheldStillCountsAsABend) {
  constexpr double kSpeed = 22, kHeading = 184, kTurn = -20;  // deg/s
  constexpr int kBendFrom = 50, kAfterGap = 70;
  const auto withheld_in_bend = [](double lag_deg) {
    return [=](int t) {
      if (t < kBendFrom) return kHeading;
      if (t != kAfterGap) return std::nan("");
      return std::fmod(kHeading + kTurn * (t - kBendFrom) + lag_deg + 720.0, 360.0);
    };
  };
  const auto gap = [](int t) { return t >= kAfterGap - 3 && t < kAfterGap; };
  // In the bend, fixes only in pairs: two seconds lost after each pair.
  const auto pairs = [](int t) { return t >= kBendFrom && (t - kBendFrom) % 4 >= 2; };
  const struct {
    const char* name;
    double lag_deg;
    std::function<bool(int)> missed;
    std::vector<std::string> rules;
  } cases[] = {
      // The car turns left (its course falls): a course behind it is larger. The fix's truth is the
      // chord to the next second, another 10 deg on.
      {"the fix after the gap 20 deg behind the car", 20, gap, {}},
      {"the fix after the gap 70 deg behind the car", 70, gap, {"course"}},
      {"fixes in pairs, the one after the gap 20 deg behind", 20, pairs, {}},
      {"fixes in pairs, the one after the gap 70 deg behind", 70, pairs, {"course"}},
  };
  for (const auto& c : cases) {
    const Stream s = MovingStream(90, 35, kSpeed, kHeading, withheld_in_bend(c.lag_deg), kTurn, kBendFrom, c.missed);
    devsim::GpsRunFacts facts;
    facts.seconds = 90;
    EXPECT_EQ(Rules(devsim::GpsRules_Check(s.text, s.ggas, facts)), c.rules) << c.name;
  }
}

TEST(GpsRules, TheSentenceContractHolds) {
  Stream s = MakeStream(200, Fixes(35));
  // Ten sets lost from the middle of the stream: an application read nothing for ten seconds.
  const size_t from = s.text.find("$GPGGA,010140");
  const size_t to = s.text.find("$GPGGA,010150");
  std::string text = s.text.substr(0, from) + s.text.substr(to);
  std::vector<devsim::GgaFix> ggas;
  for (const devsim::GgaFix& g : s.ggas)
    if (g.device_s < 100 || g.device_s > 110) ggas.push_back(g);
  devsim::GpsRunFacts facts;
  facts.seconds = 200;
  const std::vector<std::string> rules = Rules(devsim::GpsRules_Check(text, ggas, facts));
  ASSERT_FALSE(rules.empty());
  EXPECT_EQ(rules.front(), "sentences");
}

TEST(GpsRules, FaultSpansFollowTheScript) {
  devsim::GpsSearchRun run;
  using K = devsim::GpsSearchFault::Kind;
  run.faults = {
      {K::kMute, true, true, 100, -1, -1, 30, 0},  // silence 100-130 s
      {K::kLose, true, false, 0, -1, -1, 0, 20},   // loss to the end: no span
      {K::kLose, false, true, 50, -1, -1, 20, 5},  // loss 50-70 s: reports flow
      {K::kReset, true, false, 0, 5, -1, 0, 0},    // reset at a boot stage: in the boot
      {K::kDelay, true, false, 200, -1, -1, 2, 0},
  };
  const std::vector<devsim::GpsFaultSpan> spans = devsim::GpsRules_Spans(run);
  ASSERT_EQ(spans.size(), 4u);
  EXPECT_EQ(spans[0].start_s, 100);
  EXPECT_EQ(spans[0].end_s, 130);
  EXPECT_TRUE(spans[0].stops_reports);
  EXPECT_EQ(spans[1].end_s, 70);
  EXPECT_FALSE(spans[1].stops_reports);
  EXPECT_EQ(spans[2].start_s, 0);
  EXPECT_GT(spans[2].end_s, 0);
  EXPECT_EQ(spans[3].end_s, 202);

  // A silence from power-on holds the boot up: a fault at a boot stage comes after it.
  run.faults = {
      {K::kMute, true, false, 0, -1, -1, 148, 0},  // the baseband silent 0-148 s
      {K::kMute, false, true, 0, 6, -1, 74, 0},    // a silence from boot stage 6 for 74 s
      {K::kReset, true, false, 0, 4, -1, 0, 0},    // a reset at boot stage 4
  };
  const std::vector<devsim::GpsFaultSpan> held = devsim::GpsRules_Spans(run);
  ASSERT_EQ(held.size(), 3u);
  EXPECT_GE(held[1].end_s, 148 + 74);
  EXPECT_GE(held[2].end_s, 148);

  // Silences at two boot stages follow one another: the second stage comes after the first one's
  // silence (each alone put the first fix off by its length, together by both). Silences both ways
  // at one stage overlap.
  run.faults = {
      {K::kMute, true, false, 0, 2, -1, 174, 0},  // from boot stage 2 for 174 s
      {K::kMute, true, false, 0, 4, -1, 97, 0},   // from boot stage 4 for 97 s
      {K::kMute, false, true, 0, 4, -1, 50, 0},   // towards the baseband at stage 4 for 50 s
  };
  const std::vector<devsim::GpsFaultSpan> stages = devsim::GpsRules_Spans(run);
  ASSERT_EQ(stages.size(), 3u);
  for (const devsim::GpsFaultSpan& span : stages) {
    EXPECT_GE(span.end_s, 174 + 97);
    EXPECT_LT(span.end_s, 174 + 97 + 50);
  }
}

}  // namespace gps_rules_test
