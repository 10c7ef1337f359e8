#include "engine/program/host_fix_output.h"

#include <cmath>
#include <cstring>

#include "ce/kernel.h"
#include "ce/systime.h"
#include "engine/program/host_commands.h"
#include "engine/link_host/host_services_ce.h"
#include "engine/program/host_state.h"
#include "engine/sentences/host_sentence.h"
#include "engine/sentences/nmea_sentences.h"
#include "engine/base/engine_constants.h"
#include "engine/timegeo/geo_datum.h"
#include "engine/timegeo/gps_time.h"

namespace {

constexpr double kRadToDeg = 57.295779513082195;
constexpr double kThreeSvMaxHacc = 30.0;   // m
constexpr double kSettledMaxVacc = 150.0;  // m: a settled fix with a vertical figure beyond this is 2-D

}  // namespace

int Host_Fix_Find_Channel(const HostFixView* v, int sv) {
  for (int ch = 0; ch < kHostFixChannels; ++ch) {
    if (v->chan_sv[ch] == sv && sv != 0) return ch;
  }
  return -1;
}

int Host_Fix_Find_Tracking(const HostFixView* v, int sv) {
  for (int ch = 0; ch < kHostFixChannels; ++ch) {
    if (sv != 0 && v->chan_sv[ch] == sv && v->chan_state[ch] > 3 && v->chan_level[ch] != 0) return ch;
  }
  return -1;
}

int Host_Grade_Fix(const HostFixView* v, uint8_t* mode_out) {
  const int g = v->pos_grade;
  int mode = g > 4 ? 3 : (g == 4 ? 2 : 1);
  bool changed = false;
  bool rejected = false;
  const double H = v->h_acc;
  const double V = v->v_acc;
  const uint8_t K = v->start_check_state;
  const bool settled = K == 0 || K > 7;
  if (mode == 3 && V > (settled ? kSettledMaxVacc : 3500.0)) {
    mode = 2;
    changed = true;
  }
  // A height known no better than that is an assumed one (a start's held height, its ranges not yet
  // measuring it), and H carries its spread as a three-satellite fix's does: such a fix is given
  // only when H is within the three-satellite fix's 30 m, settled or not. Four ranges of a hot start
  // whose time was not yet set to the millisecond left the height 367 m loose at the stored fix's,
  // 180 m below the receiver, and the fix, H 71 m, was 32 m off.
  if (V > kSettledMaxVacc && H > kThreeSvMaxHacc) mode = 1;
  if (settled) {
    if (v->three_sv_count == 0) {
      if (H > (v->low_acc_flag ? 200.0 : 100.0)) rejected = true;
    } else {
      if (v->three_sv_count <= 4) mode = 1;
      // A fix from three satellites holds an assumed height whose spread covers the heights of
      // the land, and its horizontal figure H carries that spread: it is given only when H is
      // within 30 m, whatever the operating mode.
      if (H > kThreeSvMaxHacc) mode = 1;
      if (H > 500.0) rejected = true;
    }
  } else if (H > 3000.0 || v->start_check_result == 1) {
    if (mode != 1) rejected = true;
    mode = 1;
  }
  // A fix whose own geometry does not carry it (HDOP over the limit, printed as the sentence's
  // 99.99 cap) is no fix, however small the filter's figures.
  if (mode > 1 && v->hdop > kMaxFixHdop) rejected = true;
  if (rejected) {
    mode = 1;
    changed = true;
  }
  if (v->ttff == 0 && v->store_start_check == 1 &&
      (v->height < kLowestGroundHeightM || v->height > 18000.0 || H > 70.0)) {
    if (mode != 1) changed = true;
    mode = 1;
  }
  *mode_out = static_cast<uint8_t>(mode);
  return changed ? 1 : 0;
}

