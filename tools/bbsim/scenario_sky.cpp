#include "tools/bbsim/scenario_sky.h"

#include <algorithm>
#include <cmath>

#include "tools/bbsim/scenario_orbit.h"
#include "tools/testsupport/nav_encoder.h"

namespace bbsim {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kLambda = kSimLightSpeed / kSimL1Hz;
constexpr double kWeek = 604800.0;

void EcefToLlh(const double p[3], double* lat, double* lon, double* h) {
    const double a = 6378137.0, f = 1.0 / 298.257223563, e2 = f * (2 - f);
    const double r = std::hypot(p[0], p[1]);
    *lon = std::atan2(p[1], p[0]);
    double la = std::atan2(p[2], r * (1 - e2));
    double hh = 0;
    for (int i = 0; i < 8; ++i) {
        const double n = a / std::sqrt(1 - e2 * std::sin(la) * std::sin(la));
        hh = r / std::cos(la) - n;
        la = std::atan2(p[2], r * (1 - e2 * n / (n + hh)));
    }
    *lat = la;
    *h = hh;
}

// Subframe 4 pages that carry the almanacs of SVs 25-32.
int Sf4AlmanacSv(int page) {
    switch (page) {
        case 2: return 25;
        case 3: return 26;
        case 4: return 27;
        case 5: return 28;
        case 7: return 29;
        case 8: return 30;
        case 9: return 31;
        case 10: return 32;
        default: return 0;
    }
}

}  // namespace

bool SkyScenario::Init(const ScenarioConfig& cfg, std::string* error) {
    cfg_ = cfg;
    if (!cfg.obs_path.empty()) {
        *error = "recorded observations (--obs) are not supported by this simulator build";
        return false;
    }
    if (!cfg.nav_path.empty()) {
        if (!Rinex_Read_Nav(cfg.nav_path, &nav_, error)) return false;
        if (nav_.eph.empty()) {
            *error = "no GPS ephemerides in " + cfg.nav_path;
            return false;
        }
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
        const double toe = std::floor(cfg_.start_sow / 7200.0) * 7200.0;
        Sim_Synthetic_Constellation(cfg_.start_week, toe, &nav_);
    }
    iono_ = Sim_Iono_From_Header(nav_.header.alpha, nav_.header.beta);
    rng_.seed(cfg.seed);
    return true;
}

int64_t SkyScenario::StartUtcMs() const {
    // GPS-UTC and the GPS second from which it holds (1999-2017).
    static constexpr struct {
        int64_t from_gps_s;
        int leap;
    } kLeaps[] = {{599184013, 13}, {820108814, 14}, {914803215, 15}, {1025136016, 16}, {1119744017, 17},
                  {1167264018, 18}};
    const double gps_s = cfg_.start_week * kWeek + cfg_.start_sow;
    int leap = 13;
    if (nav_.header.has_leap) {
        leap = nav_.header.leap_seconds;
    } else {
        for (const auto& l : kLeaps)
            if (gps_s >= static_cast<double>(l.from_gps_s)) leap = l.leap;
    }
    constexpr int64_t kGpsEpochUnixMs = 315964800000;
    return kGpsEpochUnixMs + static_cast<int64_t>(std::llround((gps_s - leap) * 1000.0));
}

double SkyScenario::TrueTime(double rx_time) const {
    const double dt = rx_time - cfg_.start_sow;
    return rx_time - (cfg_.clock_bias + cfg_.clock_drift * dt);
}

void SkyScenario::RxPosition(double gps_time, double pos[3]) const {
    const double dt = gps_time - cfg_.start_sow;
    for (int i = 0; i < 3; ++i) pos[i] = cfg_.truth[i] + cfg_.velocity[i] * dt;
}

