/*
 * Rebuilds the control state in three steps after clearing it: fix time, SV list, then last fix.
 * Each step reads its own stored record and leaves the cleared values in place when that record is
 * missing or unusable. The age of each record against the current time decides the age classes and
 * the recent-fix flag, which either the first or the last step can set.
 */
#include "engine/navdata/ctl_restore.h"

#include <cmath>
#include <cstring>

#include "engine/base/engine_context.h"
#include "engine/store/nv_records.h"
#include "engine/base/dsp_ctl_state.h"
#include "engine/base/engine_constants.h"

namespace {

// Age in seconds of a GPS-seconds stamp, or a huge age when the time is unknown.
double AgeOf(int64_t now, double stamp) { return now > 0 ? static_cast<double>(now) - stamp : 1e12; }

void RestoreFixTime(const NvImage* nv, int64_t now, DspCtlState* ctl) {
  NvFixTime ft{};
  double age = 1e12;
  if (Nv_Get_Fix_Time(nv, &ft) && ft.grade != 0 && std::isfinite(ft.tow)) {
    ctl->fix_week = ft.week;
    ctl->fix_tow = ft.tow;
    ctl->fix_grade = ft.grade;
    ctl->fix_tick = ft.tick;
    age = AgeOf(now, ft.week * kWeekSeconds + ft.tow);
  }
  // Here 0 is the freshest class, and an unknown time or missing record gives 2 through the 1e12
  // age. An age of 3600 s gives 1.
  ctl->fix_age_class = age > 7200.0 ? 2 : age > 1800.0 ? 1 : 0;
  // The absolute value also accepts a stamp up to 30 s ahead of the current time.
  if (std::fabs(age) <= 30.0) ctl->recent_fix = 1;
}

void RestoreSvList(const NvImage* nv, int64_t now, DspCtlState* ctl) {
  NvSvList list{};
  if (!Nv_Get_SV_List(nv, &list) || list.count <= 0 || !std::isfinite(list.tow)) return;
  // Longer stored lists are cut to their first 16 entries.
  const int n = list.count > 16 ? 16 : list.count;
  ctl->sv_list_count = static_cast<uint8_t>(n);
  for (int i = 0; i < n; ++i) {
    ctl->sv_list[i] = list.sv[i];
    ctl->sv_list_level[i] = list.level[i];
  }
  ctl->sv_list_week = list.week;
  ctl->sv_list_tow = list.tow;
  const double age = AgeOf(now, list.week * kWeekSeconds + list.tow);
  // The scale runs opposite to fix_age_class: 2 is the freshest, and an unknown time gives 0.
  ctl->sv_list_age_class = age <= 1800.0 ? 2 : age <= 7200.0 ? 1 : 0;
}

void RestoreLastFix(const NvImage* nv, int64_t now, DspCtlState* ctl, EngineSettings* settings) {
  NvLastFix lf{};
  // A drift of exactly zero counts as no stored fix, so neither the speed nor the dynamic mode is
  // restored.
  if (!Nv_Get_Last_Fix(nv, &lf) || lf.drift == 0.0 || !std::isfinite(lf.drift)) return;
  const float v = std::isfinite(lf.speed) ? lf.speed : 0.0f;
  ctl->last_fix_stamp = lf.stamp;
  ctl->last_fix_speed = v;
  for (int i = 0; i < 3; ++i) ctl->last_fix_vel[i] = std::isfinite(lf.velocity[i]) ? lf.velocity[i] : 0.0;
  ctl->drift = lf.drift;
  ctl->drift_stamp = lf.stamp;
  // A speed of 100 gives mode 5; below 30 the mode already in the settings is kept.
  if (v > 300.0f && v < 515.0f)
    settings->dyn_mode = 7;
  else if (v > 150.0f)
    settings->dyn_mode = 6;
  else if (v > 50.0f)
    settings->dyn_mode = 5;
  else if (v >= 30.0f)
    settings->dyn_mode = 4;
  if (std::fabs(AgeOf(now, lf.stamp)) <= 15.0 && v < 1.0f) ctl->recent_fix = 1;
}

}  // namespace

int32_t Ctl_Restore_From_Store(const NvImage* nv, int64_t now, uint8_t sbas_on, DspCtlState* ctl,
                               EngineSettings* settings) {
  // Everything but the operating-mode byte, which the start-up set before the first epoch.
  const uint8_t mode_flags_hi = ctl->mode_flags_hi;
  // Must come before the restore steps, which write only the fields they have data for and rely on
  // zeros elsewhere.
  std::memset(ctl, 0, sizeof *ctl);
  ctl->mode_flags_hi = mode_flags_hi;
  ctl->state_value = -1;
  ctl->last_code = -1;
  ctl->chnl_word = kCtlChnlWordStart;
  RestoreFixTime(nv, now, ctl);
  RestoreSvList(nv, now, ctl);
  RestoreLastFix(nv, now, ctl, settings);
  ctl->level = sbas_on ? 2 : 0;
  return ctl->level;
}
