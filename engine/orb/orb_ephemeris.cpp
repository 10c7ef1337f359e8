/*
 * Evaluates Chebyshev series from buffered ephemeris records to give states of the Sun, Moon and
 * planets. A body request selects the items it needs, the record reader evaluates them into the
 * shared reader state, and the results are combined into target minus centre. Sun and Moon
 * positions pass through a cache of three equally spaced nodes with quadratic interpolation, so
 * most nearby epochs need no record access. Calls on one context share the reader's polynomials
 * and results and must not overlap.
 */
#include "engine/orb/orb_ephemeris.h"

#include <array>
#include <cmath>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_le.h"

namespace e = orb::eph;

namespace {

constexpr int kStatusOutside = 14;
constexpr int kStatusAtEnd = 15;
constexpr int kStatusNotBuffered = 16;
constexpr int kStatusNoNutations = 17;
constexpr int kStatusNoLibrations = 18;
constexpr int kStatusMoonMode = 19;
constexpr int kStatusSunMode = 32;
constexpr int kLibrationSlot = 12;

struct ItemLayout {
  int32_t start = 0;  // 1-based
  int32_t count = 0;
  int32_t sub_intervals = 0;
};

// Ordinary items have their three numbers in separate header arrays; the librations have theirs in
// consecutive words.
ItemLayout Item(const uint8_t* h, int item) {
  ItemLayout l;
  if (item < e::kItems) {
    l.start = orb::GetI32(h + e::kItemStart + 4 * item);
    l.count = orb::GetI32(h + e::kItemCount + 4 * item);
    l.sub_intervals = orb::GetI32(h + e::kItemSubIntervals + 4 * item);
  } else {
    l.start = orb::GetI32(h + e::kLibration);
    l.count = orb::GetI32(h + e::kLibration + 4);
    l.sub_intervals = orb::GetI32(h + e::kLibration + 8);
  }
  return l;
}

bool Present(const ItemLayout& l) { return l.count > 0; }

// The item's coefficients lie inside the record and its counts inside the reader's tables.
bool Fits(const ItemLayout& l, int components) {
  if (l.count < 1 || l.count > orb::kChebyshevMaxCoefficients || l.sub_intervals < 1 ||
      l.sub_intervals > orb::kDayRecordDoubles || l.start < 1) {
    return false;
  }
  // Last double the item occupies, computed in 64 bits. Start 3 with 14 coefficients, 3 components
  // and 4 sub-intervals ends at 2 + 168 = 170.
  const int64_t last = static_cast<int64_t>(l.start) - 1 + static_cast<int64_t>(l.count) * components * l.sub_intervals;
  return last <= orb::kDayRecordDoubles;
}

}  // namespace

void SplitJulianDate(double jd, double* whole, double* fraction) {
  double w = std::trunc(jd);
  double f = jd - w;
  // Truncation goes towards zero, so negative dates are moved down to keep the fraction in 0 to 1:
  // -1.25 becomes -2 and 0.75.
  if (jd < 0.0 && f != 0.0) {
    w -= 1.0;
    f += 1.0;
  }
  *whole = w;
  *fraction = f;
}

// tau is the position within the record, from 0 to 1. The result holds all components first and
// then, for modes above 1, their rates per day.
void ChebyshevEval(OrbContext& ctx, const double* c, double tau, double days, int32_t count, int32_t components,
                   int32_t sub_intervals, int mode, double* out) {
  OrbEphemerisReader& r = ctx.ephemeris;
  const double na = sub_intervals;
  const double w = std::trunc(tau);
  const double temp = na * tau;
  // Subtracting w, which is 1 only at tau = 1, puts the record's end in the last sub-interval.
  // With 4 sub-intervals, tau = 0.6 gives temp 2.4, sub-interval 2 and tc = -0.2.
  int32_t l = static_cast<int32_t>(temp - w);
  if (l >= sub_intervals) {
    l = sub_intervals - 1;
  }
  const double tc = 2.0 * (std::fmod(temp, 1.0) + w) - 1.0;
  // The polynomials depend on tc alone, so successive items at the same tc reuse them. np and nv
  // count the terms already valid, and the loops below only extend them.
  if (tc != r.tc) {
    r.np = 2;
    r.nv = 3;
    r.tc = tc;
    r.pc[0] = 1.0;
    r.pc[1] = tc;
    r.vc[1] = 1.0;
    r.vc[2] = 4.0 * tc;
  }
  const double twot = tc + tc;
  while (r.np < count) {
    r.pc[r.np] = twot * r.pc[r.np - 1] - r.pc[r.np - 2];
    ++r.np;
  }
  for (int i = 0; i < components; ++i) {
    const double* ci = c + (i + l * components) * count;
    double sum = 0.0;
    for (int j = count - 1; j >= 0; --j) {
      sum += r.pc[j] * ci[j];
    }
    out[i] = sum;
  }
  if (mode <= 1) {
    return;
  }
  // Converts a derivative by tc into one per day: 4 sub-intervals in a 32-day record give 8 / 32 =
  // 0.25.
  const double vfac = (na + na) / days;
  // Derivative recurrence, which reads pc[nv - 1]; the value polynomials must therefore be
  // extended to count first, as above.
  while (r.nv < count) {
    r.vc[r.nv] = twot * r.vc[r.nv - 1] + r.pc[r.nv - 1] + r.pc[r.nv - 1] - r.vc[r.nv - 2];
    ++r.nv;
  }
  for (int i = 0; i < components; ++i) {
    const double* ci = c + (i + l * components) * count;
    double sum = 0.0;
    for (int j = count - 1; j >= 1; --j) {
      sum += r.vc[j] * ci[j];
    }
    out[i + components] = sum * vfac;
  }
}

