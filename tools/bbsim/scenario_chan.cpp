#include "tools/bbsim/scenario_chan.h"

#include <algorithm>
#include <cmath>

#include "tools/bbsim/scenario_orbit.h"
#include "tools/bbsim/scenario_leap.h"
#include "tools/testsupport/nav_encoder.h"

namespace bbsim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kWeek = 604800.0;
// Interference floor the baseband reports as each channel's reference level (dB-Hz): a clean
// signal sits well above it, one near it is suspect.
constexpr uint8_t kSimRefLevel = 20;

// Subframe 4 pages that carry the almanacs of SVs 25-32.
int Sf4AlmanacSv(int page) {
  switch (page) {
    case 2:
      return 25;
    case 3:
      return 26;
    case 4:
      return 27;
    case 5:
      return 28;
    case 7:
      return 29;
    case 8:
      return 30;
    case 9:
      return 31;
    case 10:
      return 32;
    default:
      return 0;
  }
}

}  // namespace

uint32_t Sim_Acq_Delay_Ms(const ScenarioConfig& cfg, const EngineRequests& req, int prn) {
  for (const ChanRequest& c : req.chan_assign)
    if (c.sv == prn) return cfg.aided_delay_ms;
  for (uint16_t s : req.search_list0)
    if (s == prn) return cfg.aided_delay_ms;
  for (uint16_t s : req.search_list1)
    if (s == prn) return cfg.search_delay_ms;
  return cfg.blind_delay_ms;
}

double Sim_Frame_Sync_From(double tx) { return (std::floor((tx + 1.5) / 6.0) + 1.0) * 6.0; }

ChanReport Sim_Chan_Report(const SimChanSignal& s) {
  const uint32_t age = s.age_ms;
  const bool bit_sync = age >= kSimBitSyncMs;
  const bool frame_sync = s.frame_sync;
  double travel = s.travel;
  if (!frame_sync) {
    // Known only within a millisecond (a data bit with bit sync): the rest is the
    // baseband's own guess of a 70 ms travel time.
    const double q = bit_sync ? 0.020 : 0.001;
    travel += std::round((0.070 - travel) / q) * q;
  }
  // The code phase from the receiver time's own period, so that the small travel time keeps
  // its precision (the SV time itself, near a week's end, holds only centimetres).
  double rx = std::fmod(s.rx_time, kWeek);
  if (rx < 0) rx += kWeek;
  if (rx < travel) rx += kWeek;
  int32_t period = static_cast<int32_t>(std::floor((rx - travel) / 1.5));
  double in_period = (rx - period * 1.5) - travel;
  if (in_period < 0) {
    --period;
    in_period += 1.5;
  } else if (in_period >= 1.5) {
    ++period;
    in_period -= 1.5;
  }
  ChanReport r;
  r.channel = static_cast<uint8_t>(s.channel);
  r.sv = static_cast<uint8_t>(s.sv);
  r.level = static_cast<uint8_t>(std::clamp(s.level, 0.0, 255.0));
  r.ref_level = kSimRefLevel;
  r.lock = static_cast<uint8_t>(std::min<uint32_t>(64, 16 + age / 50));
  // Bit 0 (a suspect signal) stays clear: the simulated signals are clean.
  uint16_t bits = 0x00A;
  if (age >= 500) bits = 0x03E;
  if (age >= 1500) bits = 0x8FE | 0x200;
  if (frame_sync) bits |= 0x100;
  r.status_bits = bits;
  r.state = age >= 1500 ? 5 : 4;
  const uint16_t lock = static_cast<uint16_t>(std::min<uint32_t>(age, 65535));
  r.lock_a = r.lock_b = r.lock_c = lock;
  r.lock_d = static_cast<int16_t>(std::min<uint32_t>(age, 32767));
  const double chips = in_period * 1.023e6;
  r.period_count = period % 403200;
  r.chip_count = static_cast<int32_t>(std::floor(chips));
  r.code_frac = static_cast<uint16_t>(std::min(65535.0, std::round((chips - r.chip_count) * 65536.0)));
  r.doppler = static_cast<int32_t>(std::lround(s.doppler * 65536.0));
  const double carrier = s.carrier;
  const double whole = std::floor(carrier);
  r.carrier_cycles = static_cast<int32_t>(static_cast<int64_t>(whole));
  r.carrier_frac = static_cast<uint16_t>(std::min(65535.0, std::floor((carrier - whole) * 65536.0)));
  return r;
}

