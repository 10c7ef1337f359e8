/*
 * Finds where each visible SV's signal crosses a shell 350 km up, which grid points surround that
 * spot, and from their delays a slant correction and variance per channel.
 * Sbas_Find_Iono_Grid_Cells runs first: it keeps the SV slots in SbasIonoWork and reserves IGP
 * entries and band slots in the SbasStore. Sbas_Calc_Iono_Delay then combines both into the
 * chan.iono fields. SbasIonoWork lives on between calls and needs Sbas_Init_Iono_Work before first
 * use.
 */
#include "engine/sbas/sbas_iono.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/base/engine_constants.h"

namespace {
constexpr double kReOverShell = 0.9479796507689655;  // 6378.1363 km / (6378.1363 + 350) km
constexpr double kDegToRad = 0.017453292519943;
constexpr double kRadToDeg = 57.29577951308232;

// Leaves sv_slot alone, so the caller must also set or drop the SV's own link to slot i.
void Clear_Slot(SbasIonoWork* w, int i) {
  w->slot_sv[i] = 0;
  w->slot_age[i] = 0;
  w->pierce_valid[i] = 0;
  w->pierce_lat[i] = 0.0f;
  w->pierce_lon[i] = 0.0f;
  w->cell_valid[i] = 0;
  w->cell[i] = SbasIgpCell{};
}

// Rows of an IGP column, from its first row.
int Column_Rows(int k, bool has85) { return (k % 2 == 0 ? 27 : 23) + (has85 ? 1 : 0); }
}  // namespace

// Folds x into plus or minus m/2: with m = 360, 190 gives fmod(370, 360) - 180 = -170. fmod keeps
// the sign of x, so negative values need the mirrored form.
double Math_Wrap_Angle(double x, double m) {
  if (x < 0) return std::fmod(x - m / 2, m) + m / 2;
  return std::fmod(x + m / 2, m) - m / 2;
}

double Math_Round_Nearest(double x) {
  const double f = std::floor(x);
  const double c = std::ceil(x);
  return x >= (f + c) / 2 ? c : f;
}

// Corrects by one turn only, so a - b must stay within 540 degrees. Across the date line, 175 -
// (-180) = 355 becomes -5.
double Sbas_Wrap_Lon_Diff(double a, double b) {
  double d = a - b;
  if (d >= 180.0)
    d -= 360.0;
  else if (d <= -180.0)
    d += 360.0;
  return d;
}

double Sbas_Obliquity(double elev_rad) {
  const double r = kReOverShell * std::cos(elev_rad);
  return 1.0 / std::sqrt(1.0 - r * r);
}

void Sbas_Init_Iono_Work(SbasIonoWork* w) {
  *w = SbasIonoWork{};
  // Slot 0 is a real slot; left at zero, every SV would seem to own it.
  std::memset(w->sv_slot, 255, sizeof w->sv_slot);
}

int Sbas_Calc_Pierce_Point(double e, double a, double lat_u, double lon_u, double* lat_pp, double* lon_pp) {
  *lat_pp = 0.0;
  *lon_pp = 0.0;
  // psi is the angle at the Earth's centre between receiver and pierce point: 0 at the zenith,
  // growing as the elevation falls.
  const double psi = std::numbers::pi / 2 - e - std::asin(kReOverShell * std::cos(e));
  const double s = std::sin(lat_u) * std::cos(psi) + std::cos(lat_u) * std::sin(psi) * std::cos(a);
  // Written as a negation so that NaN is refused too.
  if (!(s >= -1.0 && s <= 1.0)) return 0;
  const double phi = std::asin(s);
  const double c = std::cos(phi);
  double lam = lon_u;
  if (std::fabs(c) > 1e-12) {  // at a pole every longitude is the same point
    const double r = std::sin(psi) * std::sin(a) / c;
    if (!(r >= -1.0 && r <= 1.0)) return 0;
    lam = lon_u + std::asin(r);
  }
  *lat_pp = phi;
  *lon_pp = lam;
  return 1;
}