// Fills the reader's results for the items marked in list, where 2 asks for rates as well. Returns
// 0 with a status before evaluating anything if the date, the buffer or an item's layout does not
// fit.
int ChebyshevRecord(OrbContext& ctx, double jd, const int32_t list[13], const OrbEphemerisBuffer& buffer) {
  OrbEphemerisReader& r = ctx.ephemeris;
  const uint8_t* h = buffer.table_header.data();
  const double first = orb::GetF64(h + e::kFirstJd);
  const double last = orb::GetF64(h + e::kLastJd);
  const double days = orb::GetF64(h + e::kDaysPerRecord);
  const double au = orb::GetF64(h + e::kAuKm);
  double a0 = 0.0, a1 = 0.0, c0 = 0.0, c1 = 0.0;
  // Splits the date at midnight, since whole Julian dates fall at noon: 2451545.25 becomes
  // 2451544.5 and 0.75. Keeping the parts separate preserves precision in tau.
  SplitJulianDate(jd - 0.5, &a0, &a1);
  a0 += 0.5;
  SplitJulianDate(a1, &c0, &c1);
  const double whole = a0 + c0;
  const double fraction = c1;
  // A header that cannot place a record is treated like a date it does not cover.
  if (!(days > 0.0) || !std::isfinite(first) || !std::isfinite(last) || !(au > 0.0) || !std::isfinite(jd) ||
      whole < first || whole + fraction > last) {
    ctx.status = kStatusOutside;
    return 0;
  }
  // The closing date of the table passes the range test above, but no record begins there.
  if (whole >= last) {
    ctx.status = kStatusAtEnd;
    return 0;
  }
  const double nr = std::trunc((whole - first) / days) + 1.0;
  // The buffer holds two consecutive records, starting with the one that contains buffer.jd. With
  // 32-day records, buffer.jd 40 days and the date 70 days after the start, nr is 3 and slot is 1.
  const double slot = nr - 1.0 - std::trunc((buffer.jd - first) / days);
  if (slot != 0.0 && slot != 1.0) {
    ctx.status = kStatusNotBuffered;
    return 0;
  }
  for (int item = 0; item <= kLibrationSlot; ++item) {
    const ItemLayout l = Item(h, item);
    const int components = item == e::kNutationItem ? 2 : 3;
    // The Sun is evaluated whatever list says, so its layout is checked on every call.
    const bool needed = item == e::kSunItem || list[item] != 0;
    if (needed && Present(l) && !Fits(l, components)) {
      ctx.status = kStatusOutside;
      return 0;
    }
  }
  for (int k = 0; k < orb::kDayRecordDoubles; ++k) {
    r.record[k] = orb::GetF64(buffer.records.data() + (static_cast<size_t>(slot) * orb::kDayRecordDoubles + k) * 8);
  }
  const double tau = (whole - ((nr - 1.0) * days + first) + fraction) / days;
  // Body coordinates go from kilometres to astronomical units; nutations and librations are left
  // unscaled.
  const double scale = 1.0 / au;
  const ItemLayout sun = Item(h, e::kSunItem);
  r.pv[e::kSunItem] = {};
  if (Present(sun)) {
    ChebyshevEval(ctx, &r.record[sun.start - 1], tau, days, sun.count, 3, sun.sub_intervals, 2,
                  r.pv[e::kSunItem].data());
    for (double& v : r.pv[e::kSunItem]) {
      v *= scale;
    }
  }
  for (int item = 0; item <= e::kMoonItem; ++item) {
    if (list[item] == 0) {
      continue;
    }
    const ItemLayout l = Item(h, item);
    r.pv[item] = {};
    if (!Present(l)) {
      continue;  // an item the table does not carry stays zero
    }
    ChebyshevEval(ctx, &r.record[l.start - 1], tau, days, l.count, 3, l.sub_intervals, list[item], r.pv[item].data());
    for (double& v : r.pv[item]) {
      v *= scale;
    }
  }
  const ItemLayout nut = Item(h, e::kNutationItem);
  if (list[e::kNutationItem] != 0 && Present(nut)) {
    ChebyshevEval(ctx, &r.record[nut.start - 1], tau, days, nut.count, 2, nut.sub_intervals, list[e::kNutationItem],
                  r.nutation.data());
  }
  const ItemLayout lib = Item(h, kLibrationSlot);
  if (list[kLibrationSlot] != 0 && Present(lib)) {
    ChebyshevEval(ctx, &r.record[lib.start - 1], tau, days, lib.count, 3, lib.sub_intervals, list[kLibrationSlot],
                  r.libration.data());
  }
  return 1;
}

