/*
 * Writes decoded SBAS messages into the store, with Sbas_Apply_Message choosing the handler by
 * type. Satellite data is addressed by position in the PRN mask, which Sbas_Find_Mask_Slot turns
 * into a correction slot, so a mask has to arrive before fast, long-term or degradation data is
 * accepted. Corrections exist in two generations, current and next, each tagged with the IODP it
 * belongs to. A mask with a new IODP makes the next generation current through
 * Sbas_Promote_Generation.
 */
#include "engine/sbas/sbas_apply.h"

#include <cstring>

#include "engine/sbas/sbas_tables.h"

namespace {
// Mask age in ms; a receive time before the mask's counts as age 0.
uint32_t Mask_Age(uint32_t t, const SbasStore& s) {
  // Widened to signed 64 bits so that an earlier t gives a negative difference instead of wrapping
  // to a huge age.
  const int64_t d = static_cast<int64_t>(t) - static_cast<int64_t>(s.mask.rx_time);
  return d > 0 ? static_cast<uint32_t>(d) : 0u;
}

void Fill_Fast(SbasFastCorr* e, uint8_t iodp, uint8_t iodf, float prc, uint8_t udrei, uint32_t t) {
  e->iodp = iodp;
  e->iodf = iodf;
  e->corr_time = t;
  e->udre_time = t;
  // Indices from 14 up are stored as the status itself, so status 1 is the one value that the
  // correction stage accepts as usable.
  if (udrei >= 14) {
    e->status = udrei;
    e->prc = 0.0f;
    e->sigma_udre = 45.59f;
  } else {
    e->status = 1;
    e->prc = prc;
    e->sigma_udre = Sbas_Udre_Sigma(udrei);
  }
}

// An IODF of 3 applies to whatever correction is held, provided the entry is not empty; other
// values must match exactly.
bool Iodf_Matches(uint8_t g, const SbasFastCorr& e) { return g == e.iodf || (g == 3 && e.iodf != kSbasNone); }

void Integrity_Update(SbasFastCorr* e, uint8_t udrei, uint32_t t) {
  if (udrei >= 14) {
    e->status = udrei;
    e->prc = 0.0f;
    e->sigma_udre = 45.59f;
  } else {
    e->status = 1;
    e->sigma_udre = Sbas_Udre_Sigma(udrei);
  }
  // Only the UDRE time moves. The correction keeps its own time, so its age and range rate are
  // unaffected by integrity updates.
  e->udre_time = t;
}
}  // namespace

// Goes from mask position to PRN and from there to the slot tracking that PRN. A result of -1 is
// normal for satellites in the mask that have no slot, and callers skip them.
int Sbas_Find_Mask_Slot(int pos, const SbasStore& s) {
  if (pos < 0 || pos >= kSbasMaxMaskPrns || pos >= s.mask.count) return -1;
  const uint8_t prn = s.mask.prn[pos];
  if (prn == 0) return -1;
  for (int k = 0; k < kSbasSlots; ++k) {
    if (s.slot_sv[k] != 0 && s.slot_sv[k] == prn) return k;
  }
  return -1;
}

// Works in two passes. The first fills gaps in the next generation with current data of IODP k,
// relabelled n, without replacing data already received for n. The second moves the next
// generation into the current one and empties it, so the order of the passes matters. With no
// previous mask (k is kSbasNone) nothing is moved.
void Sbas_Promote_Generation(SbasStore* s, uint8_t k, uint8_t n) {
  if (k == kSbasNone) return;
  // Decided once before the loop, since the factors are copied slot by slot while the tag that
  // guards them changes only afterwards.
  const bool degr_copy = s->degr.iodp == k && s->degr_next.iodp != n;
  for (int j = 0; j < kSbasSlots; ++j) {
    if (s->fast[j][0].iodp == k && s->fast_next[j][0].iodp != n) {
      s->fast_next[j][0] = s->fast[j][0];
      s->fast_next[j][1] = s->fast[j][1];
      s->fast_next[j][0].iodp = n;
      s->fast_next[j][1].iodp = n;
    }
    if (degr_copy) {
      s->degr_next.factor[j] = s->degr.factor[j];
      s->degr_next.timeout[j] = s->degr.timeout[j];
    }
    if (s->lt[j].iodp == k && s->lt_next[j].iodp != n) {
      SbasLtCorrNext& x = s->lt_next[j];
      x.iodp = n;
      x.iode = s->lt[j].iode;
      x.dx = s->lt[j].dx;
      x.dy = s->lt[j].dy;
      x.dz = s->lt[j].dz;
      x.daf0 = s->lt[j].daf0;
      x.rx_time = s->lt[j].rx_time;
    }
  }
  if (degr_copy) {
    s->degr_next.iodp = n;
    s->degr_next.t_lat = s->degr.t_lat;
    s->degr_next.rx_time = s->degr.rx_time;
  }
  for (int j = 0; j < kSbasSlots; ++j) {
    for (int e = 0; e < 2; ++e) {
      s->fast[j][e] = s->fast_next[j][e];
      s->fast_next[j][e] = Sbas_Empty_Fast_Corr();
    }
    s->degr.factor[j] = s->degr_next.factor[j];
    s->degr.timeout[j] = s->degr_next.timeout[j];
    const SbasLtCorrNext& x = s->lt_next[j];
    // The next-generation record has no rate terms, so a promoted entry starts from the empty
    // record and takes over just the offsets, tags and receive time.
    SbasLtCorr a = Sbas_Empty_LT_Corr();
    a.iodp = x.iodp;
    a.iode = x.iode;
    a.dx = x.dx;
    a.dy = x.dy;
    a.dz = x.dz;
    a.daf0 = x.daf0;
    a.rx_time = x.rx_time;
    s->lt[j] = a;
    s->lt_next[j] = Sbas_Empty_LT_Corr_Next();
  }
  s->degr.iodp = s->degr_next.iodp;
  s->degr.t_lat = s->degr_next.t_lat;
  s->degr.rx_time = s->degr_next.rx_time;
  s->degr_next.iodp = kSbasNone;
  s->degr_next.rx_time = 0;
}