int Host_Build_FixReport(const HostFixView* v, FixReport* out) {
  if (out == nullptr || v == nullptr) return -1;
  std::memset(out, 0, sizeof *out);
  out->kind = 0;
  out->length = kFixReportLength;

  // Time.
  const double offset = v->utc_offset;
  out->leap_seconds = static_cast<int16_t>(std::lround(offset));
  // The stamp in whole milliseconds: a time a hair under a millisecond is that millisecond.
  int64_t tow_ms = v->tow >= 0 && v->tow < kWeekSeconds ? std::llround(v->tow * 1000.0) : 0;
  int16_t week = static_cast<int16_t>(v->week);
  if (tow_ms >= static_cast<int64_t>(kSecondsPerWeek) * 1000) {
    tow_ms -= static_cast<int64_t>(kSecondsPerWeek) * 1000;
    ++week;
  }
  const uint32_t whole = static_cast<uint32_t>(tow_ms / 1000);
  out->gps_week = week;
  out->gps_second = whole;
  out->milliseconds = static_cast<uint16_t>(tow_ms % 1000);
  const int64_t gps_seconds = static_cast<int64_t>(week) * kSecondsPerWeek + whole;
  // A leap second inserted into UTC is the 61st second of the minute before the new day's.
  const bool inserted = v->leap_second != 0 && gps_seconds == v->leap_second;
  const int64_t unix_seconds = gps_seconds + kGpsEpochUnix - out->leap_seconds - (inserted ? 1 : 0);
  HostCalRecord cal;
  Host_Split_Time(unix_seconds, &cal);
  if (inserted) cal.second = 60;
  out->year = static_cast<uint16_t>(cal.year);
  out->month = static_cast<uint8_t>(cal.month);
  out->day = static_cast<uint8_t>(cal.day);
  out->hour = static_cast<uint8_t>(cal.hour);
  out->minute = static_cast<uint8_t>(cal.minute);
  out->second = static_cast<uint8_t>(cal.second);

  // Mode and quality.
  Host_Grade_Fix(v, &out->fix_mode);
  if (out->fix_mode < 2) {
    out->quality = v->pos_grade == 1 ? 6 : 0;
  } else {
    out->quality = v->differential ? 2 : 1;
  }

  // Position.
  out->altitude = v->height - v->geoid_sep;
  double lat = v->lat, lon = v->lon, height = v->height;
  if (v->datum != 0) {
    GeoDatum datum;
    Geo_Set_Datum(&datum, v->datum, &v->user_datum);
    GeoLLH llh;
    Geo_Conv_ECEF_To_LLH(v->ecef, &datum, &llh);
    lat = llh.lat;
    lon = llh.lon;
    height = llh.height;
  }
  out->latitude = lat * kRadToDeg;
  out->longitude = lon * kRadToDeg;
  out->height = height;

  out->clock_bias = v->clock_bias;
  out->clock_drift = v->clock_drift;
  out->speed = v->speed;
  out->vertical_speed = v->vertical_speed;
  out->course = v->course;
  out->pdop = v->pdop;
  out->hdop = v->hdop;
  out->vdop = v->vdop;
  out->fourth_dop = v->fourth_dop;
  std::memcpy(out->accuracy, v->accuracy, sizeof out->accuracy);
  out->diff_age = v->diff_age;
  out->diff_station = v->diff_station;
  out->dgps_mode = v->dgps_mode;

  // Used list.
  if (v->pos_grade != 0) {
    for (int ch = 0; ch < kHostFixChannels && out->used_count < kFixReportMaxSv; ++ch) {
      if (v->chan_used[ch] == 0) continue;
      const int n = Host_Nmea_Sv_Number(v->chan_sv[ch]);
      if (n != 0) out->used_list[out->used_count++] = static_cast<uint8_t>(n);
    }
  }

  // In-view list, highest elevation first (stable).
  int order[kHostFixChannels];
  int count = 0;
  for (int i = 0; i < v->view_count && i < kHostFixChannels; ++i) {
    if (v->view_sv[i] != 0) order[count++] = i;
  }
  for (int i = 1; i < count; ++i) {
    const int key = order[i];
    int j = i - 1;
    while (j >= 0 && v->view_elev[order[j]] < v->view_elev[key]) {
      order[j + 1] = order[j];
      --j;
    }
    order[j + 1] = key;
  }
  out->in_view_count = static_cast<uint8_t>(count);
  for (int k = 0; k < count; ++k) {
    const int i = order[k];
    out->in_view_list[k] = static_cast<uint8_t>(Host_Nmea_Sv_Number(v->view_sv[i]));
    out->elevation[k] = v->view_elev[i];
    out->azimuth[k] = v->view_azim[i];
    uint8_t level = 0;
    for (int ch = 0; ch < kHostFixChannels; ++ch) {
      if (v->chan_sv[ch] == v->view_sv[i] && v->chan_state[ch] > 3 && v->chan_level[ch] != 0) {
        level = v->chan_level[ch] < 4 ? 1 : static_cast<uint8_t>(v->chan_level[ch] - 3);
      }
    }
    out->signal_level[k] = level;
  }
  return 0;
}

int Host_Set_Clock_From_Fix() {
  // A fix held up on the line would set the clock behind by as long as it was held.
  if (!Epoch_Lag_On_Time(&Host_State()->epoch_lag)) return 0;
  HostFixView view;
  Host_Get_Fix_View(&view);
  FixReport r;
  // The clock has no 61st second: it is set at the next fix.
  if (Host_Build_FixReport(&view, &r) != 0 || r.fix_mode != 3 || r.second > 59) return 0;
  ce::SYSTEMTIME st{};
  st.wYear = static_cast<ce::WORD>(r.year + 1900);
  st.wMonth = static_cast<ce::WORD>(r.month + 1);
  st.wDay = r.day;
  st.wHour = r.hour;
  st.wMinute = r.minute;
  st.wSecond = r.second;
  st.wMilliseconds = r.milliseconds;
  return ce::SetSystemTime(&st) ? 1 : 0;
}
