/*
 * Replays recorded RINEX observations as the signals of 16 receiver channels. Init loads the
 * files, and BuildSeries turns the epochs into one time-ordered series per PRN, cut into arcs
 * across which nothing may be interpolated. Each Epoch call turns device time into seconds from
 * the start of the first epoch's week (week0_), lets Track take up or release satellites, and has
 * Observe interpolate the values reported for each channel. Channel state carries over from one
 * Epoch to the next, so Init must have succeeded first and epochs are expected in rising time.
 */
#include "tools/bbsim/scenario_obs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "tools/bbsim/scenario_chan.h"
#include "tools/bbsim/scenario_orbit.h"

namespace bbsim {

namespace {

constexpr double kWeek = 604800.0;
// Metres per carrier cycle; turns ranges into cycles and range rates into Hz.
constexpr double kLambda = kSimLightSpeed / kSimL1Hz;
constexpr double kMinRange = 1.0e7, kMaxRange = 5.0e7;  // a GPS pseudorange, m
constexpr double kSameTime = 1e-6;                      // s

// Lagrange polynomial through (x[k], y[k]) at x = 0: value and derivative.
void Lagrange(const double* x, const double* y, int n, double* value, double* slope) {
  // The x values must differ from each other, as their differences are divisors. With x = -10, 20
  // and y = 0, 30 the weights are 2/3 and 1/3, giving value 10 and slope 1.
  double v = 0, d = 0;
  for (int k = 0; k < n; ++k) {
    double basis = 1.0;
    for (int m = 0; m < n; ++m)
      if (m != k) basis *= (0.0 - x[m]) / (x[k] - x[m]);
    v += y[k] * basis;
    // Product rule: each round replaces factor j by its derivative, 1 / (x[k] - x[j]), and keeps
    // the other factors.
    double db = 0.0;
    for (int j = 0; j < n; ++j) {
      if (j == k) continue;
      double term = 1.0 / (x[k] - x[j]);
      for (int m = 0; m < n; ++m)
        if (m != k && m != j) term *= (0.0 - x[m]) / (x[k] - x[m]);
      db += term;
    }
    d += y[k] * db;
  }
  *value = v;
  *slope = d;
}

}  // namespace

// Derives the name by swapping the extension and keeping its case: "24o" becomes "24n" and "obs"
// becomes "nav". The result is empty when the extension is not a known one; whether the file
// exists is left to the caller.
std::string ObsMatchingNavPath(const std::string& obs_path) {
  const size_t slash = obs_path.find_last_of('/');
  const size_t dot = obs_path.find_last_of('.');
  // A dot before the last slash belongs to a directory, not to an extension.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return std::string();
  const std::string ext = obs_path.substr(dot + 1);
  std::string nav_ext;
  if (ext == "obs") nav_ext = "nav";
  if (ext == "OBS") nav_ext = "NAV";
  if (ext.size() == 3 && (ext[2] == 'o' || ext[2] == 'O')) nav_ext = ext.substr(0, 2) + (ext[2] == 'o' ? "n" : "N");
  if (nav_ext.empty()) return std::string();
  return obs_path.substr(0, dot + 1) + nav_ext;
}

bool ObsScenario::Init(const ScenarioConfig& cfg, std::string* error) {
  cfg_ = cfg;
  if (cfg.obs_path.empty()) {
    *error = "no observation file";
    return false;
  }
  if (!Rinex_Read_Obs(cfg.obs_path, &obs_, error)) return false;
  if (Rinex_Obs_Column(obs_.header, 'G', kObsC1) < 0 && Rinex_Obs_Column(obs_.header, 'G', kObsP1) < 0) {
    *error = cfg.obs_path + ": no GPS C1 or P1 observations";
    return false;
  }
  std::string nav_path = cfg.nav_path;
  if (nav_path.empty()) {
    nav_path = ObsMatchingNavPath(cfg.obs_path);
    if (nav_path.empty() || !std::filesystem::exists(nav_path)) {
      *error = "no navigation file next to " + cfg.obs_path + " (give --nav FILE)";
      return false;
    }
  }
  if (!Rinex_Read_Nav(nav_path, &nav_, error)) return false;
  if (nav_.eph.empty()) {
    *error = "no GPS ephemerides in " + nav_path;
    return false;
  }
  iono_ = Sim_Iono_From_Header(nav_.header.alpha, nav_.header.beta);

  const RinexObsEpoch* first = nullptr;
  for (const RinexObsEpoch& e : obs_.epochs)
    if (e.flag == 0 && !e.sats.empty()) {
      first = &e;
      break;
    }
  if (first == nullptr) {
    *error = cfg.obs_path + ": no observation epochs";
    return false;
  }
  // Must be set before BuildSeries, which counts its times from the start of this week.
  week0_ = first->week;
  BuildSeries();
  // Inverted limits: if no series gets a point they stay inverted, which the test below reports as
  // no usable pseudoranges.
  first_t_ = 1e300;
  last_t_ = -1e300;
  for (const std::vector<Point>& s : series_)
    if (!s.empty()) {
      first_t_ = std::min(first_t_, s.front().t);
      last_t_ = std::max(last_t_, s.back().t);
    }
  if (first_t_ > last_t_) {
    *error = cfg.obs_path + ": no usable GPS pseudoranges";
    return false;
  }
  start_ = first->sow;
  if (cfg.have_start) {
    // Same scale as the series: a start one week after week0_ at second 100 is 604900.
    const double t = (cfg.start_week - week0_) * kWeek + cfg.start_sow;
    if (t < first_t_ - kSameTime || t > last_t_) {
      *error = "--start is outside the observations of " + cfg.obs_path;
      return false;
    }
    start_ = t;
  }
  return true;
}

void ObsScenario::BuildSeries() {
  // The nominal interval: the header's, else the most common spacing of the first epochs.
  double interval = obs_.header.interval;
  if (interval <= 0) {
    std::vector<double> d;
    for (size_t i = 1; i < obs_.epochs.size() && d.size() < 50; ++i)
      d.push_back(obs_.epochs[i].sow - obs_.epochs[i - 1].sow +
                  (obs_.epochs[i].week - obs_.epochs[i - 1].week) * kWeek);
    if (!d.empty()) {
      // The middle of up to 50 sorted spacings, so a few holes do not stretch the interval: 30,
      // 30, 90, 30, 30 gives 30.
      std::sort(d.begin(), d.end());
      interval = d[d.size() / 2];
    }
  }
  if (!(interval > 0)) interval = 1.0;
  // One missed epoch is enough to break an arc: at 30 s the limit is 45.01 s, and the hole is 60
  // s.
  max_gap_ = 1.5 * interval + 0.01;

  const RinexObsHeader& h = obs_.header;
  // The code type is chosen once for the whole file, so a series never mixes C1 with P1 ranges.
  const bool have_c1 = Rinex_Obs_Column(h, 'G', kObsC1) >= 0;
  std::array<int, 33> code_arc{}, phase_arc{};
  bool broken = false;  // a power failure since the last epoch
  for (const RinexObsEpoch& e : obs_.epochs) {
    if (e.flag == 6) continue;  // repeated records of cycle slips
    if (e.flag == 1) broken = true;
    const double t = (e.week - week0_) * kWeek + e.sow;
    for (const RinexObsSat& s : e.sats) {
      if (s.system != 'G' || s.prn < 1 || s.prn > 32) continue;
      const RinexObsValue* c = Rinex_Obs_Get(h, s, have_c1 ? kObsC1 : kObsP1);
      if (c == nullptr || !(c->value > kMinRange && c->value < kMaxRange)) continue;
      std::vector<Point>& series = series_[static_cast<size_t>(s.prn)];
      // Dropping repeated times as well keeps each series strictly ascending, which the search in
      // Observe and the divisions in Lagrange depend on.
      if (!series.empty() && t <= series.back().t + kSameTime) continue;  // out of order
      const bool gap = broken || series.empty() || t - series.back().t > max_gap_;
      Point p;
      p.t = t;
      p.code = c->value;
      const RinexObsValue* l = Rinex_Obs_Get(h, s, kObsL1);
      const RinexObsValue* d = Rinex_Obs_Get(h, s, kObsD1);
      const RinexObsValue* lv = Rinex_Obs_Get(h, s, kObsS1);
      p.has_phase = l != nullptr;
      p.phase = l != nullptr ? l->value : 0.0;
      p.has_doppler = d != nullptr && std::fabs(d->value) < 1e5;
      p.doppler = p.has_doppler ? d->value : 0.0;
      p.has_level = lv != nullptr && lv->value > 0 && lv->value < 100;
      p.level = p.has_level ? lv->value : 0.0;
      if (gap) ++code_arc[static_cast<size_t>(s.prn)];
      const bool previous_phase = !series.empty() && series.back().has_phase;
      // Bit 0 of the loss-of-lock indicator marks a possible cycle slip. A code gap also starts a
      // new phase arc, so points that share a phase arc share a code arc too.
      if (gap || !p.has_phase || !previous_phase || (l->lli & 1) != 0) ++phase_arc[static_cast<size_t>(s.prn)];
      p.code_arc = code_arc[static_cast<size_t>(s.prn)];
      p.phase_arc = phase_arc[static_cast<size_t>(s.prn)];
      series.push_back(p);
    }
    broken = false;
  }
}

double ObsScenario::ModelLevel(int prn, double t) const {
  // Without recorded levels the signal is as strong as its elevation at the file's position.
  if (!obs_.header.has_position) return kObsDefaultLevel;
  const double weeks = std::floor(t / kWeek);
  const int week = week0_ + static_cast<int>(weeks);
  const double sow = t - weeks * kWeek;
  const RinexNavEph* e = Sim_Select_Eph(nav_.eph, prn, week, sow);
  if (e == nullptr) return kObsDefaultLevel;
  SimSvPos sv{};
  Sim_Sv_Position(*e, week, sow - 0.075, &sv);
  return Sim_Level_At_Elevation(Sim_Elevation(obs_.header.position, sv.pos));
}

// Gives the signal of one satellite at time t, or false before its first point, after its last, or
// in a hole between two arcs.
bool ObsScenario::Observe(int prn, double t, ObsSample* out) const {
  if (prn < 1 || prn > 32) return false;
  const std::vector<Point>& s = series_[static_cast<size_t>(prn)];
  // Finds the last point at or before t; the tolerance lets a point a rounding error later than t
  // count as reached.
  auto it = std::upper_bound(s.begin(), s.end(), t + kSameTime, [](double v, const Point& p) { return v < p.t; });
  if (it == s.begin()) return false;
  const int n = static_cast<int>(s.size());
  const int i = static_cast<int>(it - s.begin()) - 1;
  const bool at_node = std::fabs(s[static_cast<size_t>(i)].t - t) <= kSameTime;
  const bool next_same = i + 1 < n && s[static_cast<size_t>(i + 1)].code_arc == s[static_cast<size_t>(i)].code_arc;
  // On a node a lone sample is enough; between nodes the next one must belong to the same code
  // arc. Past this line, a t off the nodes guarantees that s[i + 1] exists, which the code below
  // relies on.
  if (!at_node && !next_same) return false;

  // Up to four nodes around t (two before, two after) within one arc.
  auto nodes = [&](auto same, int* idx) {
    int count = 0;
    // Node i is always taken, and i + 2 only together with i + 1, so the count is 1 to 4 and the
    // nodes have no hole between them.
    if (i - 1 >= 0 && same(i - 1, i)) idx[count++] = i - 1;
    idx[count++] = i;
    if (i + 1 < n && same(i + 1, i)) {
      idx[count++] = i + 1;
      if (i + 2 < n && same(i + 2, i)) idx[count++] = i + 2;
    }
    return count;
  };
  auto fit = [&](const int* idx, int count, auto value, double* v, double* slope) {
    double x[4], y[4];
    // Fits differences from node i and adds its value back at the end, so the polynomial works on
    // small numbers instead of ranges of tens of millions of metres. Times are taken relative to t
    // because Lagrange evaluates at 0.
    const double y0 = value(s[static_cast<size_t>(i)]);
    for (int k = 0; k < count; ++k) {
      x[k] = s[static_cast<size_t>(idx[k])].t - t;
      y[k] = value(s[static_cast<size_t>(idx[k])]) - y0;
    }
    if (count == 1) {
      *v = y0;
      *slope = 0;
      return;
    }
    Lagrange(x, y, count, v, slope);
    *v += y0;
  };

  int code_idx[4];
  const int nc = nodes(
      [&](int a, int b) { return s[static_cast<size_t>(a)].code_arc == s[static_cast<size_t>(b)].code_arc; }, code_idx);
  double code_rate = 0;
  fit(
      code_idx, nc, [](const Point& p) { return p.code; }, &out->pseudorange, &code_rate);

  const Point& pi = s[static_cast<size_t>(i)];
  // Between nodes, phase is used only if the next point continues the same phase arc; otherwise
  // the fit would run across a cycle slip.
  const bool phase_here = pi.has_phase && (at_node || s[static_cast<size_t>(i + 1)].phase_arc == pi.phase_arc);
  int phase_idx[4];
  int np = 0;
  if (phase_here) {
    np = nodes(
        [&](int a, int b) {
          return s[static_cast<size_t>(a)].has_phase &&
                 s[static_cast<size_t>(a)].phase_arc == s[static_cast<size_t>(b)].phase_arc;
        },
        phase_idx);
    // A node after a loss of lock opens a new arc, so the arc of i decides.
  }
  double phase_rate = 0;
  out->from_phase = phase_here;
  out->phase_arc = pi.phase_arc;
  if (phase_here) {
    fit(
        phase_idx, np, [](const Point& p) { return p.phase; }, &out->carrier, &phase_rate);
  } else {
    // Without usable phase the carrier is the pseudorange in cycles; from_phase tells the caller
    // which of the two it got.
    out->carrier = out->pseudorange / kLambda;
  }

  int dop_idx[4];
  const int nd = nodes(
      [&](int a, int b) {
        return s[static_cast<size_t>(a)].has_doppler &&
               s[static_cast<size_t>(a)].code_arc == s[static_cast<size_t>(b)].code_arc;
      },
      dop_idx);
  // Recorded Doppler comes first, then the slope of the phase, then that of the code. A single
  // node has no slope, so the phase needs at least two, and with a single code node the Doppler is
  // 0.
  if (pi.has_doppler && (at_node || s[static_cast<size_t>(i + 1)].has_doppler)) {
    double unused = 0;
    fit(
        dop_idx, nd, [](const Point& p) { return p.doppler; }, &out->doppler, &unused);
  } else if (phase_here && np >= 2) {
    // Phase grows with range while Doppler falls: a range growing by 1000 cycles a second gives
    // -1000 Hz.
    out->doppler = -phase_rate;
  } else {
    out->doppler = nc >= 2 ? -code_rate / kLambda : 0.0;
  }

  // The modelled level stands only if node i has no recorded one. Between two recorded levels the
  // value is linear: 40 at 0 s and 46 at 30 s give 42 at 10 s.
  out->level = ModelLevel(prn, t);
  if (pi.has_level) {
    out->level = pi.level;
    if (!at_node && s[static_cast<size_t>(i + 1)].has_level) {
      const Point& q = s[static_cast<size_t>(i + 1)];
      out->level = pi.level + (q.level - pi.level) * (t - pi.t) / (q.t - pi.t);
    }
  }
  return true;
}

// Matches channels to the satellites observable at t. A satellite gets a channel once it has been
// seen without a break for its acquisition delay.
void ObsScenario::Track(uint32_t now_ms, double t, const EngineRequests& req) {
  for (int prn = 1; prn <= 32; ++prn) {
    ObsSample o;
    const bool have = Observe(prn, t, &o);
    int ch = -1;
    for (int i = 0; i < 16; ++i)
      if (chans_[i].sv == prn) ch = i;
    if (!have) {
      // Losing the signal restarts the delay and frees the channel, so a satellite that returns is
      // acquired anew.
      seen_since_[static_cast<size_t>(prn)] = -1;
      if (ch >= 0) chans_[static_cast<size_t>(ch)] = Chan{};
      continue;
    }
    int64_t& since = seen_since_[static_cast<size_t>(prn)];
    if (since < 0) since = now_ms;
    if (ch >= 0) continue;
    // Asked again at each epoch, so a change in the engine's requests takes effect on a satellite
    // that is already waiting.
    const uint32_t due = Sim_Acq_Delay_Ms(cfg_, req, prn);
    // The unsigned 32-bit difference stays right when the millisecond count wraps: from 0xFFFFFF00
    // to 0x100 is 512 ms.
    if (static_cast<uint32_t>(now_ms - static_cast<uint32_t>(since)) < due) continue;
    // Takes the first free channel. With all 16 in use the satellite stays waiting and is tried
    // again at the next epoch.
    for (Chan& c : chans_) {
      if (c.sv != 0) continue;
      c = Chan{};
      c.sv = static_cast<uint8_t>(prn);
      c.acq_ms = now_ms;
      // Frame sync is judged in SV time, receiver time less travel time, on the same scale as tx
      // in Epoch.
      c.frame_at = Sim_Frame_Sync_From(t - o.pseudorange / kSimLightSpeed);
      break;
    }
  }
}

void ObsScenario::Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) {
  const uint32_t now_ms = static_cast<uint32_t>(requests.device_ms);
  const double t = start_ + static_cast<double>(requests.device_ms) * 1e-3;
  const double weeks = std::floor(t / kWeek);
  truth_ = ObsTruth{};
  truth_.tick = tick;
  truth_.week = week0_ + static_cast<int>(weeks);
  truth_.rx_time = t - weeks * kWeek;
  out->status_time = tick;
  out->subframe_time = tick;
  out->status_byte = 0;
  // Runs before the channel loop, so a satellite acquired at this epoch is reported at once, with
  // age 0.
  Track(now_ms, t, requests);
  for (int ch = 0; ch < 16; ++ch) {
    Chan& c = chans_[static_cast<size_t>(ch)];
    if (c.sv == 0) continue;
    ObsSample o;
    if (!Observe(c.sv, t, &o)) continue;
    const double tx = t - o.pseudorange / kSimLightSpeed;  // SV time of the code being received
    const uint32_t age = now_ms - c.acq_ms;
    const bool bit_sync = age >= kSimBitSyncMs;
    const bool frame_sync = bit_sync && tx >= c.frame_at;
    if (bit_sync && c.last_tx >= 0) {
      const double wk = std::floor(tx / kWeek);
      // Both times are reduced by the week of tx, so the order survives a week change: 604799.5
      // and 604800.5 become -0.5 and 0.5 of the new week.
      Sim_Nav_Subframe(nav_, iono_, week0_ + static_cast<int>(wk), c.sv, ch, c.last_tx - wk * kWeek, tx - wk * kWeek,
                       out);
    }
    // Stored after the subframe step, which needs the previous epoch's value, and also before bit
    // sync, so that the first interval checked is one epoch long.
    c.last_tx = tx;
    ObsChanTruth& tr = truth_.chan[static_cast<size_t>(ch)];
    tr.sv = c.sv;
    tr.sample = o;
    tr.frame_sync = frame_sync;
    SimChanSignal sig;
    sig.channel = ch;
    sig.sv = c.sv;
    sig.rx_time = truth_.rx_time;
    sig.travel = o.pseudorange / kSimLightSpeed;
    sig.age_ms = age;
    sig.frame_sync = frame_sync;
    sig.doppler = o.doppler;
    sig.carrier = o.carrier;
    sig.level = o.level;
    out->channels.push_back(Sim_Chan_Report(sig));
  }
}

}  // namespace bbsim