int Sbas_Apply_Prn_Mask(const SbasMaskMsg& m, uint32_t t, SbasStore* s) {
  if (m.count > kSbasMaxMaskPrns || m.iodp > 3) return 0;
  s->mask.rx_time = t;
  // A repeat of the current mask only refreshes its receive time, which keeps the age checks on
  // other messages satisfied.
  if (m.iodp == s->mask.iodp) return 1;
  const uint8_t k = s->mask.iodp;
  const uint8_t n = m.iodp;
  for (int j = 0; j < kSbasSlots; ++j) {
    // Leftovers tagged with some other IODP are disabled before the promotion, so they cannot
    // become current as usable data.
    if (s->fast_next[j][0].iodp != n) s->fast_next[j][0].status = 14;
    if (s->lt_next[j].iodp != n) s->lt_next[j].iodp = kSbasNone;
  }
  if (s->degr_next.iodp != n) s->degr_next.iodp = kSbasNone;
  std::memcpy(s->mask.prn, m.prn, sizeof s->mask.prn);
  std::memcpy(s->mask.map, m.map, sizeof s->mask.map);
  s->mask.count = m.count;
  s->mask.iodp = n;
  Sbas_Promote_Generation(s, k, n);
  return 1;
}

int Sbas_Apply_Fast_Corr(const SbasFastMsg& f, int first_pos, uint32_t t, SbasStore* s) {
  if (s->mask.iodp == kSbasNone || f.iodp != s->mask.iodp) return 0;
  const int n = f.count > 13 ? 13 : f.count;
  for (int i = 0; i < n; ++i) {
    // Each message covers a run of 13 mask positions: type 3 passes first_pos 13, so its entry 2
    // is position 15.
    const int p = first_pos + i;
    if (p >= s->mask.count) break;
    const int k = Sbas_Find_Mask_Slot(p, *s);
    if (k < 0) continue;
    // The older correction is kept because the range rate is derived from the difference of the
    // two.
    s->fast[k][1] = s->fast[k][0];
    Fill_Fast(&s->fast[k][0], f.iodp, f.iodf, f.prc[i], f.udrei[i], t);
  }
  return 1;
}

int Sbas_Apply_Integrity(const SbasIntegMsg& g, uint32_t t, SbasStore* s) {
  for (int p = 0; p < s->mask.count && p < kSbasMaxMaskPrns; ++p) {
    const int k = Sbas_Find_Mask_Slot(p, *s);
    if (k < 0) continue;
    // One IODF serves 13 mask positions, so position 27 uses element 2. The next generation is
    // tried first, and at most one of the two entries is updated.
    const uint8_t iodf = g.iodf[p / 13];
    if (Iodf_Matches(iodf, s->fast_next[k][0])) {
      Integrity_Update(&s->fast_next[k][0], g.udrei[p], t);
    } else if (Iodf_Matches(iodf, s->fast[k][0])) {
      Integrity_Update(&s->fast[k][0], g.udrei[p], t);
    }
  }
  return 1;
}

