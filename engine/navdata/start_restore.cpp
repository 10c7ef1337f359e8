/*
 * Rebuilds the receiver's starting state from the non-volatile image: navigation data, time, clock
 * drift, position and the first search plan. The steps depend on each other. Nav_Restore_Store
 * comes first, since the time restore uses its UTC parameters and fills in extended ephemerides
 * only where it found none. The drift and position restores then need rx to judge the age of what
 * was saved, and their results pass through Pos_Put_Restored_Fix into the fix from which
 * Acq_Reset_Start_Plan derives the search window.
 */
#include "engine/navdata/start_restore.h"

#include <cmath>
#include <cstring>

#include "engine/store/core_time.h"
#include "engine/base/engine_context.h"
#include "engine/store/nv_records.h"
#include "engine/base/acq_records.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/eph_slot_store.h"
#include "engine/timegeo/geoid.h"
#include "engine/timegeo/gps_time.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/base/acq_plan.h"
#include "engine/solution/nav_fix.h"
#include "engine/solution/pos_derive.h"

// Indexed by time class 0-11, in seconds; the values must keep falling, as Time_Class_After
// compares against the midpoints between neighbours.
const double kTimeClassUncertainty[12] = {999, 600, 60, 10, 3, 1, 0.3, 0.1, 0.03, 0.01, 0.003, 0.001};

namespace {
constexpr double kDegToRad = kGpsPi / 180.0;
}  // namespace

// A record is taken only when it can be read and its gps_seconds is not 0; otherwise the entry in
// nav stays as it was.
void Nav_Restore_Store(NavDataStore* nav, const NvImage* nv) {
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    const int32_t i = sv - 1;
    RawEphRecord eph{};
    if (Nv_Get_Eph(nv, sv, &eph) && eph.gps_seconds != 0) {
      nav->eph[i] = eph;
      nav->eph_valid[i] = 1;
      nav->eph_state[i] = kEphStateBroadcast;
    }
    RawAlmRecord alm{};
    if (Nv_Get_Alm(nv, sv, &alm) && alm.gps_seconds != 0) {
      nav->alm[i] = alm;
      nav->alm_valid[i] = 1;
      nav->alm_state[i] = 1;
    }
  }
  // Without a stored list every SV counts as usable, so the first search plan is not left empty.
  if (!Nv_Get_SV_Usable(nv, nav->usable)) std::memset(nav->usable, 1, sizeof nav->usable);
  uint32_t masks[3];
  if (Nv_Get_SV_Masks(nv, masks)) {
    nav->fresh_eph_mask = masks[0];
    nav->aid_exclude_mask = masks[1];
    nav->commit_exclude_mask = masks[2];
  }
  UtcParams utc{};
  if (Nv_Get_UTC_Param(nv, &utc) && utc.gps_seconds != 0) {
    nav->utc = utc;
    nav->utc_valid = 1;
  }
  IonoParams iono{};
  if (Nv_Get_Iono(nv, &iono) && iono.gps_seconds != 0) {
    nav->iono = iono;
    nav->iono_valid = 1;
  }
}

// Both values lie outside the range of real angles in degrees, so they mark a direction as not yet
// known.
void Sv_Reset_Az_El(SvAzElTable* t) {
  for (int32_t i = 0; i < kNumSv; ++i) {
    t->elev[i] = -99;
    t->azim[i] = -400;
  }
  t->count = 0;
}

int32_t Time_Class_After(int32_t c, int64_t elapsed) {
  // A clock up to 30 s behind the stored setting is tolerated and treated as no time elapsed;
  // anything further back gives class 0.
  if (c < 1 || c > 11 || elapsed < -30) return 0;
  if (elapsed < 0) elapsed = 0;
  // The uncertainty grows by 20 microseconds per second. Class 6 after a day gives 0.3 + 1.728 =
  // 2.028, just above the class 5 midpoint of 2.0, so the result is 4. Beyond 799.5 s no class is
  // left.
  const double u = kTimeClassUncertainty[c] + static_cast<double>(elapsed) * 2e-5;
  for (int32_t g = 11; g >= 1; --g)
    if (u <= (kTimeClassUncertainty[g - 1] + kTimeClassUncertainty[g]) / 2) return g;
  return 0;
}

