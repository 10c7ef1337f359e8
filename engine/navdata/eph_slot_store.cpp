/*
 * Keeps predicted ephemerides in one flat byte block and serves them as raw broadcast-style
 * records. A lookup finds the slot covering the requested time, expands the compact record into
 * subframe words and, where possible, replaces its clock by the stored broadcast clock.
 * Comparisons with a supplied orbit and clock write a change kind per SV, which later decides
 * whether the prediction may be used. Change kinds live in the block and are mirrored in bit
 * masks, so Nav_Load_Change_Kinds has to run after Nav_Reset_Masks to bring the masks back.
 */
#include "engine/navdata/eph_slot_store.h"
#include "engine/timegeo/gps_time.h"

#include <cmath>
#include <cstring>

#include "engine/store/aid_store.h"
#include "engine/base/le_bytes.h"
#include "engine/store/nv_records.h"
#include "engine/base/engine_constants.h"
#include "engine/navdata/nav_data_store.h"
#include "engine/navmsg/nav_eph_decode.h"
#include "engine/navmsg/nav_subframe.h"
#include "engine/timegeo/rounding.h"

namespace {

bool Slot_Time_Valid(int64_t t) { return t > kGpsSecondsNoTime && t < kGpsSecondsMaxValid; }

uint32_t Slot_Offset(int32_t slot) { return kEphSlotBytes * static_cast<uint32_t>(slot); }
// Each slot is a 4-byte start time followed by 32 records of 58 bytes. Slot 2, SV index 3 starts
// at 3720 + 4 + 174 = 3898.
uint32_t Slot_SV_Offset(int32_t slot, int32_t sv_index) {
  return Slot_Offset(slot) + 4 + kEphSlotSvBytes * static_cast<uint32_t>(sv_index);
}

uint32_t Slot_Time(const EphSlotStore* st, int32_t slot) { return Le_Get_U32(st->bytes + Slot_Offset(slot)); }

// Both the SV number and the flag must match, so a zeroed block holds no SVs.
bool Slot_Has_SV(const EphSlotStore* st, int32_t slot, int32_t sv_index) {
  const uint8_t* p = st->bytes + Slot_SV_Offset(slot, sv_index);
  return p[56] == sv_index + 1 && p[57] == 1;
}

void Read_Compact(const EphSlotStore* st, int32_t slot, int32_t sv_index, CompactEph* ce) {
  const uint8_t* p = st->bytes + Slot_SV_Offset(slot, sv_index);
  for (int i = 0; i < 14; ++i) ce->r[i] = Le_Get_U32(p + 4 * i);
}

bool Valid_SV(int32_t sv) { return sv >= 1 && sv <= kNumSv; }
uint32_t SV_Bit(int32_t sv) { return 1u << (sv - 1); }

// Index into RawEphWords of subframe s, word w.
constexpr int Wi(int s, int w) { return (s - 1) * 8 + (w - 3); }

// Tests the six harmonic correction terms. The masks leave out the mean motion difference in the
// low half of r[2] and the ephemeris reference time in the high half of r[4].
bool All_Harmonics_Zero(const CompactEph* ce) {
  return ce->r[2] >> 16 == 0 && ce->r[3] == 0 && (ce->r[4] & 0xFFFFu) == 0 && ce->r[5] == 0;
}

// Usable broadcast clock of the SV: reference time T, bias and drift.
struct BroadcastClock {
  bool usable;
  double t;
  double bias;
  double drift;
};

// Replaces af0/af1 of rec by the broadcast clock extrapolated to rec's toc.
void Substitute_Clock(const BroadcastClock& clk, RawEphRecord* rec) {
  uint32_t* w = rec->eph.words;
  // The record holds only ten bits of the week, so 1024 is added until it is within 512 weeks of
  // the clock's week. With clock week 2300, 252 becomes 1276 and then 2300.
  int64_t week = (w[Wi(1, 3)] >> 14) & 0x3FFu;
  const int64_t t_week = static_cast<int64_t>(std::floor(clk.t / kWeekSeconds));
  while (t_week - week > 512) week += 1024;
  const int64_t toc = static_cast<int64_t>(w[Wi(1, 8)] & 0xFFFFu) * 16;
  const double dt = static_cast<double>(week * kSecondsPerWeek + toc) - clk.t;
  const float af0 = static_cast<float>(clk.bias + clk.drift * dt);
  // Converts to the broadcast scales of 2^-43 for drift and 2^-31 for bias; a drift of 1e-11 gives
  // 88 counts.
  const double af1_count = std::round(std::ldexp(clk.drift, 43));
  const double af0_count = std::round(std::ldexp(static_cast<double>(af0), 31));
  // Both values are checked against their signed 16-bit and 22-bit fields before either is
  // written, so the record never gets half of a new clock.
  if (af1_count < -32768.0 || af1_count > 32767.0) return;
  if (af0_count < -2097152.0 || af0_count > 2097151.0) return;
  const uint32_t af1 = static_cast<uint32_t>(static_cast<int32_t>(af1_count)) & 0xFFFFu;
  const uint32_t af0_bits = static_cast<uint32_t>(static_cast<int32_t>(af0_count)) & 0x3FFFFFu;
  // Writing the whole word also zeroes af2 in its top byte, which agrees with the linear
  // extrapolation above.
  w[Wi(1, 9)] = af1;
  // The two low bits are not part of af0 and are kept.
  w[Wi(1, 10)] = (w[Wi(1, 10)] & 0x3u) | (af0_bits << 2);
}

}  // namespace