// Writes target minus centre in astronomical units and units per day, or angles with their rates:
// four values for nutations, six for librations. A body number out of range returns 0 without a
// status.
int EphemerisBodyState(OrbContext& ctx, double jd, int target, int centre, const OrbEphemerisBuffer& buffer,
                       double out[6]) {
  OrbEphemerisReader& r = ctx.ephemeris;
  const uint8_t* h = buffer.table_header.data();
  if (r.first_call) {
    r.first_call = false;
    const double ratio = orb::GetF64(h + e::kEarthMoonRatio);
    // Computed once from the first buffer's header and reused for later ones. A ratio of 81.3
    // gives 1 / 82.3, the Moon's share of the combined mass.
    r.moon_factor = (1.0 + ratio) != 0.0 ? 1.0 / (1.0 + ratio) : 0.0;
  }
  int32_t list[13] = {};
  if (target == kBodyNutations) {
    if (!Present(Item(h, e::kNutationItem))) {
      ctx.status = kStatusNoNutations;
      return 0;
    }
    list[e::kNutationItem] = 2;
    if (!ChebyshevRecord(ctx, jd, list, buffer)) {
      return 0;
    }
    for (int k = 0; k < 4; ++k) {
      out[k] = r.nutation[k];
    }
    return 1;
  }
  if (target == kBodyLibrations) {
    if (!Present(Item(h, kLibrationSlot))) {
      ctx.status = kStatusNoLibrations;
      return 0;
    }
    list[kLibrationSlot] = 2;
    if (!ChebyshevRecord(ctx, jd, list, buffer)) {
      return 0;
    }
    for (int k = 0; k < 6; ++k) {
      out[k] = r.libration[k];
    }
    return 1;
  }
  if (target < 1 || target > kBodyEarthMoonBarycentre || centre < 1 || centre > kBodyEarthMoonBarycentre) {
    return 0;
  }
  if (target == centre) {
    for (int k = 0; k < 6; ++k) {
      out[k] = 0.0;
    }
    return 1;
  }
  // The table stores the Earth-Moon barycentre and the geocentric Moon, so a request for either
  // the Earth or the Moon needs both items.
  for (const int k : {target, centre}) {
    if (k <= kBodyMoon) {
      list[k - 1] = 2;
    }
    if (k == kBodyMoon || k == kBodyEarthMoonBarycentre) {
      list[kBodyEarth - 1] = 2;
    }
    if (k == kBodyEarth) {
      list[e::kMoonItem] = 2;
    }
  }
  if (!ChebyshevRecord(ctx, jd, list, buffer)) {
    return 0;
  }
  // Item 2 holds the Earth-Moon barycentre; pv[11] the system barycentre, pv[12] the EMB.
  std::array<std::array<double, 6>, orb::kEphemerisItems> pv = r.pv;
  pv[11] = {};
  // Copied before the Earth entry is corrected, so this index keeps the barycentre itself.
  pv[12] = pv[kBodyEarth - 1];
  // Only the pair 3 and 10 has product 30 and sum 13. The stored geocentric Moon is then the
  // answer up to sign, without differencing two much longer vectors.
  const bool earth_moon = target * centre == 30 && target + centre == 13;
  if (earth_moon) {
    const double sign = target == kBodyMoon ? 1.0 : -1.0;
    for (int k = 0; k < 6; ++k) {
      out[k] = sign * pv[e::kMoonItem][k];
    }
    return 1;
  }
  // The order matters: the Earth is first moved off the barycentre, and the Moon is then placed
  // relative to that corrected Earth.
  if (list[kBodyEarth - 1] != 0) {
    for (int k = 0; k < 6; ++k) {
      pv[kBodyEarth - 1][k] -= pv[e::kMoonItem][k] * r.moon_factor;
    }
  }
  if (list[e::kMoonItem] != 0) {
    for (int k = 0; k < 6; ++k) {
      pv[e::kMoonItem][k] += pv[kBodyEarth - 1][k];
    }
  }
  for (int k = 0; k < 6; ++k) {
    out[k] = pv[target - 1][k] - pv[centre - 1][k];
  }
  return 1;
}

