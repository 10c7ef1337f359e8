/*
 * Turns a receiver path, a clock model and a set of GPS ephemerides into the channel measurements
 * and navigation bits of each epoch. Init must succeed first: it settles the start time and fills
 * nav_, from a file or from the built-in constellation. Epoch then advances the receiver clock,
 * refreshes the data sets, lets Track work out the geometry by PRN and hand out channels, and
 * builds one report per tracked channel. Noise-free values stay in truth_, while bias and noise go
 * only into what is reported. Channel ambiguities and noise draw from one seeded generator, so
 * changing the order or number of draws changes a seeded run.
 */
#include "tools/bbsim/scenario_sky.h"

#include <algorithm>
#include <cmath>

#include "engine/timegeo/gps_time.h"
#include "tools/bbsim/scenario_chan.h"
#include "tools/bbsim/scenario_orbit.h"

namespace bbsim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLambda = kSimLightSpeed / kSimL1Hz;
constexpr double kWeek = 604800.0;
constexpr double kDopplerStep = 0.05;  // s either side of the epoch for the range rate

}  // namespace

bool SkyScenario::Init(const ScenarioConfig& cfg, std::string* error) {
  cfg_ = cfg;
  ScenarioVelocityEcef(cfg, cfg_.velocity);
  // The motion is now held in cfg_.velocity alone; clearing the other form leaves later users of
  // cfg_ a single velocity.
  for (double& v : cfg_.velocity_enu) v = 0;
  if (!cfg.speed_profile.empty() && cfg_.velocity[0] == 0 && cfg_.velocity[1] == 0 && cfg_.velocity[2] == 0) {
    *error = "--speed-profile needs --velocity: the direction of the drive";
    return false;
  }
  if (!cfg.obs_path.empty()) {
    *error = "recorded observations (--obs) are replayed by the observation scenario, not the simulated sky";
    return false;
  }
  if (!cfg.nav_path.empty()) {
    if (!Rinex_Read_Nav(cfg.nav_path, &nav_, error)) return false;
    if (nav_.eph.empty()) {
      *error = "no GPS ephemerides in " + cfg.nav_path;
      return false;
    }
    // Without a given start the run begins one hour after the earliest clock time in the file. A
    // toc of 601200 s gives 604800 s, which becomes second 0 of the next week.
    if (!cfg.have_start) {
      const RinexNavEph* first = &nav_.eph.front();
      for (const RinexNavEph& e : nav_.eph)
        if (e.toc_week * kWeek + e.toc_sow < first->toc_week * kWeek + first->toc_sow) first = &e;
      cfg_.start_week = first->toc_week;
      cfg_.start_sow = first->toc_sow + 3600.0;
      if (cfg_.start_sow >= kWeek) {
        cfg_.start_sow -= kWeek;
        ++cfg_.start_week;
      }
    }
  } else {
    if (!cfg.have_start) {
      cfg_.start_week = 2000;
      cfg_.start_sow = 345600.0 + 3600.0;
    }
    // The first toe is the start rounded down to a whole set interval. With two-hour sets the
    // default start of 349200 s gives 345600 s, an hour before it.
    const double toe = std::floor(cfg_.start_sow / kSimSetInterval) * kSimSetInterval;
    Sim_Synthetic_Sky(cfg_.start_week, toe, &nav_);
    // The copy must be taken before IssueSets, which empties nav_.eph and rebuilds it from
    // first_set_. With a navigation file first_set_ stays empty, and IssueSets leaves the file's
    // ephemerides alone.
    first_set_ = nav_.eph;
    IssueSets(cfg_.start_sow);
  }
  iono_ = Sim_Iono_From_Header(nav_.header.alpha, nav_.header.beta);
  rng_.seed(cfg.seed);
  return true;
}

// Numbers the data sets by whole intervals from the first toe and keeps those whose toe lies
// within kReach of rx_time. With two-hour sets, 3600 s after the first toe gives issues 0 to 2,
// and 12600 s after it gives 1 to 3. No issue before the first is made. A refill invalidates
// pointers into nav_.eph, so it has to come before the epoch's geometry.
void SkyScenario::IssueSets(double rx_time) {
  if (first_set_.empty()) return;
  constexpr double kReach = 3 * 3600.0;
  const double since = rx_time - first_set_.front().toe;
  const int from = std::max(0, static_cast<int>(std::ceil((since - kReach) / kSimSetInterval)));
  const int to = std::max(from, static_cast<int>(std::floor((since + kReach) / kSimSetInterval)));
  if (from == issued_from_ && to == issued_to_) return;
  nav_.eph.clear();
  for (int issue = from; issue <= to; ++issue) {
    for (const RinexNavEph& e : first_set_) nav_.eph.push_back(Sim_Synthetic_Issue(e, issue));
  }
  issued_from_ = from;
  issued_to_ = to;
}