// Clears the block only; the index tables and masks keep their values until Nav_Reset_Masks.
void Nav_Clear_Store(EphSlotStore* st) { std::memset(st->bytes, 0, sizeof st->bytes); }

uint32_t Nav_Read_Store(const EphSlotStore* st, uint32_t offset, uint32_t count, void* dst) {
  // Compares by subtraction so that offset plus count cannot overflow. Offset 104220 with count 8
  // is refused, as only 4 bytes remain.
  if (offset > kEphSlotStoreSize || count > kEphSlotStoreSize - offset) return 0;
  std::memcpy(dst, st->bytes + offset, count);
  return count;
}

uint32_t Nav_Write_Store(EphSlotStore* st, uint32_t offset, uint32_t count, const void* src) {
  if (offset > kEphSlotStoreSize || count > kEphSlotStoreSize - offset) return 0;
  std::memcpy(st->bytes + offset, src, count);
  return count;
}

// Bit s of a mask stands for SV s + 1. Start times are copied as stored, without a validity test.
void Nav_Index_Slots(const EphSlotStore* st, uint32_t times[kEphSlotCount], uint32_t masks[kEphSlotCount]) {
  std::memset(times, 0, kEphSlotCount * sizeof times[0]);
  std::memset(masks, 0, kEphSlotCount * sizeof masks[0]);
  for (int32_t i = 0; i < static_cast<int32_t>(kEphSlotCount); ++i) {
    times[i] = Slot_Time(st, i);
    for (int32_t s = 0; s < kNumSv; ++s)
      if (Slot_Has_SV(st, i, s)) masks[i] |= 1u << s;
  }
}

void Nav_Read_Slot_SV(const EphSlotStore* st, int32_t slot, int32_t sv_index, uint32_t* time, uint8_t out[58]) {
  std::memset(out, 0, kEphSlotSvBytes);
  *time = 0;
  if (slot < 0 || slot >= static_cast<int32_t>(kEphSlotCount) || sv_index < 0 || sv_index >= kNumSv) return;
  *time = Slot_Time(st, slot);
  std::memcpy(out, st->bytes + Slot_SV_Offset(slot, sv_index), kEphSlotSvBytes);
}

