/*
 * Decides which satellites need an orbit prediction and runs the work in small steps. PlanSv
 * compares the archived ephemerides with the stored prediction; Orb_Count_Due and Orb_Predict_Sv
 * act on its plan, one to count the work, the other to fit or extend. Orb_Step_Pass handles one
 * satellite per call with a budget of one day and keeps its place in the context between calls, so
 * a three-day prediction grows over several passes.
 */
#include "engine/orb/orb_pass.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/orb/orb_archive.h"
#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_driver.h"
#include "engine/orb/orb_ext_eph.h"
#include "engine/orb/orb_prediction_file.h"

namespace p = orb::pass;

namespace {

// Week 2200 becomes 1176, which gives 711244800 s plus the seconds. The callers take a result of 0
// as time unknown and skip their expiry tests.
int64_t ModuleTime(int week, int seconds) {
  return static_cast<int64_t>(Orb_Module_Week(week)) * orb::kSecondsPerWeek + seconds;
}

// What the archive and the stored prediction say about one satellite.
struct SvPlan {
  OrbPredictionTrailer trailer;
  int span = 0;  // result of the span selection
  int32_t newest = 0;
  bool new_fit = false;
};

bool PlanSv(OrbContext& ctx, int sv, OrbArchiveRecord* record, SvPlan* plan) {
  if (!Orb_Arc_Read_Sv(ctx, sv, record)) {
    return false;
  }
  if (!Orb_Pred_Read_Trailer(ctx, sv, &plan->trailer)) {
    plan->trailer = OrbPredictionTrailer{};
  }
  plan->span = Orb_Arc_Select_Span(ctx, sv, record);
  if (plan->span != 0) {
    plan->newest = record->entry[record->span_newest].time;
    // The cast avoids overflow in the difference. With the last fit at 700000, a newest entry at
    // 707200 calls for a new fit and one at 707199 does not, unless no arc is stored.
    plan->new_fit =
        static_cast<int64_t>(plan->newest) - record->last_fit >= p::kNewFitGap || plan->trailer.arc_count == 0;
  }
  return true;
}

}  // namespace

int Orb_Module_Week(int week) { return week >= orb::kModuleWeekOffset ? week - orb::kModuleWeekOffset : week; }

int Orb_Accept_Eph(OrbContext& ctx, int sv, const uint32_t words[orb::bcast::kWords]) {
  if (ctx.state >= kOrbDisabled || sv < 1 || sv > orb::store::kSatellites || words == nullptr ||
      ctx.sv_mask[sv - 1] == 0) {
    return 0;
  }
  Orb_Arc_Store_Eph(ctx, sv, words);
  return 0;
}

int Orb_Put_Eph(OrbContext& ctx, int sv, const uint32_t words[orb::bcast::kWords]) {
  return Orb_Accept_Eph(ctx, sv, words);
}

int Orb_Count_Due(OrbContext& ctx, int week, int seconds) {
  if (ctx.state >= kOrbDisabled) {
    return 0;
  }
  auto record = std::make_unique<OrbArchiveRecord>();
  const int64_t t = ModuleTime(week, seconds);
  const bool known = t > 0;
  int count = 0;
  for (int sv = 1; sv <= orb::store::kSatellites; ++sv) {
    SvPlan plan;
    if (!PlanSv(ctx, sv, record.get(), &plan)) {
      // An unreadable archive record ends the count with what was found so far.
      break;
    }
    const OrbPredictionTrailer& tr = plan.trailer;
    bool due = tr.arc_count > 0 && tr.days < p::kMaxDays;
    if (!due && plan.span != 0 && plan.new_fit) {
      due = true;
    }
    if (known) {
      // Counting can change the archive: a span awaiting a fit is expired here once its newest
      // entry is more than two days old.
      if (plan.span != 0 && plan.new_fit && t - plan.newest > p::kSpanExpiry) {
        due = false;
        Orb_Arc_Expire_Span(ctx, sv, record.get());
      } else if (tr.arc_count > 0 && !plan.new_fit && t - tr.start >= p::kPredictionExpiry) {
        // A prediction that started 80 hours ago or more is not extended; only a new fit replaces
        // it.
        due = false;
      }
    }
    count += due ? 1 : 0;
  }
  return count;
}

int Orb_Get_Due_Count(OrbContext& ctx, int week, int seconds) { return Orb_Count_Due(ctx, week, seconds); }