int Sbas_Apply_Degr_Factors(const SbasDegrMsg& g, uint32_t t, SbasStore* s) {
  if (s->mask.iodp == kSbasNone || g.iodp != s->mask.iodp || Mask_Age(t, *s) > kSbasMaskMaxAgeMs) return 0;
  s->degr.iodp = g.iodp;
  s->degr.t_lat = g.t_lat;
  s->degr.rx_time = t;
  // Slots without a satellite in the mask end up with factor 0, which switches off the range rate
  // and its degradation in the correction stage.
  std::memset(s->degr.factor, 0, sizeof s->degr.factor);
  std::memset(s->degr.timeout, 0, sizeof s->degr.timeout);
  for (int p = 0; p < kSbasMaxMaskPrns && p < s->mask.count; ++p) {
    const int k = Sbas_Find_Mask_Slot(p, *s);
    if (k < 0) continue;
    s->degr.factor[k] = Sbas_Fc_Degr_Factor(g.ai[p]);
    s->degr.timeout[k] = Sbas_Fc_Timeout(g.ai[p]);
  }
  return 1;
}

int Sbas_Apply_Geo_Nav(const SbasGeoNavMsg& g, uint32_t t, uint8_t geo_prn, const SbasApplyEnv& env, SbasStore* s) {
  // Refused before anything is written, so the previous GEO record stays whole.
  if (g.t0 > 86384) return 0;
  SbasGeoNav& n = s->geo;
  n.prn = geo_prn;
  n.iodn = g.iodn;
  n.ura = g.ura;
  n.t0 = g.t0;
  n.x = g.x;
  n.y = g.y;
  n.z = g.z;
  n.vx = g.vx;
  n.vy = g.vy;
  n.vz = g.vz;
  n.ax = g.ax;
  n.ay = g.ay;
  n.az = g.az;
  n.af0 = g.af0;
  n.af1 = g.af1;
  n.rx_time = t;
  n.valid = 1;
  if (env.save_geo != nullptr) {
    const double pos[3] = {n.x, n.y, n.z};
    const float vel[3] = {n.vx, n.vy, n.vz};
    env.save_geo(env.save_ctx, geo_prn, env.gps_seconds, pos, vel);
  }
  return 1;
}

int Sbas_Apply_Degr_Params(const SbasDegrParamMsg& p, uint32_t t, SbasStore* s) {
  // The small relative margin absorbs float rounding at the top of a range: with a limit of 2.046,
  // values up to about 2.0462 pass. A NaN fails both comparisons and is refused.
  auto in = [](float v, float hi) { return v >= 0.0f && v <= hi * 1.0001f; };
  if (!in(p.brrc, 2.046f) || !in(p.cltc_lsb, 2.046f) || !in(p.cltc_v0, 2.046f) || !in(p.cltc_v1, 0.05115f) ||
      !in(p.cgeo_v, 0.05115f) || !in(p.cgeo_lsb, 0.5115f) || !in(p.cer, 31.5f) || !in(p.ciono_step, 1.023f) ||
      !in(p.ciono_ramp, 0.005115f) || p.iltc_v1 > 511 || p.iltc_v0 > 511 || p.igeo > 511 || p.iiono > 511 ||
      p.rss_udre > 1 || p.rss_iono > 1) {
    return 0;
  }
  SbasDegrParams& d = s->params;
  d.brrc = p.brrc;
  d.cltc_lsb = p.cltc_lsb;
  d.cltc_v1 = p.cltc_v1;
  d.iltc_v1 = p.iltc_v1;
  d.cltc_v0 = p.cltc_v0;
  d.iltc_v0 = p.iltc_v0;
  d.cgeo_lsb = p.cgeo_lsb;
  d.cgeo_v = p.cgeo_v;
  d.igeo = p.igeo;
  d.cer = p.cer;
  d.ciono_step = p.ciono_step;
  d.iiono = p.iiono;
  d.ciono_ramp = p.ciono_ramp;
  d.rss_udre = p.rss_udre;
  d.rss_iono = p.rss_iono;
  d.rx_time = t;
  d.valid = 1;
  return 1;
}

int Sbas_Apply_Igp_Mask(const SbasIgpMaskMsg& m, uint32_t t, SbasStore* s) {
  if (m.n_bands < 1 || m.n_bands > 9 || m.band > 8) return 0;
  // Only a slot already assigned to this band is filled; if there is none, the message is refused.
  for (auto& b : s->band) {
    if (b.band != m.band) continue;
    b.iodi = m.iodi;
    b.count = m.count;
    std::memcpy(b.igp, m.igp, sizeof b.igp);
    b.rx_time = t;
    return 1;
  }
  return 0;
}