// Numbers run south to north within a column, then on to the next column east, 5 degrees away.
// Latitude 0, longitude 0 is band 4, column 4: columns 0 to 3 hold 27 + 23 + 27 + 23 = 100 rows
// and the latitude is row 2 + 55 / 5 = 13, giving 113. Anything that is not a grid point returns
// 0.
int Sbas_Igp_Band_Index(double lat, double lon, uint8_t* band, uint8_t* igp) {
  *band = 0;
  *igp = 0;
  if (!std::isfinite(lat) || !std::isfinite(lon)) return 0;
  const double rl = 5.0 * Math_Round_Nearest(lat / 5.0);
  double rn = 5.0 * Math_Round_Nearest(lon / 5.0);
  if (std::fabs(lat - rl) > 0.01 || std::fabs(lon - rn) > 0.01) return 0;
  if (rn == 180.0) rn = -180.0;
  if (rn < -180.0 || rn > 175.0 || rl < -85.0 || rl > 85.0) return 0;
  const int ilat = static_cast<int>(rl);
  const int ilon = static_cast<int>(rn);
  const int b = static_cast<int>(std::floor((ilon + 20) / 40.0)) + 4;
  if (b < 0 || b > 8) return 0;
  const int k = (ilon - (40 * (b - 4) - 20)) / 5;
  if (k < 0 || k > 7) return 0;
  // Points at 85 degrees lie 90 degrees apart: the northern ones at -180, -90, 0 and 90 in bands
  // 0, 2, 4 and 6, the southern ones at -140, -50, 40 and 130 in bands 1, 3, 5 and 7.
  const int col85 = b <= 7 ? 2 * (b / 2) : -1;
  int num = 0;
  for (int j = 0; j < k; ++j) num += Column_Rows(j, j == col85);
  int row = -1;
  const bool odd_band = b % 2 == 1;
  const bool has85 = k == col85;
  int shift = 0;
  if (has85 && odd_band) {
    if (ilat == -85) row = 0;
    // A point at -85 comes first in its column and pushes the other rows up by one; a point at 85
    // comes last and moves nothing.
    shift = 1;
  }
  if (row < 0) {
    if (has85 && !odd_band && ilat == 85) {
      row = 27;
    } else if (k % 2 == 0) {
      if (ilat == -75)
        row = 0;
      else if (ilat == -65)
        row = 1;
      else if (ilat >= -55 && ilat <= 55)
        row = 2 + (ilat + 55) / 5;
      else if (ilat == 65)
        row = 25;
      else if (ilat == 75)
        row = 26;
      if (row >= 0) row += shift;
    } else {
      if (ilat >= -55 && ilat <= 55) row = (ilat + 55) / 5 + shift;
    }
  }
  if (row < 0) return 0;
  num += row;
  if (num >= kSbasBandIgps) return 0;
  *band = static_cast<uint8_t>(b);
  *igp = static_cast<uint8_t>(num);
  return 1;
}

// Works on absolute values and puts the signs back, so corner 0 is nearest the equator and the
// zero meridian, 1 differs in longitude, 2 is diagonal and 3 differs in latitude. The
// interpolation relies on this order. Latitude 12, longitude -33 gives (10, -30), (10, -35), (15,
// -35), (15, -30).
int Sbas_Find_Igp_Cell(double lat, double lon, float clat[4], float clon[4], uint8_t band[4], uint8_t igp[4]) {
  const double wl = Math_Wrap_Angle(lat, 180.0);
  const double wn = Math_Wrap_Angle(lon, 360.0);
  const double al = std::fabs(wl), an = std::fabs(wn);
  const double sl = wl < 0 ? -1.0 : 1.0, sn = wn < 0 ? -1.0 : 1.0;
  double la[4], lo[4];
  int size;
  if (al <= 55.0) {
    size = 5;
    const double p0 = 5.0 * std::floor(al / 5.0) * sl, p1 = p0 + 5.0 * sl;
    const double l0 = 5.0 * std::floor(an / 5.0) * sn, l1 = l0 + 5.0 * sn;
    la[0] = p0;
    lo[0] = l0;
    la[1] = p0;
    lo[1] = l1;
    la[2] = p1;
    lo[2] = l1;
    la[3] = p1;
    lo[3] = l0;
  } else if (al <= 75.0) {
    size = 10;
    const double p0 = (10.0 * std::floor((al - 5.0) / 10.0) + 5.0) * sl, p1 = p0 + 10.0 * sl;
    const double l0 = 10.0 * std::floor(an / 10.0) * sn, l1 = l0 + 10.0 * sn;
    la[0] = p0;
    lo[0] = l0;
    la[1] = p0;
    lo[1] = l1;
    la[2] = p1;
    lo[2] = l1;
    la[3] = p1;
    lo[3] = l0;
  } else {
    size = 10;
    // Shifts the 90-degree steps onto the southern points. At longitude 30 in the south c is -50,
    // floor(80 / 90) = 0 gives -50, and the next point is 40.
    const double c = sl > 0 ? 0.0 : -((sn + 1.0) * 2.5 + 20.0) * 2.0;
    const double l85 = (90.0 * std::floor((an - c) / 90.0) + c) * sn;
    if (al <= 85.0) {
      const double p0 = (10.0 * std::floor((al - 5.0) / 10.0) + 5.0) * sl;
      const double l0 = 10.0 * std::floor(an / 10.0) * sn;
      la[0] = p0;
      lo[0] = l0;
      la[1] = p0;
      lo[1] = l0 + 10.0 * sn;
      la[3] = 85.0 * sl;
      lo[3] = l85;
      la[2] = 85.0 * sl;
      lo[2] = l85 + 90.0 * sn;
    } else {
      for (int i = 0; i < 4; ++i) {
        la[i] = 85.0 * sl;
        lo[i] = l85 + 90.0 * i * sn;
      }
    }
  }
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    clat[i] = static_cast<float>(la[i]);
    clon[i] = static_cast<float>(lo[i]);
    if (!Sbas_Igp_Band_Index(la[i], Math_Wrap_Angle(lo[i], 360.0), &band[i], &igp[i])) ok = false;
  }
  return ok ? size : -size;
}