// Returns 1 for any valid SV, even when no change is stored; byte values outside 1-3 read as 0.
int32_t Nav_Get_Slot_Kind(const EphSlotStore* st, int32_t sv, int32_t* kind) {
  if (!Valid_SV(sv)) return 0;
  const uint8_t k = st->bytes[kEphSlotKindOffset + 2 * (sv - 1)];
  *kind = (k >= 1 && k <= 3) ? k : 0;
  return 1;
}

int32_t Nav_Set_Slot_Kind(EphSlotStore* st, int32_t sv, int32_t kind) {
  if (!Valid_SV(sv)) return 0;
  const uint8_t word[2] = {static_cast<uint8_t>(kind), 0};
  const uint32_t n = Nav_Write_Store(st, kEphSlotKindOffset + 2 * static_cast<uint32_t>(sv - 1), 2, word);
  // This only adds mask bits. Storing kSlotKindNone overwrites the kind in the block but leaves
  // bits set earlier.
  Nav_Set_SV_Change(st, sv, kind);
  return n == 2 ? 1 : 0;
}

// Rebuilds the index tables from the block and drops marks and change bits. The change kinds
// stored in the block survive.
void Nav_Reset_Masks(EphSlotStore* st) {
  Nav_Index_Slots(st, st->slot_times, st->slot_masks);
  st->mark_mask = 0;
  st->orbit_change_mask = 0;
  st->clock_change_mask = 0;
}

void Nav_Set_SV_Change(EphSlotStore* st, int32_t sv, int32_t kind) {
  if (!Valid_SV(sv)) return;
  if (kind == kSlotKindClock || kind == kSlotKindBoth) st->clock_change_mask |= SV_Bit(sv);
  if (kind == kSlotKindOrbit || kind == kSlotKindBoth) st->orbit_change_mask |= SV_Bit(sv);
}

int32_t Nav_Get_SV_Change_Kind(const EphSlotStore* st, int32_t sv) {
  if (!Valid_SV(sv)) return 0;
  const bool orbit = st->orbit_change_mask & SV_Bit(sv);
  const bool clock = st->clock_change_mask & SV_Bit(sv);
  if (orbit && clock) return kSlotKindBoth;
  if (orbit) return kSlotKindOrbit;
  if (clock) return kSlotKindClock;
  return kSlotKindNone;
}

// Restores the change masks from the kinds stored in the block, adding to bits already set.
void Nav_Load_Change_Kinds(EphSlotStore* st) {
  for (int32_t sv = 1; sv <= kNumSv; ++sv) {
    int32_t kind = 0;
    if (Nav_Get_Slot_Kind(st, sv, &kind) && kind >= 1 && kind <= 3) Nav_Set_SV_Change(st, sv, kind);
  }
}

void Nav_Set_SV_Mark(EphSlotStore* st, int32_t sv) {
  if (Valid_SV(sv)) st->mark_mask |= SV_Bit(sv);
}
void Nav_Clear_SV_Mark(EphSlotStore* st, int32_t sv) {
  if (Valid_SV(sv)) st->mark_mask &= ~SV_Bit(sv);
}
int32_t Nav_Is_SV_Marked(const EphSlotStore* st, int32_t sv) {
  return (Valid_SV(sv) && (st->mark_mask & SV_Bit(sv))) ? 1 : 0;
}

// Counts from slot 0 up to the first invalid start time, so slots behind a gap are not counted.
int32_t Nav_Count_Slots(const EphSlotStore* st) {
  int32_t n = 0;
  while (n < static_cast<int32_t>(kEphSlotCount) && Slot_Time_Valid(Slot_Time(st, n))) ++n;
  return n;
}

// Changes the block only; slot_times and slot_masks stay as they were until the index is rebuilt.
int32_t Nav_Put_Slot_Time(EphSlotStore* st, int32_t slot, uint32_t start) {
  if (slot < 0 || slot >= static_cast<int32_t>(kEphSlotCount)) return 0;
  uint8_t b[4];
  Le_Put_U32(b, start);
  return Nav_Write_Store(st, Slot_Offset(slot), 4, b) == 4 ? 1 : 0;
}