void Time_Restore_From_Host(const NvImage* nv, EphSlotStore* slots, NavDataStore* nav, RxTime* rx, uint32_t dsp_tick,
                            const HostClockReading* clock, uint16_t screening_word, TimeRestoreOut* out) {
  *out = TimeRestoreOut{};
  rx->tick = dsp_tick;
  int16_t week = 0;
  double tow = 0.0;
  int32_t time_class = 0;
  if (clock && clock->available) {
    const TimeClockState offset{Nv_Get_Host_Clock_Offset(nv)};
    UtcCalendar cal{};
    Time_Get_UTC_Calendar(&offset, clock->utc_seconds, clock->millis, &cal);
    Time_Calendar_To_GPS(2000 + cal.year2000, cal.month, cal.day, cal.hour, cal.minute,
                         cal.second + cal.millis / 1000.0, &week, &tow);
    const double leap = Time_Calc_UTC_Offset(nav->utc_valid ? &nav->utc : nullptr, week, tow + 14.0);
    Time_Add_Sec_To_TOW(leap, &tow, &week);
    int set_week = 0;
    uint32_t set_seconds = 0, set_class = 0;
    double correction = 0.0;
    // Without a stored clock setting time_class stays 0, and the test below keeps the host time
    // out of rx, though it is still reported in out.
    if (Nv_Get_Clock_Set_Time(nv, &set_week, &set_seconds, &set_class, &correction) && std::isfinite(correction)) {
      Time_Add_Sec_To_TOW(correction, &tow, &week);
      const int64_t now = static_cast<int64_t>(week) * kSecondsPerWeek + static_cast<int64_t>(tow);
      const int64_t elapsed = now - (static_cast<int64_t>(set_week) * kSecondsPerWeek + set_seconds);
      time_class = Time_Class_After(static_cast<int32_t>(set_class), elapsed);
    }
    out->host_gps_seconds = static_cast<int64_t>(week) * kSecondsPerWeek + static_cast<int64_t>(tow);
  }
  out->screening_word = static_cast<uint16_t>(screening_word | 0x0002u);
  if (week > 1024 && week < kGpsWeekMaxValid && time_class >= 1) {
    rx->valid = 1;
    rx->week = week;
    rx->tow = tow;
    rx->time_class = time_class;
  }
  out->chan_raw_time = dsp_tick;
  if (slots) Nav_Load_Change_Kinds(slots);
  if (!rx->valid || !slots) return;
  // Extended ephemerides for SVs without any; the time class is left as it is:
  // a prediction says nothing about the receiver's time.
  const int64_t now = static_cast<int64_t>(rx->week) * kSecondsPerWeek + static_cast<int64_t>(rx->tow);
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    const int32_t i = sv - 1;
    // An ephemeris restored from broadcast data is kept; extended ones only fill the gaps, and
    // need a valid time to be chosen by.
    if (nav->eph_state[i] != kEphStateNone) continue;
    RawEphRecord rec{};
    if (!Nav_Get_Ext_Eph(slots, nv, sv, now, &rec) || rec.gps_seconds <= 0) continue;
    nav->eph[i] = rec;
    nav->eph_valid[i] = 1;
    nav->eph_state[i] = kEphStateExtended;
    nav->ext_injected_mask |= 1u << i;
    ++out->ext_eph_count;
  }
}