// Fits a parabola through three equally spaced rows and leaves out unchanged outside them. Values
// 0, 1, 4 give c = 1 and b = 0, so s = 1.5 yields 2.25.
void InterpolateTable(int count, int values, const double* t, const double* y, double epoch, double* out) {
  if (count != 3 || epoch < t[0] || epoch > t[2] || t[1] == t[0]) {
    return;
  }
  const double s = (epoch - t[0]) / (t[1] - t[0]);
  for (int i = 0; i < values; ++i) {
    const double y0 = y[i];
    const double y1 = y[values + i];
    const double y2 = y[2 * values + i];
    const double c = (y2 - 2.0 * y1 + y0) / 2.0;
    const double b = (y1 - y0) - c;
    out[i] = (b + c * s) * s + y0;
  }
}

namespace {

void CachedBody(OrbContext& ctx, OrbBodyCache& cache, int target, double step_hours, double tt_mjd, double out[4]) {
  const double step = step_hours / 24.0;
  if (cache.first_call) {
    cache.first_call = false;
    cache.anchor = tt_mjd;
    // An impossible window, ending before it starts, makes the range test below fail for any epoch
    // and forces the first fill.
    cache.t[0] = 0.0;
    cache.t[2] = -1.0;
  }
  if (!(step > 0.0)) {
    return;
  }
  if (tt_mjd < cache.t[0] || tt_mjd > cache.t[2]) {
    // Nodes lie on a grid fixed by the first epoch. Before the anchor the index is lowered by one
    // more so that the window still encloses the epoch: with a step of 0.25, 0.3 days before gives
    // n = -2 and nodes at -0.5, -0.25 and 0.
    double n = std::trunc(std::fabs(tt_mjd - cache.anchor) / step);
    if (tt_mjd < cache.anchor) {
      n = -n - 1.0;
    }
    for (int k = 0; k < 3; ++k) {
      cache.t[k] = cache.anchor + (n + k) * step;
      double state[6] = {};
      EphemerisBodyState(ctx, cache.t[k] + 2400000.5, target, kBodyEarth, ctx.day_buffer, state);
      const double r = std::sqrt(state[0] * state[0] + state[1] * state[1] + state[2] * state[2]);
      // The distance is interpolated as a fourth value of its own, not recomputed from the
      // interpolated components.
      cache.value[k] = {state[0] * e::kAuMetres, state[1] * e::kAuMetres, state[2] * e::kAuMetres, r * e::kAuMetres};
    }
  }
  InterpolateTable(3, 4, cache.t.data(), &cache.value[0][0], tt_mjd, out);
}

}  // namespace

// A mode other than 2 only sets the status; the position is still computed. The Sun and Moon have
// separate caches, each with its own anchor and window.
void SunPosition(OrbContext& ctx, int mode, double step_hours, double tt_mjd, double out[4]) {
  if (mode != 2) {
    ctx.status = kStatusSunMode;
  }
  CachedBody(ctx, ctx.sun_cache, kBodySun, step_hours, tt_mjd, out);
}

void MoonPosition(OrbContext& ctx, int mode, double step_hours, double tt_mjd, double out[4]) {
  if (mode != 2) {
    ctx.status = kStatusMoonMode;
  }
  CachedBody(ctx, ctx.moon_cache, kBodyMoon, step_hours, tt_mjd, out);
}