int32_t Nav_Put_Slot_SV(EphSlotStore* st, int32_t slot, int32_t sv, const CompactEph* ce) {
  if (slot < 0 || slot >= static_cast<int32_t>(kEphSlotCount) || !Valid_SV(sv)) return 0;
  uint8_t b[kEphSlotSvBytes];
  for (int i = 0; i < 14; ++i) Le_Put_U32(b + 4 * i, ce->r[i]);
  // The SV number and flag are what Slot_Has_SV looks for; without them the record would not be
  // found.
  b[56] = static_cast<uint8_t>(sv);
  b[57] = 1;
  return Nav_Write_Store(st, Slot_SV_Offset(slot, sv - 1), kEphSlotSvBytes, b) == kEphSlotSvBytes ? 1 : 0;
}

// Spreads the fourteen words over words 3-10 of subframes 1-3, with 24 data bits in each. Fields
// the compact form does not carry, such as af2, stay zero.
void Nav_Expand_Compact_Eph(uint32_t slot_time, const CompactEph* ce, RawEphRecord* out) {
  const uint32_t* r = ce->r;
  uint32_t* w = out->eph.words;
  std::memset(out, 0, sizeof *out);
  // The week comes from the slot start and is cut to ten bits: week 2300 becomes 252.
  const uint32_t week10 = (slot_time / static_cast<uint32_t>(kSecondsPerWeek)) & 0x3FFu;
  const uint32_t ura = (r[0] >> 14) & 0xFu;
  const uint32_t health_bit = (r[6] >> 30) & 1u;
  const uint32_t iode = r[7] >> 24;
  // The final 1 sets the two high bits of IODC to 01. With the low byte written in word 8, an IODE
  // of 40 gives an IODC of 296.
  w[Wi(1, 3)] = (week10 << 14) | (1u << 12) | (ura << 8) | (health_bit << 7) | 1u;
  w[Wi(1, 7)] = (r[6] >> 22) & 0xFFu;
  w[Wi(1, 8)] = (iode << 16) | (r[1] >> 16);
  w[Wi(1, 9)] = r[1] & 0xFFFFu;
  w[Wi(1, 10)] = (r[6] & 0x3FFFFFu) << 2;

  // The same IODE goes into subframes 2 and 3 and the low byte of IODC, so the three subframes
  // agree as one data set.
  w[Wi(2, 3)] = (iode << 16) | (r[2] >> 16);
  // A 32-bit parameter spans two words: its top byte fills the low 8 bits here and its other 24
  // bits fill the next word. The pairs below follow the same pattern.
  w[Wi(2, 4)] = ((r[2] & 0xFFFFu) << 8) | (r[8] >> 24);
  w[Wi(2, 5)] = r[8] & 0xFFFFFFu;
  w[Wi(2, 6)] = ((r[3] >> 16) << 8) | (r[9] >> 24);
  w[Wi(2, 7)] = r[9] & 0xFFFFFFu;
  w[Wi(2, 8)] = ((r[3] & 0xFFFFu) << 8) | (r[10] >> 24);
  w[Wi(2, 9)] = r[10] & 0xFFFFFFu;
  w[Wi(2, 10)] = ((r[4] >> 16) << 8) | ((r[6] >> 31) << 7);

  w[Wi(3, 3)] = ((r[4] & 0xFFFFu) << 8) | (r[11] >> 24);
  w[Wi(3, 4)] = r[11] & 0xFFFFFFu;
  w[Wi(3, 5)] = ((r[5] >> 16) << 8) | (r[12] >> 24);
  w[Wi(3, 6)] = r[12] & 0xFFFFFFu;
  w[Wi(3, 7)] = ((r[5] & 0xFFFFu) << 8) | (r[13] >> 24);
  w[Wi(3, 8)] = r[13] & 0xFFFFFFu;
  w[Wi(3, 9)] = r[7] & 0xFFFFFFu;
  w[Wi(3, 10)] = (iode << 16) | ((r[0] & 0x3FFFu) << 2);
  out->gps_seconds = static_cast<int32_t>(slot_time);
}