int64_t Bbsim_Gps_To_Utc_Ms(double gps_s, const RinexNavHeader& header) {
  const int leap = header.has_leap ? header.leap_seconds : Time_Get_Leap_Seconds(gps_s);
  constexpr int64_t kGpsEpochUnixMs = 315964800000;
  return kGpsEpochUnixMs + static_cast<int64_t>(std::llround((gps_s - leap) * 1000.0));
}

int64_t SkyScenario::StartUtcMs() const {
  return Bbsim_Gps_To_Utc_Ms(cfg_.start_week * kWeek + cfg_.start_sow, nav_.header);
}

double SkyScenario::RxClockError(double rx_time) const {
  // The error equals clock_bias at the start and grows linearly. A drift of 1e-6 adds 1e-4 s after
  // 100 s, about 30 km of range.
  return cfg_.clock_bias + cfg_.clock_drift * (rx_time - cfg_.start_sow);
}

double SkyScenario::TrueTime(double rx_time) const { return rx_time - RxClockError(rx_time); }

double SkyScenario::RangeBias(int prn, double rx_time) const {
  double sum = 0;
  // Entries for the same PRN add up, and from_s counts from the start on the receiver clock.
  for (const SimRangeBias& b : cfg_.biases)
    if (b.prn == prn && rx_time - cfg_.start_sow >= b.from_s) sum += b.metres;
  return sum;
}

void SkyScenario::RxPosition(double gps_time, double pos[3]) const {
  ScenarioPath path = ScenarioPathOf(cfg_);
  // The path runs on true time since the nominal start, so a positive clock_bias puts the first
  // epoch slightly before the path's zero.
  ScenarioPath_At(path, gps_time - cfg_.start_sow, pos);
}

SkyScenario::RxPoint SkyScenario::ReceiverAt(double t_rx) const {
  RxPoint r;
  r.t_rx = t_rx;
  r.gps = TrueTime(t_rx);
  RxPosition(r.gps, r.pos);
  Sim_Ecef_To_Llh(r.pos, &r.lat, &r.lon, &r.h);
  r.sin_lat = std::sin(r.lat);
  r.cos_lat = std::cos(r.lat);
  r.sin_lon = std::sin(r.lon);
  r.cos_lon = std::cos(r.lon);
  r.clock = RxClockError(t_rx);
  return r;
}

// Solves for the travel time by iteration, because the satellite's position depends on when the
// signal left and that depends on the distance. The range changes at only a few millionths of the
// speed of light, so each pass shrinks the remaining error by about that factor and six passes are
// ample.
double SkyScenario::Pseudorange(const RinexNavEph& e, const RxPoint& r, SimChanTruth* s) const {
  const int week = cfg_.start_week;
  const double* rx = r.pos;
  double tau = 0.075;
  SimSvPos sv{};
  double rot[3] = {0, 0, 0};
  for (int it = 0; it < 6; ++it) {
    Sim_Sv_Position(e, week, r.gps - tau, &sv);
    // The Earth turns while the signal travels, so the satellite is rotated into the Earth-fixed
    // frame of the reception. For 0.075 s the angle is about 5.5e-6 rad, more than 100 m at GPS
    // orbit height.
    const double th = kSimEarthRate * tau;
    rot[0] = std::cos(th) * sv.pos[0] + std::sin(th) * sv.pos[1];
    rot[1] = -std::sin(th) * sv.pos[0] + std::cos(th) * sv.pos[1];
    rot[2] = sv.pos[2];
    const double d = std::sqrt((rot[0] - rx[0]) * (rot[0] - rx[0]) + (rot[1] - rx[1]) * (rot[1] - rx[1]) +
                               (rot[2] - rx[2]) * (rot[2] - rx[2]));
    tau = d / kSimLightSpeed;
  }
  const double d[3] = {rot[0] - rx[0], rot[1] - rx[1], rot[2] - rx[2]};
  // The line of sight is projected onto the receiver's local north, east and up axes.
  const double n = -r.sin_lat * r.cos_lon * d[0] - r.sin_lat * r.sin_lon * d[1] + r.cos_lat * d[2];
  const double east = -r.sin_lon * d[0] + r.cos_lon * d[1];
  const double up = r.cos_lat * r.cos_lon * d[0] + r.cos_lat * r.sin_lon * d[1] + r.sin_lat * d[2];
  const double range = tau * kSimLightSpeed;
  s->elevation = std::asin(up / range);
  s->azimuth = std::atan2(east, n);
  // Azimuth runs clockwise from north in 0 to 2 pi; due west comes out of atan2 as -pi/2 and
  // becomes 3 pi/2.
  if (s->azimuth < 0) s->azimuth += 2 * kPi;
  s->range = range;
  s->sv_clock = sv.clock;
  for (int i = 0; i < 3; ++i) s->sv_pos[i] = rot[i];
  // Track asks for satellites below the horizon too, so the delay models get an elevation of at
  // least zero while s keeps the real one.
  const double el = std::max(s->elevation, 0.0);
  s->iono = Sim_Iono_Delay(iono_, r.lat, r.lon, s->azimuth, el, r.gps);
  s->tropo = Sim_Tropo_Delay(el, r.h);
  // A receiver clock that is ahead lengthens the pseudorange and a satellite clock that is ahead
  // shortens it, by about 300 m per microsecond.
  return range + kSimLightSpeed * (r.clock - sv.clock) + s->iono + s->tropo;
}