void Sim_Nav_Subframe(const RinexNavFile& nav, const SimIonoCounts& iono, int week, int prn, int channel,
                      double tx_prev, double tx_now, EpochReports* out) {
  const double boundary = std::floor(tx_now / 6.0) * 6.0;
  if (!(boundary > tx_prev) || boundary <= 0) return;
  const int64_t count = static_cast<int64_t>(boundary / 6.0) % 100800;  // HOW count of the next subframe
  const int64_t sf_start = (count + 100800 - 1) % 100800;
  const int id = static_cast<int>(sf_start % 5) + 1;
  const int page = static_cast<int>((sf_start / 5) % 25) + 1;
  NavEncSubframe sf{};
  bool have = false;
  const RinexNavEph* e = Sim_Select_Eph(nav.eph, prn, week, tx_now);
  if (id <= 3) {
    if (e == nullptr) return;
    NavEncEph enc;
    NavEnc_From_Rinex(*e, &enc);
    // Subframe 1 carries the week of its transmission, not the week of the set's toe: a set sent
    // before the week's turn for a toe after it (the 00:00 set, from 22:00 on Saturday) still says
    // the old week.
    enc.week = week + static_cast<int>(std::floor((boundary - 6.0) / kWeek));
    NavEncSubframe three[3];
    NavEnc_Ephemeris(enc, static_cast<uint32_t>(count - (id - 1)), three);
    sf = three[id - 1];
    have = true;
  } else {
    int alm_sv = 0;
    if (id == 5 && page <= 24) alm_sv = page;
    if (id == 4) alm_sv = Sf4AlmanacSv(page);
    const uint32_t how = static_cast<uint32_t>(count);
    if (alm_sv != 0) {
      const RinexNavEph* a = Sim_Select_Eph(nav.eph, alm_sv, week, tx_now);
      if (a == nullptr) return;
      NavEncAlm alm;
      alm.sv = alm_sv;
      alm.e = a->e;
      alm.toa = static_cast<int>(std::round(a->toe / 4096.0)) * 4096 % 602112;
      const double n = std::sqrt(3.986005e14 / std::pow(a->sqrt_a, 6)) + a->delta_n;
      alm.m0 = std::remainder(a->m0 + n * (alm.toa - a->toe), 2 * kPi);
      alm.delta_i = a->i0 - 0.3 * kPi;
      alm.omega_dot = a->omega_dot;
      alm.sqrt_a = a->sqrt_a;
      alm.omega0 = a->omega0 + a->omega_dot * (alm.toa - a->toe);
      alm.omega = a->omega;
      alm.af0 = a->af0;
      alm.af1 = a->af1;
      NavEnc_Almanac_Page(alm, how, &sf);
      have = true;
    } else if (id == 4 && page == 18) {
      NavEncIonoUtc p;
      for (int i = 0; i < 4; ++i) {
        p.alpha[i] = iono.alpha[i];
        p.beta[i] = iono.beta[i];
      }
      NavEnc_Utc_From_Header(nav.header, &p);  // a header beyond the fields leaves the counts 0
      Sim_Page_Leap_Counts(nav.header, week * kWeek + boundary - 6.0, &p);
      NavEnc_Iono_Utc_Page(p, how, &sf);
      have = true;
    } else if (page == 25) {
      const uint8_t health[24] = {};
      if (id == 5) {
        const int toa_count = static_cast<int>(std::round(std::fmod(tx_now, kWeek) / 4096.0)) % 147;
        NavEnc_Health_1_24_Page(toa_count, week % 256, health, how, &sf);
      } else {
        NavEnc_Health_25_32_Page(health, how, &sf);
      }
      have = true;
    }
  }
  if (!have) return;
  SubframeWords words{};
  if (NavEnc_Decode_Subframe(sf, &words) != 0) return;
  SubframeReport r;
  r.channel = static_cast<uint8_t>(channel);
  r.byte1 = static_cast<uint8_t>(prn);  // the SV of the subframe
  for (int i = 0; i < 10; ++i) r.words[i] = words.words[i] & 0xFFFFFF;
  out->subframes.push_back(r);
}

}  // namespace bbsim
