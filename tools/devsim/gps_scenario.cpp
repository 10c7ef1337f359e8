/*
 * Draws a random GPS test scenario from a seed and writes it out as a devsim command line, a fault
 * script and a one-line description. GpsScenario_Draw takes the sky, the runs with their faults
 * and, for a simulated sky, the site, start and motion from one SearchRandom. A draw that is
 * added, dropped or moved therefore changes what is drawn after it for the same seed. The
 * functions that format a finished scenario draw nothing. Drawn values are rounded to the steps
 * that GpsScenario_Args and GpsScenario_Fault_Script print, so a run gets the values held here.
 */
#include "tools/devsim/gps_scenario.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <sstream>

#include "engine/timegeo/gps_time.h"

namespace devsim {
namespace {

constexpr int64_t kWeekS = 604800;
constexpr int64_t kGpsEpochUnixS = 315964800;  // 1980-01-06 00:00:00
constexpr int64_t kDayS = 86400;
// The range of power-on times: 1999-01-01 00:00:00 to the end of 2040 (GPS time).
constexpr int64_t kFirstStartUnixS = 915148800;
constexpr int64_t kLastStartUnixS = 2240611200;  // 2041-01-01 00:00:00
constexpr int64_t kRolloverWeeks[] = {1024, 2048, 3072};
// Sites: latitudes to 85 degrees, heights from the lowest dry land to a high pass.
constexpr double kMaxLatDeg = 85;
constexpr double kLowestM = -450, kHighestM = 6000;
// A car: up to 55 m/s, a sideways pull of up to 8 m/s^2, braking and speeding up at up to 6 and 4.
constexpr double kTopSpeed = 55;
constexpr double kMaxSidewaysPull = 8;
constexpr double kMaxTurnRateDeg = 90;  // what --turns takes
constexpr double kMaxBraking = 6, kMaxSpeedingUp = 4;
// Runs: one of 2 to 15 minutes, or a chain of 2 to 4 of 1.5 to 5 minutes.
constexpr double kRunMinS = 120, kRunMaxS = 900, kChainRunMinS = 90, kChainRunMaxS = 300;
// Gaps of a chain: hot (ephemerides still valid), warm (hours), cold (weeks; the built-in sky only).
constexpr double kHotGapMaxS = 1200, kWarmGapMinS = 2 * 3600, kWarmGapMaxS = 6 * 3600;
constexpr double kColdGapMinS = 3 * 86400, kColdGapMaxS = 30 * 86400;
// Faults: loss up to 2 %, silences up to 3 minutes, bursts of up to 16 bytes, delays up to 5 s.
constexpr int kMaxLossPermille = 20;
constexpr double kMaxSilenceS = 180, kMaxLossLengthS = 200, kMaxDelayS = 5;
constexpr int kMaxBurst = 16;
constexpr int64_t kMaxStartByte = 3000;  // a byte trigger falls in the boot
constexpr int kStages[] = {1, 2, 3, 4, 5, 6, 7, 10};
// The broadcast day's ephemerides (2010-07-01, GPS time) and the recorded runs.
constexpr char kBroadcastNav[] = "brdc1820.10n";
constexpr char kStationObs[] = "07590920.05o";
constexpr char kStationNav[] = "07590920.05n";
constexpr char kReceiverObs[] = "ubx_20080526.obs";
constexpr char kReceiverNav[] = "ubx_20080526.nav";
constexpr char kReceiverSbas[] = "ubx_20080526.sbs";
constexpr int64_t kBroadcastDayUnixS = 1277942400;         // 2010-07-01 00:00:00
constexpr double kBroadcastFromS = 1800;                   // the day's first ephemerides are an hour old then
constexpr double kBroadcastToS = 23.5 * 3600;              // the chain's end
constexpr double kStationMaxS = 600, kReceiverMaxS = 240;  // of recorded observations
constexpr char kDeviceLine[] = "baudrate 115200\n";

double Round(double v, double step) { return std::round(v / step) * step; }
// A duration rounded up: a change of speed over it stays within its bound.
double RoundUp(double v, double step) { return std::ceil(v / step - 1e-9) * step; }

int64_t UnixToGps(int64_t unix_s) { return unix_s - kGpsEpochUnixS; }

// Trailing zeros go only after a decimal point: 12.50 at two decimals gives 12.5, while 6000 at
// none keeps its zeros. A small negative such as -0.001 at two decimals shrinks to -0 and is
// returned as 0.
std::string Number(double v, int decimals) {
  char text[64];
  std::snprintf(text, sizeof text, "%.*f", decimals, v);
  std::string s = text;
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  return s == "-0" ? "0" : s;
}

std::string Ms(double s) { return std::to_string(static_cast<long long>(std::llround(s * 1000))); }

// A time in a run, weighted to the start, to the time around a first fix, and to just after
// another fault's end (a fault during the recovery from another).
double DrawTime(SearchRandom& r, double seconds, const std::vector<GpsSearchFault>& earlier) {
  const double p = r.Uniform(0, 1);
  double t;
  if (p < 0.15) {
    t = 0;
  } else if (p < 0.35) {
    t = r.Uniform(25, 75);
  } else if (p < 0.55 && !earlier.empty()) {
    const GpsSearchFault& f = earlier[static_cast<size_t>(r.Int(0, static_cast<int64_t>(earlier.size()) - 1))];
    t = f.start_s + f.length_s + r.Uniform(0, 40);
  } else {
    t = r.Uniform(0, seconds);
  }
  // The start stays at least 10 s before the run's end, so that some of the run is left for the
  // fault to act in; a run shorter than 10 s puts it at 0.
  return Round(std::min(t, std::max(0.0, seconds - 10)), 0.001);
}

// 0 draws tx alone, 1 rx alone and 2 both, so a fault never comes out with neither direction.
void DrawDirections(SearchRandom& r, GpsSearchFault* f) {
  const int64_t d = r.Int(0, 2);
  f->tx = d != 1;
  f->rx = d != 0;
}

// The kinds fall at 25 % loss, 25 % silence, 15 % reset, 20 % corrupt burst and 15 % delay. A
// fault is given one trigger, a stage, a byte or a time. earlier holds the run's faults so far,
// which DrawTime needs to place a start after the end of one.
GpsSearchFault DrawFault(SearchRandom& r, double seconds, const std::vector<GpsSearchFault>& earlier) {
  GpsSearchFault f;
  const double kind = r.Uniform(0, 1);
  if (kind < 0.25) {
    f.kind = GpsSearchFault::Kind::kLose;
    DrawDirections(r, &f);
    f.amount = r.Chance(0.3) ? (r.Chance(0.5) ? 1 : kMaxLossPermille) : static_cast<int>(r.Int(1, kMaxLossPermille));
    const double where = r.Uniform(0, 1);
    if (where < 0.3) {
      f.start_s = 0;
    } else if (where < 0.4) {
      f.byte = r.Int(1, kMaxStartByte);
    } else {
      f.start_s = DrawTime(r, seconds, earlier);
    }
    // A loss that starts at a byte gets no length and so lasts to the run's end, as do half of the
    // others.
    if (f.byte < 0 && r.Chance(0.5)) f.length_s = Round(r.Uniform(5, kMaxLossLengthS), 0.001);
  } else if (kind < 0.5) {
    f.kind = GpsSearchFault::Kind::kMute;
    DrawDirections(r, &f);
    if (r.Chance(0.15)) {
      f.stage = r.Pick(kStages);
    } else {
      f.start_s = DrawTime(r, seconds, earlier);
    }
    constexpr double kEdges[] = {2, 10, 20, 30, 60};
    f.length_s = r.Chance(0.3) ? r.Pick(kEdges) : Round(r.Uniform(1, kMaxSilenceS), 0.001);
  } else if (kind < 0.65) {
    f.kind = GpsSearchFault::Kind::kReset;
    if (r.Chance(0.3)) {
      f.stage = r.Pick(kStages);
    } else {
      f.start_s = DrawTime(r, seconds, earlier);
    }
  } else if (kind < 0.85) {
    f.kind = GpsSearchFault::Kind::kCorrupt;
    f.tx = r.Chance(0.5);
    f.rx = !f.tx;
    if (r.Chance(0.3)) {
      f.byte = r.Int(1, kMaxStartByte);
    } else {
      f.start_s = DrawTime(r, seconds, earlier);
    }
    f.amount = static_cast<int>(r.Int(1, kMaxBurst));
  } else {
    f.kind = GpsSearchFault::Kind::kDelay;
    f.tx = true;
    f.start_s = DrawTime(r, seconds, earlier);
    f.length_s = r.Chance(0.2) ? 2.0 : Round(r.Uniform(0.1, kMaxDelayS), 0.001);
  }
  return f;
}

// The span a loss covers: from power-on for one that starts at a byte of the boot, to the run's
// end for one without a length.
struct LossSpan {
  double from_s, to_s;
};
LossSpan LossSpanOf(const GpsSearchFault& f) {
  const double from = f.byte >= 0 ? 0 : f.start_s;
  return {from, f.length_s > 0 ? from + f.length_s : std::numeric_limits<double>::infinity()};
}

// The most loss per mille that the faults already put on one direction at any moment of a span
// (the sum is largest where a loss begins, or at the span's own start).
int LossAlready(const std::vector<GpsSearchFault>& faults, bool tx, LossSpan span) {
  // The sum can only fall between these moments, so no others need a test. With 12 per mille over
  // 0 to 60 s and 5 from 30 s on, a span of 20 to 100 s is tested at 20 (12) and at 30 (17): 17 is
  // returned, and FitLoss has 3 of 20 left.
  std::vector<double> moments = {span.from_s};
  for (const GpsSearchFault& f : faults) {
    const double from = LossSpanOf(f).from_s;
    if (f.kind == GpsSearchFault::Kind::kLose && from > span.from_s && from < span.to_s) moments.push_back(from);
  }
  int most = 0;
  for (double t : moments) {
    int sum = 0;
    for (const GpsSearchFault& f : faults) {
      const LossSpan s = LossSpanOf(f);
      if (f.kind == GpsSearchFault::Kind::kLose && (tx ? f.tx : f.rx) && s.from_s <= t && t < s.to_s) sum += f.amount;
    }
    most = std::max(most, sum);
  }
  return most;
}

// Losses that overlap add up on the line: a new one takes only the room the others leave in each
// of its directions, so that no moment loses more than the most a line is held to.
bool FitLoss(const std::vector<GpsSearchFault>& faults, GpsSearchFault* f) {
  const LossSpan span = LossSpanOf(*f);
  const int room_tx = kMaxLossPermille - LossAlready(faults, true, span);
  const int room_rx = kMaxLossPermille - LossAlready(faults, false, span);
  if (room_tx <= 0) f->tx = false;
  if (room_rx <= 0) f->rx = false;
  if (!f->tx && !f->rx) return false;
  // One amount serves both directions, so the tighter one sets it: with room for 3 on tx and 15 on
  // rx, a loss of 10 both ways becomes 3 both ways. A direction without room was dropped above and
  // no longer limits the other.
  if (f->tx) f->amount = std::min(f->amount, room_tx);
  if (f->rx) f->amount = std::min(f->amount, room_rx);
  return true;
}

std::vector<GpsSearchFault> DrawFaults(SearchRandom& r, double seconds) {
  const double p = r.Uniform(0, 1);
  // 30 % of runs get no fault, 30 % one, 25 % two and 15 % three or four. This counts tries: a
  // loss that FitLoss finds no room for is passed over, so the run may hold fewer.
  const int count = p < 0.3 ? 0 : p < 0.6 ? 1 : p < 0.85 ? 2 : static_cast<int>(r.Int(3, 4));
  std::vector<GpsSearchFault> faults;
  for (int i = 0; i < count; ++i) {
    GpsSearchFault f = DrawFault(r, seconds, faults);
    if (f.kind == GpsSearchFault::Kind::kLose && !FitLoss(faults, &f)) continue;
    faults.push_back(f);
  }
  return faults;
}

// The speed along the path: stops of up to a minute, speeding up to a cruise, braking to the next stop.
std::vector<bbsim::SpeedPoint> DrawStopAndGo(SearchRandom& r, double seconds, double top) {
  std::vector<bbsim::SpeedPoint> points;
  double t = 0;
  if (r.Chance(0.5)) {
    points.push_back({0, 0});
    t = Round(r.Uniform(0, 60), 0.1);
  } else {
    points.push_back({0, top});
  }
  double speed = points.back().speed_m_s;
  // Each pass adds either the end of a stop and the speeding up to a cruise, or the end of a
  // cruise and the braking to a stop. The points come out in rising time, and the last may lie
  // beyond seconds.
  while (t < seconds) {
    if (speed == 0) {
      if (t > points.back().t_s) points.push_back({t, 0});
      const double target = Round(r.Uniform(0.3, 1.0) * top, 0.1);
      // The time is rounded up to a tenth: 20 m/s at 3 m/s^2 takes 6.67 s, written as 6.7 s, which
      // is 2.99 m/s^2. Rounding to the nearest could shorten the time and exceed the bound.
      t = Round(t + RoundUp(target / r.Uniform(1, kMaxSpeedingUp), 0.1), 0.1);
      points.push_back({t, target});
      speed = target;
    } else {
      t = Round(t + r.Uniform(5, 90), 0.1);
      points.push_back({t, speed});
      t = Round(t + RoundUp(speed / r.Uniform(1.5, kMaxBraking), 0.1), 0.1);
      points.push_back({t, 0});
      speed = 0;
      t = Round(t + r.Uniform(0, 60), 0.1);
    }
  }
  return points;
}

void DrawMotion(SearchRandom& r, double seconds, GpsScenario* s) {
  // A quarter each stays still, goes straight, turns, and stops and goes; half of the last turn as
  // well. The last two draw their speed anew, and in stop and go it is the top speed that the
  // profile's cruises are shares of.
  const double p = r.Uniform(0, 1);
  if (p < 0.25) return;  // still
  const double heading = r.Uniform(0, 2 * std::numbers::pi);
  double speed = r.Chance(0.2) ? (r.Chance(0.5) ? 0.5 : kTopSpeed) : Round(r.Uniform(1, kTopSpeed), 0.1);
  double up = 0;
  const bool turning = (p >= 0.5 && p < 0.75) || (p >= 0.75 && r.Chance(0.5));
  if (p < 0.5) {
    s->motion = "straight";
    if (r.Chance(0.2)) up = Round(r.Uniform(-3, 3), 0.1);
  } else if (p < 0.75) {
    s->motion = "turning";
    speed = Round(r.Uniform(3, 45), 0.1);
  } else {
    s->motion = "stop and go";
    speed = Round(r.Uniform(8, kTopSpeed), 0.1);
    s->speed_profile = DrawStopAndGo(r, seconds, speed);
  }
  if (turning) {
    // The pull across the road at the path's speed: speed times the turn rate.
    const double pull = r.Chance(0.2) ? kMaxSidewaysPull : r.Uniform(0.5, kMaxSidewaysPull);
    // The turn rate in radians is the pull over the speed: 8 m/s^2 at 45 m/s is 0.178 rad/s or
    // 10.2 deg/s, while at 3 m/s it would be 153 deg/s and is cut to 90.
    const double rate = std::min(kMaxTurnRateDeg, pull / speed * 180 / std::numbers::pi);
    s->turn_rate_deg_s = Round(r.Chance(0.5) ? rate : -rate, 0.01);
    if (s->turn_rate_deg_s == 0) s->turn_rate_deg_s = 0.01;
    s->turn_straight_s = r.Chance(0.1) ? 0 : Round(r.Uniform(0, 120), 0.1);
    s->turn_s = Round(r.Uniform(1, 60), 0.1);
  }
  s->velocity_enu[0] = Round(speed * std::sin(heading), 0.01);
  s->velocity_enu[1] = Round(speed * std::cos(heading), 0.01);
  // A climb or descent keeps the receiver within the drawn heights for the longest run (each run
  // starts again at the site): a road climbs, but no road goes 2 km under the sea.
  const double lowest = (kLowestM - s->height_m) / seconds, highest = (kHighestM - s->height_m) / seconds;
  // Both limits are rounded towards zero, so the result still keeps them: from 5900 m over 900 s
  // at most 0.111 m/s is left, cut to 0.1, which climbs 90 m of the 100 m.
  if (up < lowest) up = std::ceil(lowest * 10) / 10;
  if (up > highest) up = std::floor(highest * 10) / 10;
  s->velocity_enu[2] = up;
  if (s->velocity_enu[0] == 0 && s->velocity_enu[1] == 0) s->velocity_enu[1] = speed;
}

int64_t DrawStart(SearchRandom& r, double first_run_s, double chain_s) {
  const double p = r.Uniform(0, 1);
  const int64_t first = UnixToGps(kFirstStartUnixS), last = UnixToGps(kLastStartUnixS);
  // Just before a turn, so that it falls in the first run, or (a fifth of them) just after it.
  const auto near_turn = [&](int64_t turn) {
    return r.Chance(0.2) ? turn + r.Int(0, 60) : turn - r.Int(1, static_cast<int64_t>(first_run_s) + 30);
  };
  // chain_s comes off the end of the range so that the whole chain, and not just its first run,
  // stays inside it.
  if (p < 0.35) return r.Int(first, last - static_cast<int64_t>(chain_s));
  // Week turns are multiples of 604800 s: the + 1 skips the week already begun at first, and the
  // 60 s leave room for a start just after the last turn.
  if (p < 0.65)
    return near_turn(r.Int(first / kWeekS + 1, (last - static_cast<int64_t>(chain_s) - 60) / kWeekS) * kWeekS);
  if (p < 0.85) return near_turn(r.Pick(kRolloverWeeks) * kWeekS);
  return r.Chance(0.5) ? first + r.Int(0, 3600) : last - static_cast<int64_t>(chain_s) - r.Int(1, 3600);
}

void DrawSite(SearchRandom& r, GpsScenario* s) {
  const double p = r.Uniform(0, 1);
  if (p < 0.1) {
    constexpr double kEdges[] = {-kMaxLatDeg, 0, kMaxLatDeg};
    s->lat_deg = r.Pick(kEdges);
  } else if (p < 0.4) {
    s->lat_deg = r.Uniform(-kMaxLatDeg, kMaxLatDeg);
  } else {
    // Even over the Earth's surface.
    const double limit = std::sin(kMaxLatDeg * std::numbers::pi / 180);
    // The area between two latitudes goes with the difference of their sines, so an even draw of
    // the sine is even by area. It puts 13 % of these sites beyond 60 degrees north or south,
    // where an even draw of degrees would put 29 %.
    s->lat_deg = std::asin(r.Uniform(-limit, limit)) * 180 / std::numbers::pi;
  }
  s->lat_deg = Round(s->lat_deg, 1e-5);
  s->lon_deg = r.Chance(0.05) ? (r.Chance(0.5) ? -180 : 0) : Round(r.Uniform(-180, 180), 1e-5);
  const double h = r.Uniform(0, 1);
  if (h < 0.15) {
    constexpr double kEdges[] = {kLowestM, 0, kHighestM};
    s->height_m = r.Pick(kEdges);
  } else {
    s->height_m = Round(r.Uniform(kLowestM, h < 0.65 ? 500 : kHighestM), 1);
  }
}

const char* SkyName(GpsSky sky) {
  switch (sky) {
    case GpsSky::kBuiltIn:
      return "built-in sky";
    case GpsSky::kBroadcast:
      return "broadcast day 2010-07-01";
    case GpsSky::kStation:
      return "station hour 2005-04-02";
    case GpsSky::kReceiver:
      return "receiver run 2008-05-26";
  }
  return "";
}

const char* KindName(GpsSearchFault::Kind k) {
  switch (k) {
    case GpsSearchFault::Kind::kLose:
      return "lose";
    case GpsSearchFault::Kind::kMute:
      return "mute";
    case GpsSearchFault::Kind::kReset:
      return "reset";
    case GpsSearchFault::Kind::kCorrupt:
      return "corrupt";
    case GpsSearchFault::Kind::kDelay:
      return "delay";
  }
  return "";
}

std::string When(const GpsSearchFault& f) {
  // A stage goes before a byte and a byte before a time; a negative stage or byte is one that is
  // not set.
  if (f.stage >= 0) return "stage=" + std::to_string(f.stage);
  if (f.byte >= 0) return "b=" + std::to_string(f.byte);
  return "t=" + Ms(f.start_s);
}

std::string StartText(int64_t gps_s) {
  CivilTime c{};
  const int64_t unix_s = gps_s + kGpsEpochUnixS;
  // The second modulo keeps the remainder from going negative before 1970: -1 gives 86399. The
  // date is worked out from midnight, and the time of day from in_day.
  Time_Unix_To_Civil(unix_s - ((unix_s % kDayS) + kDayS) % kDayS, &c);
  const int64_t in_day = ((unix_s % kDayS) + kDayS) % kDayS;
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(c.year), static_cast<int>(c.month),
                static_cast<int>(c.day), static_cast<int>(in_day / 3600), static_cast<int>(in_day / 60 % 60),
                static_cast<int>(in_day % 60));
  return text;
}

}  // namespace