bool SkyScenario::Signal(int prn, double rx_time, SimChanTruth* out) const {
    const int week = cfg_.start_week;
    const RinexNavEph* e = Sim_Select_Eph(nav_.eph, prn, week, rx_time);
    if (e == nullptr) return false;
    auto pseudorange = [&](double t_rx, SimChanTruth* s) {
        const double gps = TrueTime(t_rx);
        double rx[3];
        RxPosition(gps, rx);
        double tau = 0.075;
        SimSvPos sv{};
        double rot[3] = {0, 0, 0};
        for (int it = 0; it < 6; ++it) {
            Sim_Sv_Position(*e, week, gps - tau, &sv);
            const double th = kSimEarthRate * tau;
            rot[0] = std::cos(th) * sv.pos[0] + std::sin(th) * sv.pos[1];
            rot[1] = -std::sin(th) * sv.pos[0] + std::cos(th) * sv.pos[1];
            rot[2] = sv.pos[2];
            const double d = std::sqrt((rot[0] - rx[0]) * (rot[0] - rx[0]) + (rot[1] - rx[1]) * (rot[1] - rx[1]) +
                                       (rot[2] - rx[2]) * (rot[2] - rx[2]));
            tau = d / kSimLightSpeed;
        }
        double lat, lon, h;
        EcefToLlh(rx, &lat, &lon, &h);
        const double d[3] = {rot[0] - rx[0], rot[1] - rx[1], rot[2] - rx[2]};
        const double n = -std::sin(lat) * std::cos(lon) * d[0] - std::sin(lat) * std::sin(lon) * d[1] +
                         std::cos(lat) * d[2];
        const double east = -std::sin(lon) * d[0] + std::cos(lon) * d[1];
        const double up = std::cos(lat) * std::cos(lon) * d[0] + std::cos(lat) * std::sin(lon) * d[1] +
                          std::sin(lat) * d[2];
        const double range = tau * kSimLightSpeed;
        s->elevation = std::asin(up / range);
        s->azimuth = std::atan2(east, n);
        if (s->azimuth < 0) s->azimuth += 2 * kPi;
        s->range = range;
        s->sv_clock = sv.clock;
        for (int i = 0; i < 3; ++i) s->sv_pos[i] = rot[i];
        const double el = std::max(s->elevation, 0.0);
        s->iono = Sim_Iono_Delay(iono_, lat, lon, s->azimuth, el, gps);
        s->tropo = Sim_Tropo_Delay(el, h);
        const double rx_clock = t_rx - gps;
        return range + kSimLightSpeed * (rx_clock - sv.clock) + s->iono + s->tropo;
    };
    out->sv = static_cast<uint8_t>(prn);
    out->pseudorange = pseudorange(rx_time, out);
    SimChanTruth a, b;
    const double h = 0.05;
    const double rate = (pseudorange(rx_time + h, &a) - pseudorange(rx_time - h, &b)) / (2 * h);
    out->doppler = -rate / kLambda;
    return true;
}

bool SkyScenario::Searched(const EngineRequests& req, int prn) const {
    for (const ChanRequest& c : req.chan_assign)
        if (c.sv == prn) return true;
    for (uint16_t s : req.search_list0)
        if (s == prn) return true;
    return false;
}

void SkyScenario::Track(uint32_t tick, const EngineRequests& req) {
    const double rx_time = truth_.rx_time;
    const double mask = cfg_.mask_deg * kPi / 180.0;
    for (int prn = 1; prn <= 32; ++prn) {
        SimChanTruth s;
        const bool have = Signal(prn, rx_time, &s);
        int ch = -1;
        for (int i = 0; i < 16; ++i)
            if (chans_[i].sv == prn) ch = i;
        if (!have || s.elevation < mask - 0.02) {
            visible_since_[prn] = 0;
            if (ch >= 0) chans_[ch] = Chan{};
            continue;
        }
        if (s.elevation < mask) continue;
        if (visible_since_[prn] == 0) visible_since_[prn] = tick == 0 ? 1 : tick;
        if (ch >= 0) continue;
        const uint32_t seen = tick - visible_since_[prn];
        const uint32_t due = Searched(req, prn) ? cfg_.aided_delay_ms : cfg_.blind_delay_ms;
        if (seen < due) continue;
        for (int i = 0; i < 16; ++i) {
            if (chans_[i].sv != 0) continue;
            chans_[i] = Chan{};
            chans_[i].sv = static_cast<uint8_t>(prn);
            chans_[i].acq_tick = tick;
            const double tx = rx_time - s.pseudorange / kSimLightSpeed;
            chans_[i].frame_at = (std::floor((tx + 1.5) / 6.0) + 1.0) * 6.0;
            chans_[i].carrier_int = static_cast<int64_t>(rng_() % 100000) - 50000;
            break;
        }
    }
}

void SkyScenario::Subframes(int ch, double tx_prev, double tx_now, EpochReports* out) {
    const int prn = chans_[ch].sv;
    const double boundary = std::floor(tx_now / 6.0) * 6.0;
    if (!(boundary > tx_prev) || boundary <= 0) return;
    const int64_t count = static_cast<int64_t>(boundary / 6.0) % 100800;  // HOW count of the next subframe
    const int64_t sf_start = (count + 100800 - 1) % 100800;
    const int id = static_cast<int>(sf_start % 5) + 1;
    const int page = static_cast<int>((sf_start / 5) % 25) + 1;
    const int week = cfg_.start_week;
    NavEncSubframe sf{};
    bool have = false;
    const RinexNavEph* e = Sim_Select_Eph(nav_.eph, prn, week, tx_now);
    if (id <= 3) {
        if (e == nullptr) return;
        NavEncEph enc;
        NavEnc_From_Rinex(*e, &enc);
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
            const RinexNavEph* a = Sim_Select_Eph(nav_.eph, alm_sv, week, tx_now);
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
                p.alpha[i] = iono_.alpha[i];
                p.beta[i] = iono_.beta[i];
            }
            p.a0 = static_cast<int32_t>(std::round(nav_.header.a0 / 0x1p-30));
            p.a1 = static_cast<int32_t>(std::round(nav_.header.a1 / 0x1p-50));
            p.tot = nav_.header.tot / 4096;
            p.wnt = nav_.header.wnt % 256;
            p.dt_ls = p.dt_lsf = nav_.header.leap_seconds;
            p.wn_lsf = p.wnt;
            p.dn = 1;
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
    r.channel = static_cast<uint8_t>(ch);
    for (int i = 0; i < 10; ++i) r.words[i] = words.words[i] & 0xFFFFFF;
    out->subframes.push_back(r);
}