int32_t Nav_Find_Ext_Eph(const EphSlotStore* st, int32_t sv, int64_t t, RawEphRecord* out) {
  if (!Valid_SV(sv)) return 0;
  // Searches backwards, so the latest slot that has started and holds the SV decides the result.
  for (int32_t i = static_cast<int32_t>(kEphSlotCount) - 1; i >= 0; --i) {
    const uint32_t start = Slot_Time(st, i);
    if (!Slot_Time_Valid(start) || start > t || !Slot_Has_SV(st, i, sv - 1)) continue;
    // Remaining slots are normally older still, so the search ends here. An age of exactly 21600 s
    // is accepted.
    if (t - start > static_cast<int64_t>(kEphSlotSpacing)) return 0;
    CompactEph ce;
    Read_Compact(st, i, sv - 1, &ce);
    Nav_Expand_Compact_Eph(start, &ce, out);
    // A record without harmonic terms serves only the first 900 s of its slot. The output has
    // already been filled at this point, so callers must go by the return value.
    if (All_Harmonics_Zero(&ce) && t - start > 900) return 0;
    return 1;
  }
  return 0;
}

namespace {

BroadcastClock Get_Broadcast_Clock(const EphSlotStore* st, const NvImage* nv, int32_t sv, int64_t t) {
  BroadcastClock clk{false, 0.0, 0.0, 0.0};
  if (!Nv_Get_Eph_Clock(nv, sv, &clk.t, &clk.drift, &clk.bias)) return clk;
  const int32_t n = Nav_Count_Slots(st);
  if (n < 1) return clk;
  const double first = Slot_Time(st, 0);
  const double last_end = static_cast<double>(Slot_Time(st, n - 1)) + kEphSlotSpacing;
  // The clock's reference time must fall within the span of the loaded slots, up to 6 hours past
  // the last start, and the requested time must be less than a week after it.
  clk.usable = clk.t >= first && clk.t <= last_end && static_cast<double>(t) - clk.t < kWeekSeconds;
  return clk;
}

}  // namespace

int32_t Nav_Get_Ext_Eph(const EphSlotStore* st, const NvImage* nv, int32_t sv, int64_t t, RawEphRecord* out) {
  if (!Valid_SV(sv)) return 0;
  const BroadcastClock clk = Get_Broadcast_Clock(st, nv, sv, t);
  int32_t kind = 0;
  Nav_Get_Slot_Kind(st, sv, &kind);
  // A changed orbit rules the prediction out, since only the clock can be replaced. A changed
  // clock alone is acceptable when a usable broadcast clock exists.
  if (kind == kSlotKindOrbit || kind == kSlotKindBoth) return 0;
  if (kind == kSlotKindClock && !clk.usable) return 0;
  if (!Nav_Find_Ext_Eph(st, sv, t, out)) return 0;
  // Applied to unchanged SVs too, whenever a broadcast clock is usable.
  if (clk.usable) Substitute_Clock(clk, out);
  return 1;
}

int32_t Nav_Adjust_Eph_Clock(const NvImage* nv, int32_t sv, RawEphRecord* rec) {
  BroadcastClock clk{true, 0.0, 0.0, 0.0};
  if (!Valid_SV(sv) || !Nv_Get_Eph_Clock(nv, sv, &clk.t, &clk.drift, &clk.bias)) return 0;
  const double t0 = rec->gps_seconds;
  // Accepts a broadcast clock only from the record time up to 74 hours after it; otherwise the
  // record keeps its own clock.
  if (clk.t < t0 || clk.t > t0 + 266400.0) return 0;
  Substitute_Clock(clk, rec);
  return 1;
}