bool SkyScenario::Geometry(int prn, const RxPoint& at, SimChanTruth* out, const RinexNavEph** eph) const {
  *eph = Sim_Select_Eph(nav_.eph, prn, cfg_.start_week, at.t_rx);
  if (*eph == nullptr) return false;
  out->sv = static_cast<uint8_t>(prn);
  out->pseudorange = Pseudorange(**eph, at, out);
  return true;
}

// Takes the central difference of two full pseudoranges, so clock drift and changing delays count
// as well as motion. Both use the same ephemeris, which keeps a change of data set from appearing
// as a jump in range. A range falling by 80 m over the 0.1 s gives -800 m/s, or about +4200 Hz.
void SkyScenario::AddDoppler(const RinexNavEph& e, const RxPoint& ahead, const RxPoint& behind,
                             SimChanTruth* out) const {
  SimChanTruth a, b;
  const double rate = (Pseudorange(e, ahead, &a) - Pseudorange(e, behind, &b)) / (2 * kDopplerStep);
  out->doppler = -rate / kLambda;
}

// Gives the noise-free signal without configured range biases, and leaves channels and random
// state untouched.
bool SkyScenario::Signal(int prn, double rx_time, SimChanTruth* out) const {
  const RinexNavEph* e = nullptr;
  if (!Geometry(prn, ReceiverAt(rx_time), out, &e)) return false;
  AddDoppler(*e, ReceiverAt(rx_time + kDopplerStep), ReceiverAt(rx_time - kDopplerStep), out);
  return true;
}

// Needs truth_.rx_time and the data sets of this epoch to be in place. It refreshes sky_ for each
// PRN, then drops, keeps or assigns its channel.
void SkyScenario::Track(uint32_t now_ms, const EngineRequests& req) {
  const double rx_time = truth_.rx_time;
  const double mask = cfg_.mask_deg * kPi / 180.0;
  const RxPoint at = ReceiverAt(rx_time);
  for (int prn = 1; prn <= 32; ++prn) {
    SkySv& sky = sky_[prn];
    sky = SkySv{};
    sky.have = Geometry(prn, at, &sky.truth, &sky.eph);
    const bool have = sky.have;
    const SimChanTruth& s = sky.truth;
    int ch = -1;
    for (int i = 0; i < 16; ++i)
      if (chans_[i].sv == prn) ch = i;
    // Dropping waits until 0.02 rad (about 1.15 degrees) below the mask, so a satellite near the
    // mask does not flicker. With a 5 degree mask a tracked one is held down to about 3.85
    // degrees. Clearing the channel means a later lock starts with a new age and ambiguity.
    if (!have || s.elevation < mask - 0.02) {
      visible_since_[prn] = 0;
      if (ch >= 0) chans_[ch] = Chan{};
      continue;
    }
    // Between the two limits an existing channel carries on, but no new one is assigned.
    if (s.elevation < mask) continue;
    if (visible_since_[prn] == 0) visible_since_[prn] = now_ms == 0 ? 1 : now_ms;
    if (ch >= 0) continue;
    const uint32_t seen = now_ms - visible_since_[prn];
    const uint32_t due = Sim_Acq_Delay_Ms(cfg_, req, prn);
    if (seen < due) continue;
    // The lowest free channel is taken. When all 16 are busy the satellite keeps its
    // visible_since_ and tries again next epoch.
    for (int i = 0; i < 16; ++i) {
      if (chans_[i].sv != 0) continue;
      chans_[i] = Chan{};
      chans_[i].sv = static_cast<uint8_t>(prn);
      chans_[i].acq_ms = now_ms;
      const double tx = rx_time - s.pseudorange / kSimLightSpeed;
      chans_[i].frame_at = Sim_Frame_Sync_From(tx);
      // Each lock gets a whole number of cycles from -50000 to 49999, so carrier minus code is
      // constant only within a lock.
      chans_[i].carrier_int = static_cast<int64_t>(rng_() % 100000) - 50000;
      break;
    }
  }
}