ClockDriftRestore Time_Restore_Clk_Drift(const NvImage* nv, RxTime* rx, EngineSettings* settings, int32_t tcxo_ppb) {
  const double r = tcxo_ppb == 2500 ? 4000.0 : 2000.0;
  ClockDriftRestore out{0.0, static_cast<float>(r * 1e-9)};
  uint32_t stamp = 0;
  double drift = 0.0;
  // The bound on the drift is 5e-6 for the smaller r and 7e-6 for the larger; a stored value of
  // exactly 0 counts as none.
  const bool accepted = Nv_Get_Clk_Drift(nv, &stamp, &drift) && std::isfinite(drift) && drift != 0.0 &&
                        std::fabs(drift) < (r + 3000.0) * 1e-9;
  if (accepted) {
    if (rx->valid && rx->week > 1024 && rx->time_class > 0) {
      const double now = rx->week * kWeekSeconds + std::floor(rx->tow);
      const double age = now - stamp;
      if (age < 31449600.0 && age > 1209600.0) {
        // Between 14 and 364 days f runs from 0 to 1, fading the drift to 0 and widening the
        // uncertainty to the default. At 189 days f is 0.5, so with r = 2000 half the drift is
        // left and the uncertainty is 1.25e-6.
        const double f = (age - 1209600.0) * 3.3068783e-8;
        out.drift = drift * (1.0 - f);
        out.uncertainty = static_cast<float>((r - 500.0) * 1e-9 * f + 5e-7);
      } else if (age <= 1209600.0) {
        out.drift = drift;
        out.uncertainty = static_cast<float>(age > 899.0 ? 5e-7 : 1.75e-7);
      }
    } else {
      // The age cannot be judged without time, so the drift is kept with the wider of the two
      // recent uncertainties.
      out.drift = drift;
      out.uncertainty = 5e-7f;
    }
  }
  settings->clock_drift = out.drift;
  settings->clock_drift_sigma = out.uncertainty;
  // Start-of-run dynamics and the periodic-mode error limits.
  settings->dyn_mode = 2;
  settings->h_limit = 600.0f;
  settings->v_limit = 1000.0f;
  settings->forced_fix = 0;
  settings->dyn_mode_lock = 0;
  settings->inconsistency_latch = 0;
  return out;
}

void Pos_Restore_Position(const NvImage* nv, RxTime* rx, const ClockDriftRestore* drift, double cfg_lat_deg,
                          double cfg_lon_deg, PositionRestore* out) {
  *out = PositionRestore{};
  rx->clock_rate = drift->drift;
  out->drift_term = drift->uncertainty * 99930816.0;
  uint8_t source = 0;
  uint32_t stamp = 0;
  double lat = 0, lon = 0, h = 0;
  bool known = false;
  if (Nv_Get_Pos_LLH(nv, &source, &stamp, &lat, &lon, &h) && std::isfinite(lat) && std::isfinite(lon) &&
      std::isfinite(h)) {
    if (rx->valid && rx->time_class >= 1 && rx->week >= 1025) {
      const double age = rx->week * kWeekSeconds + rx->tow - stamp;
      // A stored position counts as known only if its age can be told and is under 30 days;
      // otherwise it still serves as a starting point, with the larger variance.
      known = age >= -10.0 && age < 2592000.0;
    }
  } else {
    lat = cfg_lat_deg * kDegToRad;
    lon = cfg_lon_deg * kDegToRad;
    h = 0.0;
    if (!std::isfinite(lat) || !std::isfinite(lon)) lat = lon = 0.0;
  }
  if (std::fabs(lon) > kGpsPi) lon = 0.0;
  out->llh = GeoLLH{lat, lon, h};
  const double above_geoid = h - Geo_Get_Geoid_Sep(&out->llh);
  // A height more than 200 m below or 18000 m above the geoid is replaced, and the position then
  // no longer counts as known.
  if (above_geoid < -200.0 || above_geoid > 18000.0) {
    out->llh.height = 500.0;
    known = false;
  }
  Geo_Conv_LLH_To_ECEF(&out->llh, &kWgs84Datum, out->ecef);
  out->known = known ? 1 : 0;
  out->variance = known ? 1000000.0 : 9999000.0;
}