int Orb_Predict_Sv(OrbContext& ctx, int sv, int week, int seconds, int budget) {
  if (ctx.state >= kOrbDisabled || sv < 1 || sv > orb::store::kSatellites || budget <= 0) {
    return 0;
  }
  auto record = std::make_unique<OrbArchiveRecord>();
  // Cleared before planning so that Orb_Step_Pass does not see an earlier satellite's flag.
  ctx.new_fit_flag = 0;
  SvPlan plan;
  if (!PlanSv(ctx, sv, record.get(), &plan)) {
    return 0;
  }
  const OrbPredictionTrailer& tr = plan.trailer;
  const bool new_fit = plan.span != 0 && plan.new_fit;
  if (new_fit) {
    ctx.new_fit_flag = 1;
  }
  // The driver's kinds: 0 a revolution or more, 1 one entry, 2 a shorter span.
  const int single = plan.span == orb::arc::kSpanSingle ? 1 : plan.span == orb::arc::kSpanShort ? 2 : 0;
  const int64_t t = ModuleTime(week, seconds);
  if (t < 0) {
    return 0;
  }
  if (t > 0) {
    if (new_fit && t - plan.newest > p::kSpanExpiry) {
      Orb_Arc_Expire_Span(ctx, sv, record.get());
      return 0;
    }
    if (!new_fit && tr.arc_count > 0 && t - tr.start >= p::kPredictionExpiry) {
      return 0;
    }
  }
  auto buffer = std::make_unique<OrbPredictionRecord>();
  int mode = kOrbNewFit;
  int result = 0;
  double days = 0.0;
  if (new_fit) {
    // A fit on one entry or a short span predicts a single day, yet buffer->days is set to 3, the
    // count at which no extension is due.
    const int d = single ? 1 : std::min(budget, p::kMaxDays);
    buffer->new_fit = 1;
    buffer->days = static_cast<uint8_t>(single ? p::kMaxDays : d);
    days = d;
    result = d;
  } else if (tr.arc_count > 0) {
    if (tr.days >= p::kMaxDays) {
      return tr.days == p::kMaxDays ? p::kMaxDays : 0;
    }
    // The total stops at 3 days: 2 stored with a budget of 2 adds 1.
    const int add = tr.days + budget > p::kMaxDays ? p::kMaxDays - tr.days : budget;
    mode = kOrbExtend;
    buffer->new_fit = 0;
    buffer->days = static_cast<uint8_t>(add);
    days = add;
    result = tr.days + add;
  } else {
    return 0;
  }
  const int ok = Orb_Predict_Orbit(ctx, sv, record.get(), buffer.get(), mode, single, days);
  if (ok == 0) {
    if (mode == kOrbNewFit) {
      // A failed fit cuts the span to its newest entry and writes a zero trailer; a failed
      // extension does neither.
      Orb_Arc_Shrink_To_Newest(ctx, sv, record.get());
      Orb_Pred_Write_Trailer(ctx, sv, 0, 0, 0);
    }
    return 0;
  }
  if (mode == kOrbNewFit) {
    // Saved only after success, so a failed fit is not recorded as done.
    record->last_fit = plan.newest;
    Orb_Arc_Save_Last_Fit(ctx, sv, *record);
  }
  return result;
}

int Orb_Step_Pass(OrbContext& ctx, int week, int seconds) {
  if (ctx.state >= kOrbDisabled) {
    return 1;
  }
  OrbPassState& ps = ctx.prediction.pass;
  if (ps.cursor == 0 && ps.in_pass == 0) {
    // The order is rebuilt only with a known time, since the hours left depend on it.
    if ((ps.new_fit_seen == 1 || ps.order_built == 0) && !(week == 0 && seconds == 0)) {
      uint8_t hours[32] = {};
      Orb_Pred_Hours_Left(ctx, Orb_Module_Week(week), seconds, hours);
      for (int i = 0; i < 32; ++i) {
        ps.order[i] = static_cast<uint8_t>(i + 1);
      }
      // Satellites with the fewest hours left go first, ties in number order: hours 5, 0, 0 for
      // satellites 1 to 3 give 2, 3, 1.
      std::stable_sort(ps.order.begin(), ps.order.end(),
                       [&](uint8_t a, uint8_t b) { return hours[a - 1] < hours[b - 1]; });
    }
    ps.new_fit_seen = 0;
    ps.order_built = 1;
    ps.in_pass = 1;
  }
  if (ps.cursor < 32) {
    const int result = Orb_Predict_Sv(ctx, ps.order[ps.cursor], week, seconds, 1);
    if (ps.new_fit_seen == 0 && ctx.new_fit_flag == 1) {
      ps.new_fit_seen = 1;
    }
    // 1 or 2 days may still grow, so another pass is wanted; 3 is complete, and 0 means nothing
    // was done.
    if (result == 1 || result == 2) {
      ps.work_done = 1;
    }
    ++ps.cursor;
    return 0;
  }
  // The 33rd call closes the pass. It returns 0 when work_done asks for another pass, which the
  // next call starts, and otherwise 1.
  ps.cursor = 0;
  ps.in_pass = 0;
  if (ps.work_done == 1) {
    ps.work_done = 0;
    return 0;
  }
  return 1;
}

int Orb_Run_Step(OrbContext& ctx, int week, int seconds) { return Orb_Step_Pass(ctx, week, seconds); }

int Orb_Read_Avail(OrbContext& ctx, int week, int seconds, uint8_t hours[32]) {
  // Zeroed before the state check so that a disabled engine leaves no old hours in the output.
  std::memset(hours, 0, 32);
  if (ctx.state >= kOrbDisabled) {
    return 0;
  }
  Orb_Pred_Hours_Left(ctx, Orb_Module_Week(week), seconds, hours);
  return 1;
}

int Orb_Get_Avail(OrbContext& ctx, int week, int seconds, uint8_t hours[32]) {
  return Orb_Read_Avail(ctx, week, seconds, hours);
}

int Orb_Get_Ext_Eph(OrbContext& ctx, int sv, int week, int seconds, uint8_t record[48]) {
  return Orb_Build_Ext_Eph(ctx, sv, week, seconds, record);
}
