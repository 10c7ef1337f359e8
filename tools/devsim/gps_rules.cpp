#include "tools/devsim/gps_rules.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "engine/base/engine_constants.h"
#include "tools/devsim/gps_course.h"
#include "tools/devsim/nmea_contract.h"

namespace devsim {
namespace {

constexpr double kWorstQ1M = 30;
constexpr double kClaimUereM = 5;  // a claim: HDOP times this
constexpr double kClaimOrder = 10;
constexpr double kFirstFixS = 120;        // from power-on
constexpr double kAgainS = 60;            // from a fault's end; the longest run without a fix
constexpr double kBootS = 15;             // a fault at a boot stage or a byte of the boot ends by then
constexpr double kMaxQuietS = 5;          // the longest time without a set
constexpr double kCourseMinSpeedMps = 5;  // slower, a course may be held or drift
// Sharper, a car circles a few metres across, and a coasting filter's velocity (a few epochs
// lost) points anywhere round the circle: the course is not judged.
constexpr double kCourseMaxTurnDegS = 30;

std::string Text(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

bool IsFix(const GgaFix& f) { return f.quality == 1 || f.quality == 2; }

// Whether each GGA of the port's text, in order, carries a time.
std::vector<bool> GgaTimed(const std::string& port_text) {
  std::vector<bool> timed;
  for (size_t at = port_text.find("GGA,"); at != std::string::npos; at = port_text.find("GGA,", at + 4)) {
    if (at < 3 || port_text[at - 3] != '$') continue;
    timed.push_back(at + 4 < port_text.size() && port_text[at + 4] != ',');
  }
  return timed;
}

}  // namespace

std::vector<GpsFaultSpan> GpsRules_Spans(const GpsSearchRun& run) {
  // The boot ends kBootS after the last silence that holds it up: one from its start, or one
  // that begins before it is over (a silence from power-on keeps the baseband in its boot loader).
  std::vector<const GpsSearchFault*> timed;
  for (const GpsSearchFault& f : run.faults)
    if (f.kind == GpsSearchFault::Kind::kMute && f.stage < 0 && f.byte < 0) timed.push_back(&f);
  std::sort(timed.begin(), timed.end(),
            [](const GpsSearchFault* a, const GpsSearchFault* b) { return a->start_s < b->start_s; });
  double boot_end_s = kBootS;
  for (const GpsSearchFault* f : timed)
    if (f->start_s <= boot_end_s) boot_end_s = std::max(boot_end_s, f->start_s + f->length_s + kBootS);
  // A silence at a boot stage holds the boot at that stage, and the next stage comes only after it:
  // the stages' silences follow one another (one each way at the same stage overlap).
  std::map<int, double> stage_hold_s;
  for (const GpsSearchFault& f : run.faults)
    if (f.kind == GpsSearchFault::Kind::kMute && f.stage >= 0)
      stage_hold_s[f.stage] = std::max(stage_hold_s[f.stage], f.length_s);
  for (const auto& [stage, hold_s] : stage_hold_s) boot_end_s += hold_s;
  std::vector<GpsFaultSpan> spans;
  for (const GpsSearchFault& f : run.faults) {
    GpsFaultSpan s;
    const bool in_boot = f.stage >= 0 || f.byte >= 0;
    s.start_s = in_boot ? 0 : f.start_s;
    switch (f.kind) {
      case GpsSearchFault::Kind::kLose:
        if (f.length_s <= 0) continue;  // to the end: the reports flow all along
        s.end_s = s.start_s + f.length_s;
        s.stops_reports = false;
        break;
      case GpsSearchFault::Kind::kMute:
        // A stage's silence is in the boot's end already.
        s.end_s = in_boot ? boot_end_s : s.start_s + f.length_s;
        break;
      case GpsSearchFault::Kind::kDelay:
        s.end_s = (in_boot ? boot_end_s : s.start_s) + f.length_s;
        break;
      case GpsSearchFault::Kind::kReset:
      case GpsSearchFault::Kind::kCorrupt:
        s.end_s = in_boot ? boot_end_s : s.start_s;
        break;
    }
    spans.push_back(s);
  }
  return spans;
}

std::vector<GpsRuleBreach> GpsRules_Check(const std::string& port_text, const std::vector<GgaFix>& ggas,
                                          const GpsRunFacts& facts) {
  std::vector<GpsRuleBreach> out;
  std::vector<double> fix_s;
  const std::vector<bool> timed = GgaTimed(port_text);
  for (size_t i = 0; i < ggas.size(); ++i) {
    const GgaFix& f = ggas[i];
    if (!IsFix(f)) continue;
    fix_s.push_back(f.device_s);
    // A fix's HDOP is its own geometry's: one beyond what a fix can be trusted at is no fix.
    if (f.has_hdop && f.hdop > kMaxFixHdop)
      out.push_back({"geometry", f.device_s, Text("a quality-%.0f fix at HDOP %.2f", f.quality, f.hdop)});
    // A fix without a time cannot be placed on a moving receiver's path: the sentence contract
    // names it.
    const bool has_time = f.has_time || (timed.size() == ggas.size() && timed[i]);
    if (f.quality != 1 || !f.has_error || !has_time) continue;
    const double h = std::hypot(f.north_m, f.east_m);
    if (h > kWorstQ1M)
      out.push_back({"accuracy", f.device_s, Text("a quality-1 fix %.1f m off horizontally (HDOP %.2f)", h, f.hdop)});
    if (f.has_hdop && f.hdop > 0 && h > kClaimOrder * f.hdop * kClaimUereM)
      out.push_back({"claim", f.device_s,
                     Text("a quality-1 fix %.1f m off, %.1f times its claim of %.1f m", h, h / (f.hdop * kClaimUereM),
                          f.hdop * kClaimUereM)});
  }
  // The course of a quality-1 fix is that of its own velocity: a fix moving at speed with the
  // course of an earlier one (or none) draws the car's arrow the wrong way.
  for (const GpsCourseReading& r : GpsCourse_Read(port_text, ggas)) {
    if (r.quality != 1 || !r.has_truth || r.true_speed_mps <= kCourseMinSpeedMps ||
        GpsCourse_Turn_Deg_S(r) > kCourseMaxTurnDegS)
      continue;
    const double err = GpsCourse_Error_Deg(r), allowed = GpsCourse_Allowed_Deg(r);
    if (std::fabs(err) > allowed)
      out.push_back({"course", r.device_s,
                     Text("a quality-1 fix's course %.1f deg off the true %.1f deg at %.1f m/s", err, r.true_course_deg,
                          r.true_speed_mps)});
  }
  // The first fix: within two minutes of the reports flowing from power-on. A fault that stops
  // the reports before then gives the time it took back, and leaves at least a minute after its end.
  std::vector<GpsFaultSpan> spans = facts.faults;
  std::sort(spans.begin(), spans.end(),
            [](const GpsFaultSpan& a, const GpsFaultSpan& b) { return a.start_s < b.start_s; });
  double first_due = kFirstFixS, counted_to = 0;
  for (const GpsFaultSpan& s : spans) {
    if (!s.stops_reports || s.start_s > first_due) continue;
    const double from = std::max(s.start_s, counted_to);  // overlapping spans count once
    if (s.end_s > from) first_due += s.end_s - from;
    counted_to = std::max(counted_to, s.end_s);
    first_due = std::max(first_due, s.end_s + kAgainS);
  }
  const auto fix_in = [&fix_s](double from, double to) {
    return std::any_of(fix_s.begin(), fix_s.end(), [&](double t) { return t >= from && t <= to; });
  };
  const bool no_first = first_due <= facts.seconds && !fix_in(0, first_due);
  if (no_first) out.push_back({"first fix", first_due, Text("no fix within %.0f s of power-on", first_due)});
  // A fix again within a minute of each fault's end (not before the first fix is due). A fault
  // that ends inside a silence (a reset while the engine's commands are lost) ends with it; a
  // silence that begins in that minute moves it on by its length, as for the first fix.
  for (const GpsFaultSpan& s : spans) {
    double end_s = s.end_s;
    for (bool longer = true; longer;) {
      longer = false;
      for (const GpsFaultSpan& t : spans) {
        if (t.stops_reports && t.start_s <= end_s && t.end_s > end_s) {
          end_s = t.end_s;
          longer = true;
        }
      }
    }
    // A later silence that begins before the fix is due gives the time it stops the reports back.
    double again_due = end_s + kAgainS, counted = end_s;
    for (const GpsFaultSpan& t : spans) {
      if (!t.stops_reports || t.start_s < end_s || t.start_s > again_due) continue;
      const double from = std::max(t.start_s, counted);
      if (t.end_s > from) again_due += t.end_s - from;
      counted = std::max(counted, t.end_s);
    }
    const double due = std::max(again_due, first_due);
    if (no_first && due == first_due) continue;  // the first fix's breach says it
    if (due <= facts.seconds && !fix_in(end_s, due))
      out.push_back({"fix again", due, Text("no fix from the fault's end at %.1f s to %.1f s", end_s, due)});
  }
  // After the first fix, no minute without one outside the faults' spans.
  if (!fix_s.empty()) {
    std::vector<double> marks = fix_s;
    marks.push_back(facts.seconds);
    for (size_t i = 1; i < marks.size(); ++i) {
      // The stretch between two fixes, less the faults' spans that cover part of it.
      double from = marks[i - 1];
      const double to = marks[i];
      for (const GpsFaultSpan& s : spans) {
        if (!s.stops_reports || s.end_s + kAgainS <= from || s.start_s >= to) continue;
        if (s.start_s - from > kAgainS) break;
        from = std::max(from, s.end_s + kAgainS);
      }
      if (to - from > kAgainS)
        out.push_back({"fix gap", to, Text("no fix from %.1f s to %.1f s while the reports flow", from, to)});
    }
  }
  if (facts.status != 1)
    out.push_back({"status", facts.seconds, Text("the engine's status is %.0f at the end, not running", facts.status)});
  NmeaContractOptions contract;
  for (const GgaFix& f : ggas) contract.gga_device_s.push_back(f.device_s);
  contract.max_quiet_s = kMaxQuietS;
  contract.run_end_s = facts.seconds;
  contract.start_s = 0;
  for (const std::string& b : Nmea_Check_Contract(port_text, contract).breaches) out.push_back({"sentences", 0, b});
  return out;
}

}  // namespace devsim