// This is SplitMix64: the state moves by a fixed odd step and the output is a mix of it. Unsigned
// 64-bit overflow wraps by definition, so a seed gives the same sequence on every platform. With
// another constant or shift, known seeds would give other scenarios.
uint64_t SearchRandom::Next() {
  uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// The top 53 bits over 2^53 give a value from 0 to just under 1 that a double holds exactly.
// Chance relies on this: it is always true for p = 1 and never for p = 0.
double SearchRandom::Uniform(double lo, double hi) {
  return lo + (hi - lo) * (static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0));
}

// Both ends are included: Int(0, 2) gives 0, 1 or 2. When hi is not above lo it returns lo and
// takes no draw from the sequence.
int64_t SearchRandom::Int(int64_t lo, int64_t hi) {
  if (hi <= lo) return lo;
  return lo + static_cast<int64_t>(Next() % static_cast<uint64_t>(hi - lo + 1));
}

bool SearchRandom::Chance(double p) { return Uniform(0, 1) < p; }

bool GpsScenario_Stage_Valid(int stage) {
  return std::find(std::begin(kStages), std::end(kStages), stage) != std::end(kStages);
}

// The runs are drawn before the start and the motion, which need their lengths: the start uses the
// first run and the whole chain, the motion the longest run. Only a simulated sky can have a
// chain; a recorded one has a single run.
GpsScenario GpsScenario_Draw(uint64_t seed) {
  SearchRandom r(seed);
  GpsScenario s;
  s.seed = seed;
  const double sky = r.Uniform(0, 1);
  s.sky = sky < 0.7    ? GpsSky::kBuiltIn
          : sky < 0.85 ? GpsSky::kBroadcast
          : sky < 0.95 ? GpsSky::kStation
                       : GpsSky::kReceiver;
  s.device_line = r.Chance(0.25);
  const bool simulated = s.sky == GpsSky::kBuiltIn || s.sky == GpsSky::kBroadcast;
  // The runs and the gaps between them.
  const int count = simulated && r.Chance(0.3) ? static_cast<int>(r.Int(2, 4)) : 1;
  double chain_s = 0, longest = 0;
  for (int i = 0; i < count; ++i) {
    GpsSearchRun run;
    if (i > 0) {
      const double g = r.Uniform(0, 1);
      // The broadcast sky takes only the short gaps, as its chain has to fit in one day of
      // ephemerides.
      if (g < 0.5 || s.sky == GpsSky::kBroadcast) {
        run.gap_s = Round(r.Uniform(5, kHotGapMaxS), 1);
      } else if (g < 0.8) {
        run.gap_s = Round(r.Uniform(kWarmGapMinS, kWarmGapMaxS), 1);
      } else {
        run.gap_s = Round(r.Uniform(kColdGapMinS, kColdGapMaxS), 1);
      }
    }
    if (s.sky == GpsSky::kStation) {
      run.seconds = Round(r.Uniform(kRunMinS, kStationMaxS), 1);
    } else if (s.sky == GpsSky::kReceiver) {
      run.seconds = kReceiverMaxS;
    } else if (count > 1) {
      run.seconds = Round(r.Uniform(kChainRunMinS, kChainRunMaxS), 1);
    } else {
      run.seconds = r.Chance(0.1) ? kRunMaxS : Round(r.Uniform(kRunMinS, kRunMaxS), 1);
    }
    chain_s += run.gap_s + run.seconds;
    longest = std::max(longest, run.seconds);
    s.runs.push_back(run);
  }
  // Faults have a loop of their own after all lengths and gaps, so a change in how they are drawn
  // leaves a seed's runs as they were.
  for (GpsSearchRun& run : s.runs) run.faults = DrawFaults(r, run.seconds);
  if (!simulated) return s;
  DrawSite(r, &s);
  if (s.sky == GpsSky::kBroadcast) {
    const int64_t day = UnixToGps(kBroadcastDayUnixS);
    // The longest chain here is 4 runs of 300 s and 3 gaps of 1200 s, 4800 s in all, so the bound
    // on the start is never below 79800 s into the day.
    s.start_gps_s =
        day + static_cast<int64_t>(r.Uniform(kBroadcastFromS, std::max(kBroadcastFromS, kBroadcastToS - chain_s)));
  } else {
    s.start_gps_s = DrawStart(r, s.runs.front().seconds, chain_s);
  }
  DrawMotion(r, longest, &s);
  return s;
}