// Computes the predicted state at the given time and classifies its distance from the caller's
// position and clock bias. Returns 0 without touching the stored kind when there is no prediction
// or it does not decode.
int32_t Nav_Check_Ext_Eph(EphSlotStore* st, int32_t sv, double x, double y, double z, double clock_bias, int32_t week,
                          int32_t sow) {
  RawEphRecord rec;
  if (!Nav_Find_Ext_Eph(st, sv, static_cast<int64_t>(week) * kSecondsPerWeek + sow, &rec)) return 0;
  SvEphemeris eph{};
  if (!Nav_Decode_Eph_Words(week, sow, &rec, &eph)) return 0;
  eph.sv = static_cast<uint8_t>(sv);
  SvState state{};
  Sv_Calc_State(kSvSourceEphemeris, 1, week, sow, &eph, &state);
  const double d = std::sqrt((state.pos[0] - x) * (state.pos[0] - x) + (state.pos[1] - y) * (state.pos[1] - y) +
                             (state.pos[2] - z) * (state.pos[2] - z));
  const double c = std::fabs(state.clock_bias - clock_bias);
  int32_t kind;
  // Position and clock are judged separately: a distance of 1200 with a clock difference of 1e-7
  // gives an orbit change only.
  if (d > 1000.0)
    kind = c > 3e-7 ? kSlotKindBoth : kSlotKindOrbit;
  else
    kind = c > 3e-7 ? kSlotKindClock : kSlotKindNone;
  Nav_Set_Slot_Kind(st, sv, kind);
  return 1;
}

int32_t Nav_Check_Aid_Eph(const AidStore* aid, NvImage* nv, int32_t sv, const SvEphemeris* eph, const SvState* state,
                          int32_t week, int32_t sow) {
  // Only entries with the extended bit set are compared.
  if (!Valid_SV(sv) || (aid->eph_state[sv - 1] & 0x2u) == 0) return 0;
  RawEphRecord rec{};
  // The separately stored word 7 of subframe 1 is not merged here, as only positions are compared
  // below.
  Nav_Unpack_Eph_Short(&aid->eph[sv - 1], &rec);
  SvEphemeris aided{};
  if (!Nav_Decode_Eph_Words(week, sow, &rec, &aided)) return 0;
  aided.sv = static_cast<uint8_t>(sv);
  SvState s{};
  Sv_Calc_State(kSvSourceEphemeris, 1, week, sow, &aided, &s);
  const double dx = s.pos[0] - state->pos[0], dy = s.pos[1] - state->pos[1], dz = s.pos[2] - state->pos[2];
  if (std::sqrt(dx * dx + dy * dy + dz * dz) > 500.0) {
    // Records the clock reference time of the caller's ephemeris as the time of disagreement,
    // which Nav_Check_Eph_Age reads later.
    const int64_t bad = static_cast<int64_t>(eph->week) * kSecondsPerWeek + eph->toc;
    if (bad > kGpsSecondsNoTime && bad < kGpsSecondsMaxValid) Nv_Set_Long_Eph_Time(nv, sv, static_cast<uint32_t>(bad));
  }
  // Means that the comparison was made, not that the orbits agreed.
  return 1;
}

// Returns 1 when a recorded disagreement is too close to t, or later than it, for the prediction
// to be used. The fit class sets the reach back to 36, 60 or 74 hours. In class 1, a disagreement
// 100000 s before t still counts, as that is under 129600.
int32_t Nav_Check_Eph_Age(const NvImage* nv, const NavDataStore* nav, int32_t sv, int64_t t) {
  if (!Valid_SV(sv) || t <= 0) return 0;
  uint32_t b = 0;
  if (!Nv_Get_Long_Eph_Time(nv, sv, &b) || b == 0) return 0;
  const int64_t bad = b;
  switch (nav->fit_class[sv - 1]) {
    case 1:
      return bad >= t - 129600 ? 1 : 0;
    case 2:
      return bad >= t - 216000 ? 1 : 0;
    case 3:
      return bad >= t - 266400 ? 1 : 0;
    default:
      return 0;
  }
}