// Rebuilds the counts in two passes. The first matches existing entries or takes never-used ones;
// the second recycles entries with no reference. Recycling has to wait until every cell is
// counted, or it could take an entry that a later slot still needs. At most 16 * 4 = 64 of the 96
// entries are in use.
void Sbas_Alloc_Igp_Entries(SbasIonoWork* w, SbasStore* s) {
  for (auto& e : s->igp) e.ref_count = 0;
  for (auto& c : w->cell) std::memset(c.registered, 0, sizeof c.registered);
  for (int i = 0; i < kSbasIonoSlots; ++i) {
    if (!w->cell_valid[i]) continue;
    SbasIgpCell& c = w->cell[i];
    for (int k = 0; k < 4; ++k) {
      SbasIgpEntry* hit = nullptr;
      for (auto& e : s->igp) {
        if (e.band == c.band[k] && e.igp == c.igp[k]) {
          hit = &e;
          break;
        }
      }
      if (hit == nullptr) {
        for (auto& e : s->igp) {
          if (e.band == kSbasFreeBand) {
            hit = &e;
            hit->band = c.band[k];
            hit->igp = c.igp[k];
            hit->ref_count = 0;
            break;
          }
        }
      }
      if (hit != nullptr) {
        if (hit->ref_count < 255) ++hit->ref_count;
        c.registered[k] = 1;
      }
    }
  }
  for (int i = 0; i < kSbasIonoSlots; ++i) {
    if (!w->cell_valid[i]) continue;
    SbasIgpCell& c = w->cell[i];
    for (int k = 0; k < 4; ++k) {
      if (c.registered[k]) continue;
      for (auto& e : s->igp) {
        if (e.ref_count == 0) {
          e.ref_count = 1;
          e.band = c.band[k];
          e.igp = c.igp[k];
          e.givei = 15;  // old delay unusable until the next delays for this IGP
          c.registered[k] = 1;
          break;
        }
      }
    }
  }
}