int64_t GpsScenario_Gps_Seconds(int year, int month, int day, int hour, int minute, int second) {
  CivilTime c{};
  c.year = year;
  c.month = month;
  c.day = day;
  return UnixToGps(Time_Civil_To_Unix(&c)) + hour * 3600 + minute * 60 + second;
}

// A run's gap_s is the time off before it. With a start of 1000, a first run of 300 s and a gap of
// 60 s before the second, run 1 starts at 1360.
int64_t GpsScenario_Run_Start(const GpsScenario& s, size_t run) {
  double t = static_cast<double>(s.start_gps_s);
  for (size_t i = 0; i < run && i < s.runs.size(); ++i) t += s.runs[i].seconds + s.runs[i + 1].gap_s;
  return static_cast<int64_t>(std::llround(t));
}

// Writes one line for each direction of a fault, tx first, with times in milliseconds. A loss of
// 20 per mille on tx from 1.5 s for 60 s becomes "lose tx t=1500 20 60000"; without a length the
// last number is left out. A reset has no direction, so it is written once, in the tx pass.
std::string GpsScenario_Fault_Script(const GpsSearchRun& run) {
  std::string out;
  for (const GpsSearchFault& f : run.faults) {
    const std::string when = When(f);
    for (const bool tx : {true, false}) {
      if (f.kind == GpsSearchFault::Kind::kReset) {
        if (tx) out += "reset " + when + "\n";
        continue;
      }
      if (!(tx ? f.tx : f.rx)) continue;
      const std::string head = std::string(KindName(f.kind)) + (tx ? " tx " : " rx ") + when + " ";
      switch (f.kind) {
        case GpsSearchFault::Kind::kLose:
          out += head + std::to_string(f.amount) + (f.length_s > 0 ? " " + Ms(f.length_s) : "") + "\n";
          break;
        case GpsSearchFault::Kind::kMute:
        case GpsSearchFault::Kind::kDelay:
          out += head + Ms(f.length_s) + "\n";
          break;
        case GpsSearchFault::Kind::kCorrupt:
          out += head + std::to_string(f.amount) + "\n";
          break;
        case GpsSearchFault::Kind::kReset:
          break;
      }
    }
  }
  return out;
}