void SkyScenario::Epoch(uint32_t tick, const EngineRequests& requests, EpochReports* out) {
    if (!started_) {
        started_ = true;
        tick0_ = tick;
    }
    truth_ = SimTruth{};
    truth_.tick = tick;
    truth_.week = cfg_.start_week;
    truth_.rx_time = cfg_.start_sow + static_cast<double>(tick - tick0_) * 1e-3;
    truth_.gps_time = TrueTime(truth_.rx_time);
    truth_.clock_bias = truth_.rx_time - truth_.gps_time;
    truth_.clock_drift = cfg_.clock_drift;
    RxPosition(truth_.gps_time, truth_.pos);
    out->status_time = tick;
    out->subframe_time = tick;
    out->status_byte = 0;
    Track(tick, requests);
    const double noise_pr = cfg_.noise_m;
    const double noise_dop = cfg_.noise_m * 0.1;
    for (int ch = 0; ch < 16; ++ch) {
        Chan& c = chans_[ch];
        if (c.sv == 0) continue;
        SimChanTruth s;
        if (!Signal(c.sv, truth_.rx_time, &s)) continue;
        const double pr = s.pseudorange + (noise_pr > 0 ? noise_pr * gauss_(rng_) : 0.0);
        const double dop = s.doppler + (noise_dop > 0 ? noise_dop * gauss_(rng_) : 0.0);
        double tx = truth_.rx_time - pr / kSimLightSpeed;  // SV time of the code being received
        const uint32_t age = tick - c.acq_tick;
        const bool bit_sync = age >= 1500;
        const bool frame_sync = bit_sync && tx >= c.frame_at;
        s.frame_sync = frame_sync;
        truth_.chan[ch] = s;
        if (bit_sync && c.last_tx >= 0) Subframes(ch, c.last_tx, tx, out);
        c.last_tx = tx;
        if (!frame_sync) {
            // Known only within a millisecond (a data bit with bit sync): the rest is the
            // baseband's own guess of a 70 ms travel time.
            const double q = bit_sync ? 0.020 : 0.001;
            const double guess = truth_.rx_time - 0.070;
            tx -= std::round((tx - guess) / q) * q;
        }
        tx = std::fmod(tx, kWeek);
        if (tx < 0) tx += kWeek;
        ChanReport r;
        r.channel = static_cast<uint8_t>(ch);
        r.sv = c.sv;
        const double level = 34.0 + 14.0 * std::sin(std::max(s.elevation, 0.0));
        r.level = static_cast<uint8_t>(level);
        r.ref_level = r.level;
        r.lock = static_cast<uint8_t>(std::min<uint32_t>(64, 16 + age / 50));
        uint16_t bits = 0x00B;
        if (age >= 500) bits = 0x03F;
        if (age >= 1500) bits = 0x8FF | 0x200;
        if (frame_sync) bits |= 0x100;
        r.status_bits = bits;
        r.state = age >= 1500 ? 5 : 4;
        const uint16_t lock = static_cast<uint16_t>(std::min<uint32_t>(age, 65535));
        r.lock_a = r.lock_b = r.lock_c = lock;
        r.lock_d = static_cast<int16_t>(std::min<uint32_t>(age, 32767));
        const int32_t period = static_cast<int32_t>(std::floor(tx / 1.5));
        const double chips = (tx - period * 1.5) * 1.023e6;
        r.period_count = period % 403200;
        r.chip_count = static_cast<int32_t>(std::floor(chips));
        r.code_frac = static_cast<uint16_t>(std::min(65535.0, std::floor((chips - r.chip_count) * 65536.0)));
        r.doppler = static_cast<int32_t>(std::lround(dop * 65536.0));
        const double carrier = (s.pseudorange - 2.0 * s.iono) / kLambda + static_cast<double>(c.carrier_int);
        const double whole = std::floor(carrier);
        r.carrier_cycles = static_cast<int32_t>(static_cast<int64_t>(whole));
        r.carrier_frac = static_cast<uint16_t>(std::min(65535.0, std::floor((carrier - whole) * 65536.0)));
        out->channels.push_back(r);
    }
}

}  // namespace bbsim