// Without a valid fix nothing changes, chan_sv included. Otherwise one slot per call gets a new
// pierce point, so with 10 occupied slots a cell can be several calls old.
void Sbas_Find_Iono_Grid_Cells(SbasIonoWork* w, SbasRxLlh* rx, const SbasFixView& fix, const uint8_t chan_sv[16],
                               const SbasSvView& sv, SbasStore* s) {
  if (!fix.valid) return;
  rx->lat = fix.lat;
  rx->lon = fix.lon;
  rx->height = fix.height;
  // Free the slots of SVs below the horizon (or without an elevation).
  for (int i = 0; i < kSbasIonoSlots; ++i) {
    const int v = w->slot_sv[i];
    if (v < 1 || v > kSbasNumSv) continue;
    if (sv.el_deg[v - 1] < 0) {
      w->sv_slot[v - 1] = 255;
      Clear_Slot(w, i);
    }
  }
  for (int v = 1; v <= kSbasNumSv; ++v) {
    if (sv.el_deg[v - 1] < 0 || w->sv_slot[v - 1] != 255) continue;
    for (int i = 0; i < kSbasIonoSlots; ++i) {
      if (w->slot_sv[i] == 0) {
        Clear_Slot(w, i);
        w->slot_sv[i] = static_cast<uint8_t>(v);
        w->sv_slot[v - 1] = static_cast<uint8_t>(i);
        break;
      }
    }
  }
  int oldest = -1;
  for (int i = 0; i < kSbasIonoSlots; ++i) {
    if (w->slot_sv[i] == 0) {
      w->slot_age[i] = 0;
      continue;
    }
    if (w->slot_age[i] < 255) ++w->slot_age[i];
    // Ties go to the lowest slot. A new slot has no valid cell until its turn comes, so its SV
    // gets no correction before that.
    if (oldest < 0 || w->slot_age[i] > w->slot_age[oldest]) oldest = i;
  }
  if (oldest >= 0) {
    const int v = w->slot_sv[oldest];
    w->slot_age[oldest] = 0;
    double plat = 0, plon = 0;
    const int ok = Sbas_Calc_Pierce_Point(sv.el_deg[v - 1] * kDegToRad, sv.az_deg[v - 1] * kDegToRad, fix.lat, fix.lon,
                                          &plat, &plon);
    w->pierce_valid[oldest] = static_cast<uint8_t>(ok);
    w->pierce_lat[oldest] = ok ? static_cast<float>(plat * kRadToDeg) : 0.0f;
    w->pierce_lon[oldest] = ok ? static_cast<float>(plon * kRadToDeg) : 0.0f;
    w->cell_valid[oldest] = 0;
    if (ok) {
      SbasIgpCell& c = w->cell[oldest];
      const int size = Sbas_Find_Igp_Cell(w->pierce_lat[oldest], w->pierce_lon[oldest], c.lat, c.lon, c.band, c.igp);
      w->cell_valid[oldest] = size > 0 ? 1 : 0;
    }
  }
  Sbas_Alloc_Igp_Entries(w, s);
  // Band slots follow the bands that the IGP entries use.
  bool marked[9] = {};
  for (const auto& e : s->igp) {
    if (e.band < 9) marked[e.band] = true;
  }
  // A band that already has a slot loses its mark here, so the marks left are bands still waiting.
  // If free slots run short, the lowest band numbers win.
  for (auto& b : s->band) {
    if (b.band < 9 && marked[b.band])
      marked[b.band] = false;
    else
      b.band = kSbasFreeBand;
  }
  for (int band = 0; band < 9; ++band) {
    if (!marked[band]) continue;
    for (auto& b : s->band) {
      if (b.band == kSbasFreeBand) {
        b.band = static_cast<uint8_t>(band);
        break;
      }
    }
  }
  for (int c = 0; c < kSbasChannels; ++c) {
    s->chan_sv[c] = chan_sv[c] >= 1 && chan_sv[c] <= kSbasNumSv ? chan_sv[c] : 0;
  }
}

int Sbas_Interp_4pt(const float lat[4], const float lon[4], const float delay[4], const float sigma[4], double lat_pp,
                    double lon_pp, double* out_delay, double* out_sigma) {
  *out_delay = 0.0;
  *out_sigma = 0.0;
  const double dphi = std::fabs(static_cast<double>(lat[3]) - lat[0]);
  const double dlam = std::fabs(Sbas_Wrap_Lon_Diff(lon[1], lon[0]));
  if (dphi == 0.0 || dlam == 0.0) return 0;
  const double x = std::fabs(Sbas_Wrap_Lon_Diff(lon_pp, lon[2])) / dlam;
  const double y = std::fabs(lat_pp - lat[2]) / dphi;
  // x and y are the distances from corner 2 as fractions of the cell. For latitude 12, longitude
  // -33 in the cell from (10, -30) to (15, -35), x = 0.4 and y = 0.6 give 0.24, 0.36, 0.24 and
  // 0.16, which sum to 1.
  const double wt[4] = {x * y, (1 - x) * y, (1 - x) * (1 - y), x * (1 - y)};
  for (int i = 0; i < 4; ++i) {
    *out_delay += wt[i] * delay[i];
    *out_sigma += wt[i] * sigma[i];
  }
  return 1;
}