void SkyScenario::Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) {
  const uint32_t now_ms = static_cast<uint32_t>(requests.device_ms);
  truth_ = SimTruth{};
  truth_.tick = tick;
  truth_.week = cfg_.start_week;
  truth_.rx_time = cfg_.start_sow + static_cast<double>(requests.device_ms) * 1e-3;
  truth_.gps_time = TrueTime(truth_.rx_time);
  truth_.clock_bias = RxClockError(truth_.rx_time);
  truth_.clock_drift = cfg_.clock_drift;
  RxPosition(truth_.gps_time, truth_.pos);
  out->status_time = tick;
  out->subframe_time = tick;
  out->status_byte = 0;
  // This must precede Track, which stores ephemeris pointers in sky_ that the loop below still
  // uses.
  IssueSets(truth_.rx_time);
  Track(now_ms, requests);
  const double noise_pr = cfg_.noise_m;
  const double noise_dop = cfg_.noise_m * 0.1;
  // Each SV's geometry of this epoch is the one Track worked out; the range rate only for
  // the SVs tracked.
  const RxPoint ahead = ReceiverAt(truth_.rx_time + kDopplerStep);
  const RxPoint behind = ReceiverAt(truth_.rx_time - kDopplerStep);
  for (int ch = 0; ch < 16; ++ch) {
    Chan& c = chans_[ch];
    if (c.sv == 0) continue;
    const SkySv& sky = sky_[c.sv];
    if (!sky.have) continue;
    SimChanTruth s = sky.truth;
    AddDoppler(*sky.eph, ahead, behind, &s);
    const double bias = RangeBias(c.sv, truth_.rx_time);
    const double pr = s.pseudorange + bias + (noise_pr > 0 ? noise_pr * gauss_(rng_) : 0.0);
    const double dop = s.doppler + (noise_dop > 0 ? noise_dop * gauss_(rng_) : 0.0);
    double tx = truth_.rx_time - pr / kSimLightSpeed;  // SV time of the code being received
    const uint32_t age = now_ms - c.acq_ms;
    const bool bit_sync = age >= kSimBitSyncMs;
    // Frame sync needs both the age for bit sync and a received SV time that has reached frame_at.
    const bool frame_sync = bit_sync && tx >= c.frame_at;
    s.frame_sync = frame_sync;
    // The truth is stored before bias and noise are applied, so its pseudorange can differ from
    // the reported one.
    truth_.chan[ch] = s;
    // Covers the SV time from the previous epoch to this one. Successive spans share an end point,
    // so noise in tx opens no gap or overlap. last_tx also advances before bit sync, which keeps
    // the first span to one epoch; a new lock has -1 and sends nothing yet.
    if (bit_sync && c.last_tx >= 0) Sim_Nav_Subframe(nav_, iono_, cfg_.start_week, c.sv, ch, c.last_tx, tx, out);
    c.last_tx = tx;
    SimChanSignal sig;
    sig.channel = ch;
    sig.sv = c.sv;
    sig.rx_time = truth_.rx_time;
    sig.travel = pr / kSimLightSpeed;
    sig.age_ms = age;
    sig.frame_sync = frame_sync;
    sig.doppler = dop;
    // The ionosphere delays the code but advances the carrier by the same amount. The pseudorange
    // already holds +iono, so it is subtracted twice: with 5 m of delay the code reads 5 m long
    // and the carrier 5 m short. The range bias moves both alike, and the carrier gets no noise.
    sig.carrier = (s.pseudorange + bias - 2.0 * s.iono) / kLambda + static_cast<double>(c.carrier_int);
    sig.level = Sim_Level_At_Elevation(s.elevation);
    const ChanReport r = Sim_Chan_Report(sig);
    out->channels.push_back(r);
  }
}

}  // namespace bbsim