int Sbas_Apply_LT_Half(const SbasLtHalf& h, uint32_t t, SbasStore* s) {
  const uint8_t b = h.iodp;
  if (b > 3 || s->mask.iodp == kSbasNone) return 0;
  // Data for another IODP, or arriving under a mask older than the limit, goes to the next
  // generation instead of the current one.
  const bool active = b == s->mask.iodp && Mask_Age(t, *s) <= kSbasMaskMaxAgeMs;
  const int n = h.n_sv > 2 ? 2 : h.n_sv;
  for (int i = 0; i < n; ++i) {
    const SbasLtSv& v = h.sv[i];
    const int m = v.mask_no;
    // Mask numbers count from 1, so 0 marks an unused entry, and number 1 is looked up as position
    // 0.
    if (m < 1 || m > kSbasMaxMaskPrns || m - 1 >= s->mask.count) continue;
    const int k = Sbas_Find_Mask_Slot(m - 1, *s);
    if (k < 0) continue;
    if (active) {
      SbasLtCorr c = Sbas_Empty_LT_Corr();
      c.iodp = b;
      c.iode = v.iode;
      c.vel_code = h.vel_code ? 1 : 0;
      c.dx = v.dx;
      c.dy = v.dy;
      c.dz = v.dz;
      c.daf0 = v.daf0;
      // With velocity code 0 the rates and t0 keep the values of the empty record.
      if (c.vel_code) {
        c.dxr = v.dxr;
        c.dyr = v.dyr;
        c.dzr = v.dzr;
        c.daf1 = v.daf1;
        c.t0 = v.t0;
      }
      c.rx_time = t;
      s->lt[k] = c;
    } else {
      SbasLtCorrNext& x = s->lt_next[k];
      x.iodp = b;
      x.iode = v.iode;
      x.dx = v.dx;
      x.dy = v.dy;
      x.dz = v.dz;
      x.daf0 = v.daf0;
      x.rx_time = t;
    }
  }
  return 1;
}

int Sbas_Apply_Iono_Delays(const SbasIonoMsg& m, uint32_t t, SbasStore* s) {
  if (m.band > 8 || m.block_id > 13) return 0;
  const SbasBandSlot* slot = nullptr;
  for (const auto& b : s->band) {
    // Both band and IODI must agree, since the positions in a delay message have meaning only with
    // the mask they were built on.
    if (b.band == m.band && b.iodi == m.iodi) slot = &b;
  }
  if (slot == nullptr) return 0;
  const int count = slot->count > kSbasBandIgps ? kSbasBandIgps : slot->count;
  for (int j = 0; j < 15; ++j) {
    // Blocks hold 15 grid points: block 2 covers positions 30 to 44, cut short at the end of the
    // band's mask.
    const int pos = 15 * m.block_id + j;
    if (pos >= count) break;
    const uint8_t n = slot->igp[pos];
    // A delay coded "do not use" makes the grid point unusable, as GIVEI 15 does.
    const uint8_t givei = m.dnu[j] ? 15 : m.givei[j];
    for (auto& e : s->igp) {
      if (e.band != m.band || e.igp != n) continue;
      e.givei = givei;
      e.sigma_give = Sbas_Give_Sigma(givei);
      e.delay = m.delay[j];
      e.rx_time = t;
    }
  }
  return 1;
}

int Sbas_Apply_Message(const SbasDecodedMsg& msg, uint32_t t, uint8_t geo_prn, const SbasApplyEnv& env, SbasStore* s) {
  switch (msg.type) {
    case 0:
      s->type0_geo = geo_prn;
      // With the test flag at 0 the content is applied as fast corrections from mask position 0,
      // the same as type 2.
      if (env.test_flag == 0) return Sbas_Apply_Fast_Corr(msg.fast, 0, t, s);
      return 1;
    case 1:
      return Sbas_Apply_Prn_Mask(msg.mask, t, s);
    case 2:
    case 3:
    case 4:
    case 5:
      return Sbas_Apply_Fast_Corr(msg.fast, 13 * (msg.type - 2), t, s);
    case 6:
      return Sbas_Apply_Integrity(msg.integ, t, s);
    case 7:
      return Sbas_Apply_Degr_Factors(msg.degr, t, s);
    case 9:
      return Sbas_Apply_Geo_Nav(msg.geo, t, geo_prn, env, s);
    case 10:
      return Sbas_Apply_Degr_Params(msg.params, t, s);
    case 18:
      return Sbas_Apply_Igp_Mask(msg.igp, t, s);
    case 24: {
      int r = 0;
      // The two halves are judged separately, and the message counts as taken if either is. The
      // mask age is checked here because Sbas_Apply_Fast_Corr does not check it.
      if (Mask_Age(t, *s) <= kSbasMaskMaxAgeMs) r |= Sbas_Apply_Fast_Corr(msg.fast, 13 * msg.fast.block_id, t, s);
      r |= Sbas_Apply_LT_Half(msg.lt[0], t, s);
      return r;
    }
    case 25: {
      if (s->mask.iodp == kSbasNone) return 0;
      Sbas_Apply_LT_Half(msg.lt[0], t, s);
      Sbas_Apply_LT_Half(msg.lt[1], t, s);
      return 1;
    }
    case 26:
      return Sbas_Apply_Iono_Delays(msg.iono, t, s);
    default:
      return 0;
  }
}