int Sbas_Interp_3pt(const float lat[4], const float lon[4], const float delay[4], const float sigma[4], int skip,
                    double lat_pp, double lon_pp, double* out_delay, double* out_sigma) {
  *out_delay = 0.0;
  *out_sigma = 0.0;
  if (skip < 0 || skip > 3) return 0;
  // b is the corner opposite the unusable one; a shares its longitude and c its latitude. skip = 2
  // gives b = 0, a = 3, c = 1.
  int a, b = (skip + 2) % 4, c;
  if (skip % 2 == 0) {
    a = (skip + 1) % 4;
    c = (skip + 3) % 4;
  } else {
    a = (skip + 3) % 4;
    c = (skip + 1) % 4;
  }
  const double dphi = std::fabs(static_cast<double>(lat[b]) - lat[a]);
  const double dlam = std::fabs(Sbas_Wrap_Lon_Diff(lon[b], lon[c]));
  if (dphi == 0.0 || dlam == 0.0) return 0;
  const double x = std::fabs(Sbas_Wrap_Lon_Diff(lon_pp, lon[b])) / dlam;
  const double y = std::fabs(lat_pp - lat[b]) / dphi;
  // Outside the triangle of the three corners the weights no longer sum to one:
  // no interpolation there.
  if (x + y > 1.0 + 1e-9) return 0;
  // In the same cell, (11, -31) with skip = 2 has x = y = 0.2 and weights 0.2, 0.6, 0.2; with skip
  // = 0 it has x = y = 0.8 and is refused.
  const double wa = y, wb = std::fabs(1 - x - y), wc = x;
  *out_delay = wa * delay[a] + wb * delay[b] + wc * delay[c];
  *out_sigma = wa * sigma[a] + wb * sigma[b] + wc * sigma[c];
  return 1;
}

void Sbas_Calc_Iono_Delay(const SbasIonoWork& w, const SbasSvView& sv, SbasStore* s) {
  // Cleared first, so a channel that fails a later test ends up without a correction even though
  // its old numbers remain.
  std::memset(s->chan.iono_valid, 0, sizeof s->chan.iono_valid);
  if (!s->params.valid) return;
  for (int ch = 0; ch < kSbasChannels; ++ch) {
    const int v = s->chan_sv[ch];
    if (v < 1 || v > kSbasNumSv) continue;
    const int slot = w.sv_slot[v - 1];
    if (slot >= kSbasIonoSlots || !w.cell_valid[slot]) continue;
    // Beyond 75 degrees the cells are not latitude-longitude rectangles, which both interpolations
    // need.
    if (!w.pierce_valid[slot] || w.pierce_lat[slot] < -75.0f || w.pierce_lat[slot] > 75.0f) continue;
    const SbasIgpCell& c = w.cell[slot];
    float delay[4] = {}, sigma[4] = {};
    int usable = 0, skip = -1;
    for (int k = 0; k < 4; ++k) {
      const SbasIgpEntry* hit = nullptr;
      for (const auto& e : s->igp) {
        if (e.band == c.band[k] && e.igp == c.igp[k]) {
          hit = &e;
          break;
        }
      }
      if (hit != nullptr && hit->givei != 15) {
        delay[k] = hit->delay;
        sigma[k] = hit->sigma_give;
        ++usable;
      } else {
        skip = k;
      }
    }
    double vd = 0, vs = 0;
    int ok = 0;
    if (usable == 4)
      ok = Sbas_Interp_4pt(c.lat, c.lon, delay, sigma, w.pierce_lat[slot], w.pierce_lon[slot], &vd, &vs);
    else if (usable == 3)
      ok = Sbas_Interp_3pt(c.lat, c.lon, delay, sigma, skip, w.pierce_lat[slot], w.pierce_lon[slot], &vd, &vs);
    if (!ok) continue;
    // The elevation is the current one, even when the pierce point is older. With f = 2 and vs = 3
    // m the variance is 4 * 9 / 9 = 4 m^2.
    const double f = Sbas_Obliquity(sv.el_deg[v - 1] * kDegToRad);
    s->chan.iono_corr[ch] = static_cast<float>(-f * vd);
    s->chan.iono_var[ch] = static_cast<float>(f * f * vs * vs / 9.0);
    s->chan.iono_valid[ch] = 1;
  }
}