// run must be an index into s.runs. An option whose name in files is empty is left out; --faults
// also needs a run with faults, and --kor a scenario with device_line set. Only names are passed
// on: no file is written here.
std::vector<std::string> GpsScenario_Args(const GpsScenario& s, size_t run, const GpsRunFiles& files) {
  const GpsSearchRun& r = s.runs[run];
  std::vector<std::string> a = {"--seconds", Number(r.seconds, 3)};
  const std::string data = files.data_dir.empty() ? "" : files.data_dir + "/";
  switch (s.sky) {
    case GpsSky::kStation:
      a.insert(a.end(), {"--obs", data + kStationObs, "--nav", data + kStationNav});
      break;
    case GpsSky::kReceiver:
      a.insert(a.end(), {"--obs", data + kReceiverObs, "--nav", data + kReceiverNav, "--sbas", data + kReceiverSbas});
      break;
    case GpsSky::kBroadcast:
      // The broadcast day adds its ephemerides and then needs the same site, start and motion
      // arguments as the built-in sky.
      a.insert(a.end(), {"--nav", data + kBroadcastNav});
      [[fallthrough]];
    case GpsSky::kBuiltIn:
      a.insert(a.end(), {"--truth-llh", Number(s.lat_deg, 5) + "," + Number(s.lon_deg, 5) + "," + Number(s.height_m, 0),
                         "--start", StartText(GpsScenario_Run_Start(s, run))});
      if (s.motion != "still") {
        a.insert(a.end(), {"--velocity", Number(s.velocity_enu[0], 2) + "," + Number(s.velocity_enu[1], 2) + "," +
                                             Number(s.velocity_enu[2], 2)});
      }
      if (s.turn_rate_deg_s != 0) {
        a.insert(a.end(), {"--turns", Number(s.turn_rate_deg_s, 2) + "," + Number(s.turn_straight_s, 1) + "," +
                                          Number(s.turn_s, 1)});
      }
      if (!s.speed_profile.empty()) {
        std::string p;
        for (const bbsim::SpeedPoint& q : s.speed_profile)
          p += (p.empty() ? "" : ",") + Number(q.t_s, 1) + ":" + Number(q.speed_m_s, 1);
        a.insert(a.end(), {"--speed-profile", p});
      }
      break;
  }
  if (!files.root.empty()) a.insert(a.end(), {"--root", files.root});
  if (!files.faults.empty() && !r.faults.empty()) a.insert(a.end(), {"--faults", files.faults});
  if (!files.kor.empty() && s.device_line) a.insert(a.end(), {"--kor", files.kor});
  if (!files.nmea.empty()) a.insert(a.end(), {"--nmea", files.nmea});
  if (!files.report.empty()) a.insert(a.end(), {"--report", files.report});
  return a;
}