// Sigmas of 1000 m give h = 7431.7 and a range of 3 * 8745 = 26235. The sigmas of an unknown
// position, about 3162 m, push h past 20500 and select the full 65000.
void Acq_Calc_Start_Window(double sigma_1, double sigma_2, double drift, uint32_t* range_hz, int32_t* freq_offset_hz) {
  const double h = std::sqrt(sigma_1 * sigma_1 + sigma_2 * sigma_2) * 5.255035;
  *range_hz = (std::isfinite(h) && h < 20500.0) ? 3u * static_cast<uint32_t>(h + 1313.7589) : 65000u;
  *freq_offset_hz = std::fabs(drift) < 2.0799532822993235e-5 ? static_cast<int32_t>(drift * -1575420000.0) : 0;
}

void Pos_Put_Restored_Fix(const PositionRestore* pos, const ClockDriftRestore* drift, NavFix* fix) {
  fix->new_fix = 0;
  fix->pos_grade = 0;
  fix->vel_grade = 0;
  fix->fix_mode = 0;
  fix->valid = pos->known;
  fix->restored = pos->known;
  PosSolution& sol = fix->sol;
  sol = PosSolution{};
  for (int32_t i = 0; i < 3; ++i) sol.pos[i] = pos->ecef[i];
  sol.clk_drift = drift->drift;
  Pos_Derive_LLH_Vel(&sol);
  // The position exactly as restored (the derivation goes through ECEF).
  sol.lat = pos->llh.lat;
  sol.lon = pos->llh.lon;
  sol.hgt = pos->llh.height;
  const float sigma = static_cast<float>(std::sqrt(pos->variance));
  for (int32_t i = 0; i < 3; ++i) {
    fix->pos_sigma[i] = sigma;
    fix->vel_sigma[i] = 99.9f;
  }
  fix->acc[NAV_ACC_NORTH] = fix->acc[NAV_ACC_EAST] = fix->acc[NAV_ACC_VERT] = sigma;
  // Two equal axes combine to sqrt(2) and three to sqrt(3) times the sigma: 1000 m becomes about
  // 1414 and 1732 m.
  fix->acc[NAV_ACC_HORIZ] = static_cast<float>(std::sqrt(2.0 * pos->variance));
  fix->acc[NAV_ACC_3D] = static_cast<float>(std::sqrt(3.0 * pos->variance));
  fix->acc[NAV_ACC_DRIFT] = static_cast<float>(pos->drift_term);
}

void Acq_Reset_Start_Plan(const NavFix* fix, const NavDataStore* nav, AcqSearchPlan* plan) {
  uint32_t range = 0;
  int32_t offset = 0;
  Acq_Calc_Start_Window(fix->pos_sigma[0], fix->pos_sigma[1], fix->sol.clk_drift, &range, &offset);
  // Both casts fit: the range peaks at 3 * 21813 = 65439, and the drift limit keeps the offset
  // below 32768 in size.
  plan->doppler_half = static_cast<uint16_t>(range);
  plan->doppler_centre = static_cast<int16_t>(offset);
  std::memset(plan->slots, 0, sizeof plan->slots);
  std::memset(plan->slot_map, -1, sizeof plan->slot_map);
  plan->used_slots = 0;
  // The lists are filled with the end mark first, so the entries written from the front below stay
  // terminated.
  std::memset(plan->direct, kAcqListEnd, sizeof plan->direct);
  std::memset(plan->candidate, kAcqListEnd, sizeof plan->candidate);
  plan->direct_count = plan->candidate_count = plan->below_count = plan->excluded_count = 0;
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    if (nav->usable[sv - 1] == 1) {
      plan->candidate[plan->candidate_count++] = static_cast<uint8_t>(sv);
      plan->assign[sv - 1] = 0;
    } else {
      plan->assign[sv - 1] = 3;
      ++plan->excluded_count;
    }
  }
}
