/*
 * Copies engine records into the self-contained inputs of the SBAS stage and GEO selection, so
 * that those work without the engine's own types. Each fill function first resets its output,
 * which means fields it does not set hold their defaults and nothing survives from an earlier
 * epoch. Values are narrowed, wrapped or cut to the target's range on the way. The last two
 * functions convert a GEO record to and from its stored form and must stay mirror images.
 */
#include "engine/stages/sbas_views.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "engine/link/dsp_reports.h"
#include "engine/base/engine_context.h"
#include "engine/store/nv_records.h"
#include "engine/base/acq_records.h"
#include "engine/base/engine_constants.h"
#include "engine/navmsg/sv_state.h"
#include "engine/solution/nav_fix.h"

namespace {
constexpr double kWeekSec = kWeekSeconds;

double Wrap_Week(double t) {
  if (!std::isfinite(t)) return 0.0;
  t = std::fmod(t, kWeekSec);
  return t < 0.0 ? t + kWeekSec : t;
}

// Saturates where a plain cast would wrap: 300 gives 255 and not 44, and -4 gives 0.
uint8_t Clamp_U8(int32_t v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }
}  // namespace

void Sbas_Fill_Fix_View(const NavFix& fix, SbasFixView* out) {
  *out = SbasFixView{};
  const PosSolution& s = fix.sol;
  out->valid = fix.valid;
  out->fix_mode = Clamp_U8(fix.fix_mode);
  out->pos_grade = Clamp_U8(fix.pos_grade);
  out->vel_grade = Clamp_U8(fix.vel_grade);
  for (int i = 0; i < 3; ++i) {
    out->ecef[i] = s.pos[i];
    out->vel[i] = s.vel[i];
  }
  out->lat = s.lat;
  out->lon = s.lon;
  out->height = s.hgt;
  out->clock_bias = s.clk_bias;
  out->clock_drift = s.clk_drift;
  out->rx_tow = Wrap_Week(s.tow);
  // Taking off the clock bias can cross the week boundary, so the difference is wrapped again:
  // 0.0001 s with a bias of 0.0002 s gives 604799.9999.
  out->tow = Wrap_Week(s.tow - s.clk_bias);
  out->tick = s.tick;
  out->h_acc = fix.acc[NAV_ACC_HORIZ];
  out->v_sd = fix.acc[NAV_ACC_VERT];
  out->cb_acc = fix.acc[NAV_ACC_CLK];
  out->speed_acc = fix.acc[NAV_ACC_SPEED];
  out->drift_acc = fix.acc[NAV_ACC_DRIFT];
  for (int c = 0; c < 16; ++c) {
    out->chan_sv[c] = fix.chan_sv[c];
    out->chan_state[c] = Clamp_U8(fix.chan_state[c]);
    out->cn0[c] = fix.chan_cn0[c];
  }
}

void Sbas_Fill_Sv_View(const SvStateTable& states, const uint8_t* eph_state, const SvAzElTable& az_el,
                       SbasSvView* out) {
  *out = SbasSvView{};
  for (int v = 0; v < kSbasNumSv; ++v) {
    const SvState& st = states.sv[v];
    out->iode[v] = st.iod;
    // The source is recoded as 1 for ephemeris, 2 for almanac and 0 for anything else.
    out->source[v] = st.source_kind == kSvSourceEphemeris ? 1 : st.source_kind == kSvSourceAlmanac ? 2 : 0;
    for (int i = 0; i < 3; ++i) out->pos[v][i] = st.pos[i];
    out->eph_state[v] = eph_state != nullptr ? eph_state[v] : 0;
    out->el_deg[v] = az_el.elev[v];
    out->az_deg[v] = az_el.azim[v];
  }
}

void Sbas_Fill_Msg_Batch(const DspSbasMsgSet& set, SbasMsgBatch* out) {
  static_assert(sizeof(DspSbasEntry) == sizeof(SbasMsgRecord), "one 36-byte SBAS entry");
  *out = SbasMsgBatch{};
  // The cut keeps count within the msg array. The loop below copies each slot regardless of count,
  // so a reader has to go by count.
  out->count = set.count > kSbasMaxMsgsPerEpoch ? kSbasMaxMsgsPerEpoch : set.count;
  out->tick = set.time;
  for (int i = 0; i < kSbasMaxMsgsPerEpoch; ++i) {
    const DspSbasEntry& e = set.entries[i];
    SbasMsgRecord& m = out->msg[i];
    m.valid = e.valid;
    m.spare = e.byte1;
    m.error = e.error;
    m.geo_prn = e.prn;
    m.rx_time = e.time;
    m.type = e.type;
    std::memcpy(m.data, e.msg, sizeof m.data);
  }
}

void Sbas_Fill_Chan_Raw_View(const DspChanRaw& raw, uint32_t tick, const uint8_t* geo_report, SbasChanRawView* out) {
  *out = SbasChanRawView{};
  out->tick = tick;
  for (int c = 0; c < 16; ++c) {
    const DspChanStatus& st = raw.status[c];
    out->ch[c].prn = st.sv;
    out->ch[c].level = st.level;
    out->ch[c].state = static_cast<uint16_t>(st.state);
    out->ch[c].lock_time = st.lock_a;
    out->ch[c].doppler_q16 = raw.meas[c].doppler;
  }
  if (geo_report != nullptr) {
    out->new_geo_report = 1;
    out->rep_prn = geo_report[2];
    // The count is little-endian and signed: bytes 0xFE 0xFF read as 0xFFFE, which is -2.
    out->rep_count = static_cast<int16_t>(Le_Get_U16(geo_report + 3));
  }
}

void Sbas_Fill_Geo_Settings(const EngineSettings& set, SbasGeoSettings* out) {
  *out = SbasGeoSettings{};
  out->sbas_on = set.sbas_on;
  out->test_flag = static_cast<int32_t>(set.sbas_test_flag);
  out->sbas_prn = set.sbas_prn;
  out->dgps_mode = set.dgps_mode;
  out->dyn_mode = set.dyn_mode;
  out->mismatch_flag = set.doppler_mismatch;
  out->turn_flag = set.turn_flag;
  out->vehicle_flag = set.vehicle_flag;
}

int Sbas_Nv_Geo_From_Record(const NvSbasGeo& rec, SbasNvGeo* out) {
  *out = SbasNvGeo{};
  for (int i = 0; i < 3; ++i) {
    const float v = std::bit_cast<float>(rec.word[i]);
    // Both numbers of an axis are tested before either is used. A failure on the third axis also
    // clears the two already copied, so the caller never gets a partly filled position.
    if (!std::isfinite(rec.value[i]) || !std::isfinite(v)) {
      *out = SbasNvGeo{};
      return 0;
    }
    out->pos[i] = rec.value[i];
    out->vel[i] = v;
  }
  out->stamp = rec.stamp;
  return 1;
}

void Sbas_Nv_Geo_To_Record(uint8_t prn, uint32_t stamp, const double pos[3], const float vel[3], NvSbasGeo* out) {
  *out = NvSbasGeo{};
  out->prn = prn;
  out->stamp = stamp;
  for (int i = 0; i < 3; ++i) {
    out->value[i] = pos[i];
    // The bits are kept as they are, with no numeric conversion: 1.0f is stored as 0x3F800000.
    // Finite values are checked on reading back, not here.
    out->word[i] = std::bit_cast<uint32_t>(vel[i]);
  }
}