// An argument that is empty or has a character outside the list is put in double quotes; the value
// of --start needs them for the space between date and time.
std::string GpsScenario_Shell(const std::vector<std::string>& args) {
  std::string out;
  for (const std::string& a : args) {
    const bool plain = !a.empty() && a.find_first_not_of(
                                         "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
                                         "-_.,:/=+@%") == std::string::npos;
    out += (out.empty() ? "" : " ") + (plain ? a : "\"" + a + "\"");
  }
  return out;
}

std::string GpsScenario_Kor() { return kDeviceLine; }

// Judged from the values, not from s.motion. The order matters: a stop-and-go path may also turn,
// and a turning one has a velocity too, so straight is tested last.
std::string GpsScenario_Motion(const GpsScenario& s) {
  if (!s.speed_profile.empty()) return "stop and go";
  if (s.turn_rate_deg_s != 0) return "turning";
  for (const double v : s.velocity_enu)
    if (v != 0) return "straight";
  return "still";
}

std::string GpsScenario_Describe(const GpsScenario& s) {
  std::ostringstream o;
  o << SkyName(s.sky);
  if (s.sky == GpsSky::kBuiltIn || s.sky == GpsSky::kBroadcast) {
    o << " at " << Number(s.lat_deg, 5) << "," << Number(s.lon_deg, 5) << "," << Number(s.height_m, 0) << " from "
      << StartText(s.start_gps_s) << " (GPS week " << s.start_gps_s / kWeekS << "), " << s.motion;
    const double speed = std::hypot(s.velocity_enu[0], s.velocity_enu[1]);
    if (s.motion != "still") o << " at " << Number(speed, 1) << " m/s";
    if (s.turn_rate_deg_s != 0) {
      o << ", turns of " << Number(s.turn_rate_deg_s, 2) << " deg/s ("
        << Number(speed * std::fabs(s.turn_rate_deg_s) * std::numbers::pi / 180, 1) << " m/s2 across)";
    }
  }
  o << (s.device_line ? ", 115200 bit/s" : ", 921600 bit/s") << ", " << s.runs.size()
    << (s.runs.size() == 1 ? " run" : " runs");
  for (const GpsSearchRun& r : s.runs) {
    o << " [";
    if (r.gap_s > 0) o << "after " << Number(r.gap_s, 0) << " s off, ";
    o << Number(r.seconds, 1) << " s";
    std::string script = GpsScenario_Fault_Script(r);
    // The script's lines are joined by semicolons to keep the description on one line, and the one
    // left by the final line end is dropped.
    for (char& c : script) c = c == '\n' ? ';' : c;
    if (!script.empty()) script.pop_back();
    if (!script.empty()) o << ": " << script;
    o << "]";
  }
  return o.str();
}

}  // namespace devsim
