/*
 * Turns records of the in-memory image into typed values and back, so callers need no byte
 * offsets. A getter verifies the checksum, and for some records the time stamp, and returns 0 when
 * the record cannot be used. A setter writes the fields behind the checksum word and seals last,
 * because the checksum covers those bytes. Refused input either invalidates the record or leaves
 * the stored one in force, depending on the setter and the reason. Ephemerides and almanacs are
 * first compared with the stored set, so a repeat is not written again. Changes stay in the image;
 * nothing here touches the file.
 */
#include "engine/store/nv_records.h"
#include "engine/timegeo/gps_time.h"

#include <cmath>
#include <cstring>

#include "engine/base/le_bytes.h"
#include "engine/base/engine_constants.h"

using namespace nvl;

namespace {

// Seconds from 1 January 1970 to 6 January 1980: 3657 days of 86400 s. Leap seconds are not part
// of it.
constexpr uint32_t kGpsToUnix = 315964800u;

// Zeroes a record's content and marks it invalid.
void Clear_Record(NvImage* nv, Region r) {
  std::memset(Nv_Record(nv, r) + 4, 0, r.size - 4);
  Nv_Invalidate(nv, r);
}

// A stamp of 0 passes too, so a record can be kept without a known time.
int Time_Stamp_OK(uint32_t stamp) { return Nv_Time_Valid(stamp); }

// Words are packed as 3 bytes each behind the checksum and the time. Index 23 ends at 8 + 72 = 80,
// the end of the record, so index must stay within 0..23.
uint32_t Eph_Word(const uint8_t* rec, int index) { return Le_Get_U24(rec + 8 + 3 * index); }

}  // namespace

// Looks at the low five bits and gives 0 for the listed codes, 1 for the others. Nv_Put_Eph and
// Nv_Put_Alm compare this verdict and not the code itself, so a change from 0 to 1 does not count
// as a change of health.
int Nv_Health_OK(uint32_t health5) {
  switch (health5 & 0x1Fu) {
    case 2:
    case 3:
    case 11:
    case 12:
    case 20:
    case 21:
    case 23:
    case 24:
    case 28:
    case 29:
    case 30:
    case 31:
      return 0;
    default:
      return 1;
  }
}

int Nv_Get_User_Datum(const NvImage* nv, double out[5]) {
  if (!Nv_Check(nv, kUserDatum)) return 0;
  const uint8_t* p = Nv_Record(nv, kUserDatum);
  for (int i = 0; i < 5; ++i) out[i] = Le_Get_F64(p + 4 + 8 * i);
  return 1;
}

// Any output pointer may be null. The outputs are written after both the checksum and the stamp
// have passed, so on 0 they keep their old values.
int Nv_Get_Pos_LLH(const NvImage* nv, uint8_t* source, uint32_t* stamp, double* lat, double* lon, double* height) {
  const uint8_t* p = Nv_Record(nv, kPosition);
  if (!Nv_Check(nv, kPosition) || !Time_Stamp_OK(Le_Get_U32(p + 4))) return 0;
  if (stamp) *stamp = Le_Get_U32(p + 4);
  if (source) *source = p[8];
  if (lat) *lat = Le_Get_F64(p + 12);
  if (lon) *lon = Le_Get_F64(p + 20);
  if (height) *height = Le_Get_F64(p + 28);
  return 1;
}

// Flag 0 or a bad stamp drops the stored position, while bad coordinates return 0 and keep it.
// Angles are in radians, as the limits of pi/2 and pi show.
int Nv_Set_Pos_LLH(NvImage* nv, int flag, uint8_t source, uint32_t stamp, double lat, double lon, double height) {
  if (flag == 0 || !Time_Stamp_OK(stamp)) {
    Nv_Invalidate(nv, kPosition);
    return 0;
  }
  // Non-finite values are refused like out-of-range ones.
  if (!(std::fabs(lat) <= (kGpsPi / 2.0)) || !(std::fabs(lon) <= kGpsPi) || !std::isfinite(height)) {
    return 0;
  }
  uint8_t* p = Nv_Record(nv, kPosition);
  // Also clears the three unused bytes after the source, so equal inputs give equal record bytes.
  std::memset(p + 4, 0, kPosition.size - 4);
  Le_Put_U32(p + 4, stamp);
  p[8] = source;
  Le_Put_F64(p + 12, lat);
  Le_Put_F64(p + 20, lon);
  Le_Put_F64(p + 28, height);
  Nv_Seal(nv, kPosition);
  return 1;
}

int Nv_Get_Last_Fix(const NvImage* nv, NvLastFix* out) {
  const uint8_t* p = Nv_Record(nv, kLastFix);
  if (!Nv_Check(nv, kLastFix) || !Time_Stamp_OK(Le_Get_U32(p + 4))) return 0;
  out->stamp = Le_Get_U32(p + 4);
  out->speed = Le_Get_F32(p + 8);
  for (int i = 0; i < 3; ++i) out->velocity[i] = Le_Get_F64(p + 12 + 8 * i);
  out->drift = Le_Get_F64(p + 36);
  return 1;
}

// A null input counts as a request to clear, like flag 0. Here a bad stamp wipes the content as
// well, not just the checksum word.
int Nv_Set_Last_Fix(NvImage* nv, int flag, const NvLastFix* in) {
  if (flag == 0 || in == nullptr || !Time_Stamp_OK(in->stamp)) {
    Clear_Record(nv, kLastFix);
    return 0;
  }
  uint8_t* p = Nv_Record(nv, kLastFix);
  // The fields fill the record exactly (4 + 4 + 4 + 24 + 8 = 44 bytes), so no earlier zeroing is
  // needed.
  Le_Put_U32(p + 4, in->stamp);
  Le_Put_F32(p + 8, in->speed);
  for (int i = 0; i < 3; ++i) Le_Put_F64(p + 12 + 8 * i, in->velocity[i]);
  Le_Put_F64(p + 36, in->drift);
  Nv_Seal(nv, kLastFix);
  return 1;
}

int Nv_Get_Clk_Drift(const NvImage* nv, uint32_t* stamp, double* drift) {
  const uint8_t* p = Nv_Record(nv, kClockDrift);
  if (!Nv_Check(nv, kClockDrift) || !Time_Stamp_OK(Le_Get_U32(p + 4))) return 0;
  if (stamp) *stamp = Le_Get_U32(p + 4);
  if (drift) *drift = Le_Get_F64(p + 8);
  return 1;
}

int Nv_Set_Clk_Drift(NvImage* nv, int flag, uint32_t stamp, double drift) {
  if (flag == 0 || !Time_Stamp_OK(stamp)) {
    Clear_Record(nv, kClockDrift);
    return 0;
  }
  uint8_t* p = Nv_Record(nv, kClockDrift);
  Le_Put_U32(p + 4, stamp);
  Le_Put_F64(p + 8, drift);
  Nv_Seal(nv, kClockDrift);
  return 1;
}

// SBAS GEO record: PRN bytes at +4, per slot i: values at +8/+0x20/+0x38 (+8i),
// words at +0x50/+0x5C/+0x68 (+4i), stamp at +0x74 (+4i).
int Nv_Get_Sbas_Geo(const NvImage* nv, uint8_t prn, NvSbasGeo* out) {
  if (!Nv_Check(nv, kSbasGeo)) return 0;
  const uint8_t* p = Nv_Record(nv, kSbasGeo);
  for (int i = 0; i < 3; ++i) {
    const uint32_t stamp = Le_Get_U32(p + 0x74 + 4 * i);
    // A slot with the right PRN but a bad stamp is passed over like a wrong one.
    if (p[4 + i] != prn || !Time_Stamp_OK(stamp)) continue;
    out->prn = prn;
    out->stamp = stamp;
    for (int k = 0; k < 3; ++k) {
      // Values are grouped by kind, then by slot: for k = 1 and slot 2 the value is at 8 + 0x18 +
      // 16 = 0x30 and the word at 0x50 + 0x0C + 8 = 0x64.
      out->value[k] = Le_Get_F64(p + 8 + 0x18 * k + 8 * i);
      out->word[k] = Le_Get_U32(p + 0x50 + 0x0C * k + 4 * i);
    }
    return 1;
  }
  return 0;
}

int Nv_Set_Sbas_Geo(NvImage* nv, const NvSbasGeo* in) {
  // A PRN outside 120..138 or a bad stamp clears the whole record, all three slots, and not just
  // the entry of one satellite.
  if (in == nullptr || in->prn < 120 || in->prn > 138 || !Time_Stamp_OK(in->stamp)) {
    Clear_Record(nv, kSbasGeo);
    return 0;
  }
  uint8_t* p = Nv_Record(nv, kSbasGeo);
  // A record that fails its check may hold stale bytes, or 0xFF after a full clear, which would
  // look like three slots taken by PRN 255. Zeroing them makes every slot free, since PRN 0 means
  // empty.
  if (!Nv_Check(nv, kSbasGeo)) std::memset(p + 4, 0, kSbasGeo.size - 4);
  int slot = -1;
  // The slot is chosen in order: the one already holding this PRN, then a free one, then the one
  // with the lowest stamp. Looking for the same PRN first keeps a satellite from filling two
  // slots.
  for (int i = 0; i < 3 && slot < 0; ++i) {
    if (p[4 + i] == in->prn) slot = i;
  }
  for (int i = 0; i < 3 && slot < 0; ++i) {
    if (p[4 + i] == 0) slot = i;
  }
  if (slot < 0) {
    slot = 0;
    for (int i = 1; i < 3; ++i) {
      // The strict comparison keeps the lower slot on a tie: if slots 1 and 2 share the lowest
      // stamp, slot 1 is replaced.
      if (Le_Get_U32(p + 0x74 + 4 * i) < Le_Get_U32(p + 0x74 + 4 * slot)) slot = i;
    }
  }
  p[4 + slot] = in->prn;
  for (int k = 0; k < 3; ++k) {
    Le_Put_F64(p + 8 + 0x18 * k + 8 * slot, in->value[k]);
    Le_Put_U32(p + 0x50 + 0x0C * k + 4 * slot, in->word[k]);
  }
  Le_Put_U32(p + 0x74 + 4 * slot, in->stamp);
  Nv_Seal(nv, kSbasGeo);
  return 1;
}

int Nv_Get_Long_Eph_Time(const NvImage* nv, int sv, uint32_t* time) {
  if (sv < 1 || sv > 32 || !Nv_Check(nv, kLongEphTimes)) return 0;
  const uint8_t* p = Nv_Record(nv, kLongEphTimes);
  for (int i = 0; i < 3; ++i) {
    if (p[4 + i] == sv) {
      *time = Le_Get_U32(p + 8 + 4 * i);
      return 1;
    }
  }
  return 0;
}

// Keeps the times of up to three satellites, with the same slot search as Nv_Set_Sbas_Geo. A
// satellite already listed has its time overwritten even by an earlier one; the age test applies
// only when another satellite must give way.
int Nv_Set_Long_Eph_Time(NvImage* nv, int sv, uint32_t time) {
  if (sv < 1 || sv > 32 || !Time_Stamp_OK(time)) {
    Clear_Record(nv, kLongEphTimes);
    return 0;
  }
  uint8_t* p = Nv_Record(nv, kLongEphTimes);
  if (!Nv_Check(nv, kLongEphTimes)) std::memset(p + 4, 0, kLongEphTimes.size - 4);
  int slot = -1;
  for (int i = 0; i < 3 && slot < 0; ++i) {
    if (p[4 + i] == sv) slot = i;
  }
  for (int i = 0; i < 3 && slot < 0; ++i) {
    if (p[4 + i] == 0) slot = i;
  }
  if (slot < 0) {
    int oldest = 0;
    for (int i = 1; i < 3; ++i) {
      if (Le_Get_U32(p + 8 + 4 * i) < Le_Get_U32(p + 8 + 4 * oldest)) oldest = i;
    }
    // With stored times T+9, T+7 and T+8, a new T+6 or T+7 is turned away and the record stays as
    // it was, while T+10 replaces the entry in slot 1.
    if (Le_Get_U32(p + 8 + 4 * oldest) >= time) return 0;
    slot = oldest;
  }
  p[4 + slot] = static_cast<uint8_t>(sv);
  Le_Put_U32(p + 8 + 4 * slot, time);
  Nv_Seal(nv, kLongEphTimes);
  return 1;
}

int Nv_Get_SV_Masks(const NvImage* nv, uint32_t masks[3]) {
  if (!Nv_Check(nv, kSvMasks)) return 0;
  const uint8_t* p = Nv_Record(nv, kSvMasks);
  for (int i = 0; i < 3; ++i) masks[i] = Le_Get_U32(p + 4 + 4 * i);
  return 1;
}

int Nv_Set_SV_Masks(NvImage* nv, const uint32_t masks[3]) {
  uint8_t* p = Nv_Record(nv, kSvMasks);
  for (int i = 0; i < 3; ++i) Le_Put_U32(p + 4 + 4 * i, masks[i]);
  Nv_Seal(nv, kSvMasks);
  return 1;
}

// Handles two records independently. The week is dropped on week_flag 0, stored when in range and
// otherwise left alone. The time of week is dropped when value is 0. A return of 0 speaks of the
// time of week alone: the week may already have been stored by then.
int Nv_Set_Week_TOW(NvImage* nv, int week_flag, uint32_t value, uint32_t /*tick*/, int week, double tow) {
  if (week_flag == 0) {
    Nv_Invalidate(nv, kWeek);
  } else if (week > 1024 && week <= 0xFFFF) {
    uint8_t* p = Nv_Record(nv, kWeek);
    Le_Put_U16(p + 4, static_cast<uint16_t>(week));
    Le_Put_U16(p + 6, 0);
    Nv_Seal(nv, kWeek);
  }
  if (value == 0) {
    Nv_Invalidate(nv, kWeekTime);
    return 1;
  }
  // Written as a negated range so that a NaN, which fails both comparisons, is refused as well.
  if (!(tow >= 0.0 && tow <= kWeekSeconds)) return 0;
  uint8_t* p = Nv_Record(nv, kWeekTime);
  Le_Put_U32(p + 4, value);
  Le_Put_F64(p + 8, tow);
  Nv_Seal(nv, kWeekTime);
  return 1;
}

int Nv_Get_Fix_Time(const NvImage* nv, NvFixTime* out) {
  if (!Nv_Check(nv, kFixTime)) return 0;
  const uint8_t* p = Nv_Record(nv, kFixTime);
  out->week = Le_Get_U16(p + 4);
  out->tow = Le_Get_F64(p + 8);
  out->grade = Le_Get_U32(p + 16);
  out->tick = Le_Get_U32(p + 20);
  out->drift = Le_Get_F64(p + 24);
  return 1;
}

// Grade 0 is the way to drop the record. Other refused input returns 0 and leaves the earlier fix
// time in force.
int Nv_Set_Fix_Time(NvImage* nv, int week, double tow, uint32_t grade, double correction, uint32_t tick, double drift) {
  if (grade == 0) {
    Nv_Invalidate(nv, kFixTime);
    return 0;
  }
  // The week is stored in 16 bits, hence the upper limit, and 1024 itself is refused. The negated
  // comparison on drift also catches NaN.
  if (!(tow >= 0.0 && tow <= kWeekSeconds) || week <= 1024 || week > 0xFFFF || !(std::fabs(drift) < 4e-6) ||
      !std::isfinite(correction)) {
    return 0;
  }
  uint8_t* p = Nv_Record(nv, kFixTime);
  Le_Put_U16(p + 4, static_cast<uint16_t>(week));
  Le_Put_U16(p + 6, 0);
  Le_Put_F64(p + 8, tow - correction);
  Le_Put_U32(p + 16, grade);
  Le_Put_U32(p + 20, tick);
  Le_Put_F64(p + 24, drift);
  Nv_Seal(nv, kFixTime);
  return 1;
}

// SV list record: week +4, time of week +8, count +16, SVs +17, levels +33.
int Nv_Get_SV_List(const NvImage* nv, NvSvList* out) {
  if (!Nv_Check(nv, kSvList)) return 0;
  const uint8_t* p = Nv_Record(nv, kSvList);
  out->week = Le_Get_I16(p + 4);
  out->tow = Le_Get_F64(p + 8);
  out->count = static_cast<int8_t>(p[16]);
  std::memcpy(out->sv, p + 17, 16);
  std::memcpy(out->level, p + 33, 16);
  return 1;
}

// Keeps up to 16 flagged satellites, strongest level first, by picking the best remaining one on
// each pass. Having none flagged invalidates the record, but a bad week or time of week leaves the
// old list in place.
int Nv_Set_SV_List(NvImage* nv, int week, double tow, const uint8_t levels[32], const uint8_t flags[32]) {
  uint8_t sv[16] = {};
  uint8_t lev[16] = {};
  bool taken[32] = {};
  int count = 0;
  while (count < 16) {
    int best = -1;
    for (int i = 0; i < 32; ++i) {
      // On equal levels the lower satellite number wins. With SV 3 at 40 and SVs 7 and 9 at 45,
      // the list becomes 7, 9, 3.
      if (flags[i] && !taken[i] && (best < 0 || levels[i] > levels[best])) best = i;
    }
    if (best < 0) break;
    taken[best] = true;
    sv[count] = static_cast<uint8_t>(best + 1);
    lev[count] = levels[best];
    ++count;
  }
  if (count == 0) {
    Nv_Invalidate(nv, kSvList);
    return 0;
  }
  // The week limit is 0x7FFF here and not 0xFFFF because this record holds it as a signed 16-bit
  // number.
  if (!(tow >= 0.0 && tow <= kWeekSeconds) || week <= 1024 || week > 0x7FFF) return 0;
  uint8_t* p = Nv_Record(nv, kSvList);
  // Clears the bytes that no field covers: +6 and +7 after the week, and +49 to +51 at the end.
  std::memset(p + 4, 0, kSvList.size - 4);
  Le_Put_I16(p + 4, static_cast<int16_t>(week));
  Le_Put_F64(p + 8, tow);
  p[16] = static_cast<uint8_t>(count);
  std::memcpy(p + 17, sv, 16);
  std::memcpy(p + 33, lev, 16);
  Nv_Seal(nv, kSvList);
  return 1;
}

int Nv_Get_Clock_Set_Time(const NvImage* nv, int* week, uint32_t* seconds, uint32_t* value, double* extra) {
  if (!Nv_Check(nv, kClockSet)) return 0;
  const uint8_t* p = Nv_Record(nv, kClockSet);
  const uint32_t unix_s = Le_Get_U32(p + 4);
  // A stored time before the GPS epoch would wrap in the unsigned subtraction, so it becomes 0 and
  // reads as week 0, second 0.
  const uint32_t gps = unix_s >= kGpsToUnix ? unix_s - kGpsToUnix : 0;
  if (week) *week = static_cast<int>(gps / static_cast<uint32_t>(kSecondsPerWeek));
  if (seconds) *seconds = gps % static_cast<uint32_t>(kSecondsPerWeek);
  if (value) *value = Le_Get_U32(p + 8);
  if (extra) *extra = Le_Get_F64(p + 12);
  return 1;
}

// Stores the moment as 32-bit Unix seconds and leaves the old record alone when it refuses. Week
// 2000, second 100 becomes 1209600100 + 315964800 = 1525564900, which the getter splits back into
// the same pair.
int Nv_Set_Clock_Set_Time(NvImage* nv, int week, uint32_t seconds, uint32_t value, double extra) {
  if (week < 0 || week > 7000) return 0;
  const uint64_t unix_s = static_cast<uint64_t>(week) * static_cast<uint32_t>(kSecondsPerWeek) + seconds + kGpsToUnix;
  // The sum is made in 64 bits so that overflow shows here and does not wrap. The last moment that
  // fits is week 6579, second 23295.
  if (unix_s > 0xFFFFFFFFu) return 0;
  uint8_t* p = Nv_Record(nv, kClockSet);
  Le_Put_U32(p + 4, static_cast<uint32_t>(unix_s));
  Le_Put_U32(p + 8, value);
  Le_Put_F64(p + 12, extra);
  Nv_Seal(nv, kClockSet);
  return 1;
}

// The coefficients are stored raw and unscaled, one byte each. The 12 bytes plus the checksum word
// fill the 16-byte record.
void Nv_Encode_Iono(const IonoParams* in, uint8_t out[12]) {
  Le_Put_I32(out, in->gps_seconds);
  for (int i = 0; i < 4; ++i) {
    out[4 + i] = static_cast<uint8_t>(in->alpha[i]);
    out[8 + i] = static_cast<uint8_t>(in->beta[i]);
  }
}

void Nv_Decode_Iono(const uint8_t in[12], IonoParams* out) {
  out->gps_seconds = Le_Get_I32(in);
  for (int i = 0; i < 4; ++i) {
    // Going through int8_t brings the sign back: byte 0xFE becomes -2.
    out->alpha[i] = static_cast<int8_t>(in[4 + i]);
    out->beta[i] = static_cast<int8_t>(in[8 + i]);
  }
}

// The fields take 18 bytes; the last two are set to 0 because the checksum covers them and the
// caller's buffer may hold anything.
void Nv_Encode_UTC(const UtcParams* in, uint8_t out[20]) {
  Le_Put_I32(out, in->gps_seconds);
  Le_Put_I32(out + 4, in->a1);
  Le_Put_I32(out + 8, in->a0);
  out[12] = in->tot;
  out[13] = in->wnt;
  out[14] = static_cast<uint8_t>(in->dt_ls);
  out[15] = in->wn_lsf;
  out[16] = in->dn;
  out[17] = static_cast<uint8_t>(in->dt_lsf);
  out[18] = 0;
  out[19] = 0;
}

void Nv_Decode_UTC(const uint8_t in[20], UtcParams* out) {
  *out = UtcParams{};
  out->gps_seconds = Le_Get_I32(in);
  out->a1 = Le_Get_I32(in + 4);
  out->a0 = Le_Get_I32(in + 8);
  out->tot = in[12];
  out->wnt = in[13];
  out->dt_ls = static_cast<int8_t>(in[14]);
  out->wn_lsf = in[15];
  out->dn = in[16];
  out->dt_lsf = static_cast<int8_t>(in[17]);
}

int Nv_Get_Iono(const NvImage* nv, IonoParams* out) {
  if (!Nv_Check(nv, kIono)) return 0;
  Nv_Decode_Iono(Nv_Record(nv, kIono) + 4, out);
  return 1;
}

int Nv_Set_Iono(NvImage* nv, const IonoParams* in) {
  Nv_Encode_Iono(in, Nv_Record(nv, kIono) + 4);
  Nv_Seal(nv, kIono);
  return 1;
}

int Nv_Get_UTC_Param(const NvImage* nv, UtcParams* out) {
  if (!Nv_Check(nv, kUtc)) return 0;
  Nv_Decode_UTC(Nv_Record(nv, kUtc) + 4, out);
  return 1;
}

int Nv_Set_UTC_Param(NvImage* nv, const UtcParams* in) {
  Nv_Encode_UTC(in, Nv_Record(nv, kUtc) + 4);
  Nv_Seal(nv, kUtc);
  return 1;
}

int Nv_Get_SV_Usable(const NvImage* nv, uint8_t usable[32]) {
  if (!Nv_Check(nv, kSvUsable)) return 0;
  const uint32_t mask = Le_Get_U32(Nv_Record(nv, kSvUsable) + 4);
  for (int i = 0; i < 32; ++i) usable[i] = static_cast<uint8_t>((mask >> i) & 1u);
  return 1;
}

// Index i maps to bit i. Any nonzero entry sets the bit, so a stored 5 comes back from the getter
// as 1.
int Nv_Set_SV_Usable(NvImage* nv, const uint8_t usable[32]) {
  uint32_t mask = 0;
  for (int i = 0; i < 32; ++i) {
    if (usable[i]) mask |= 1u << i;
  }
  Le_Put_U32(Nv_Record(nv, kSvUsable) + 4, mask);
  Nv_Seal(nv, kSvUsable);
  return 1;
}

uint32_t Nv_Get_Eph_Invalid_Mask(const NvImage* nv) { return Le_Get_U32(Nv_Record(nv, kEphInvalidMask)); }

// Two things can refuse a set: its bit in the invalid mask, which a warm clear sets without
// touching the record, and its own checksum. A null out just asks whether a usable set exists.
int Nv_Get_Eph(const NvImage* nv, int sv, RawEphRecord* out) {
  if (sv < 1 || sv > 32) return 0;
  if ((Nv_Get_Eph_Invalid_Mask(nv) >> (sv - 1)) & 1u) return 0;
  if (!Nv_Check(nv, Eph(sv))) return 0;
  const uint8_t* p = Nv_Record(nv, Eph(sv));
  if (out) {
    out->gps_seconds = Le_Get_I32(p + 4);
    for (int i = 0; i < 24; ++i) out->eph.words[i] = Eph_Word(p, i);
  }
  return 1;
}

namespace {

// The week field is the top ten bits of the 24-bit word. Setting bit 1024 puts the result in
// 1024..2047, so a field of 300 gives 1324; later weeks are not resolved here.
uint32_t Eph_Week(const uint32_t* w) { return ((w[Eph_Word_Index(1, 3)] >> 14) & 0x3FFu) | 1024u; }
// Gives the issue number of one subframe, the top byte of the chosen word. Nv_Put_Eph compares all
// three to recognise a repeated set.
uint32_t Eph_Iod(const uint32_t* w, int subframe) {
  const int index = subframe == 1 ? Eph_Word_Index(1, 8) : subframe == 2 ? Eph_Word_Index(2, 3) : Eph_Word_Index(3, 10);
  return (w[index] >> 16) & 0xFFu;
}
uint32_t Eph_Health5(const uint32_t* w) { return (w[Eph_Word_Index(1, 3)] >> 2) & 0x1Fu; }

}  // namespace

// Returns 1 when the record was written or cleared, and 0 for a bad satellite number, a null input
// or a set that matches the stored one. A clear empties the record but does not change the invalid
// mask.
int Nv_Put_Eph(NvImage* nv, int sv, int clear, const RawEphRecord* in) {
  if (sv < 1 || sv > 32) return 0;
  const Region r = Eph(sv);
  uint8_t* p = Nv_Record(nv, r);
  const uint32_t bit = 1u << (sv - 1);
  if (clear) {
    Clear_Record(nv, r);
    return 1;
  }
  if (in == nullptr) return 0;
  uint32_t masked[24];
  // Records hold 24 bits per word, so the upper byte is cut off before comparing and storing.
  for (int i = 0; i < 24; ++i) masked[i] = in->eph.words[i] & 0xFFFFFFu;
  // The comparison is made only when the stored set is readable. After a warm clear the same set
  // must be accepted again, or its mask bit would stay set and Nv_Get_Eph would go on refusing it.
  if (Nv_Check(nv, r) && (Nv_Get_Eph_Invalid_Mask(nv) & bit) == 0) {
    uint32_t stored[24];
    for (int i = 0; i < 24; ++i) stored[i] = Eph_Word(p, i);
    // The collection time is not compared, so receiving the same set later does not refresh its
    // stored time.
    if (Eph_Week(stored) == Eph_Week(masked) && Eph_Iod(stored, 1) == Eph_Iod(masked, 1) &&
        Eph_Iod(stored, 2) == Eph_Iod(masked, 2) && Eph_Iod(stored, 3) == Eph_Iod(masked, 3) &&
        Nv_Health_OK(Eph_Health5(stored)) == Nv_Health_OK(Eph_Health5(masked))) {
      return 0;
    }
  }
  Le_Put_I32(p + 4, in->gps_seconds);
  for (int i = 0; i < 24; ++i) Le_Put_U24(p + 8 + 3 * i, masked[i]);
  Nv_Seal(nv, r);
  uint8_t* mask = Nv_Record(nv, kEphInvalidMask);
  // Without this the freshly sealed set would stay hidden from Nv_Get_Eph.
  Le_Put_U32(mask, Le_Get_U32(mask) & ~bit);
  return 1;
}

// Returns the reference time in GPS seconds and the two clock terms. It relies on the checksum and
// the collection time and does not consult the invalid mask, so it can still answer for a set that
// Nv_Get_Eph hides.
int Nv_Get_Eph_Clock(const NvImage* nv, int sv, double* ref_time, double* af1, double* af0) {
  if (sv < 1 || sv > 32 || !Nv_Check(nv, Eph(sv))) return 0;
  const uint8_t* p = Nv_Record(nv, Eph(sv));
  const int32_t t = Le_Get_I32(p + 4);
  if (t < kGpsSecondsNoTime || t >= kGpsSecondsMaxValid) return 0;
  // The ten-bit week is ambiguous by 1024 weeks, so it is raised in steps of 1024 until the
  // collection week is at most 512 ahead. A field of 300 gives 1324; with a collection week of
  // 2348 the difference of 1024 lifts it to 2348.
  int64_t week = ((Eph_Word(p, Eph_Word_Index(1, 3)) >> 14) & 0x3FFu) + 1024;
  const int64_t time_week = t / kSecondsPerWeek;
  while (time_week - week > 512) week += 1024;
  const uint32_t toe = (Eph_Word(p, Eph_Word_Index(2, 10)) >> 8) & 0xFFFFu;
  const int16_t af1_raw = static_cast<int16_t>(Eph_Word(p, Eph_Word_Index(1, 9)) & 0xFFFFu);
  int32_t af0_raw = static_cast<int32_t>((Eph_Word(p, Eph_Word_Index(1, 10)) >> 2) & 0x3FFFFFu);
  // The term is a 22-bit two's-complement number whose sign is bit 21, so 0x3FFFFF becomes -1.
  if (af0_raw & 0x200000) af0_raw -= 0x400000;
  // The week word is the week the set was sent in; a set sent before the week's turn for a time
  // after it (or the reverse) has its toe in the next (previous) week: the toe nearest the time
  // the set was collected.
  int64_t ref = week * kSecondsPerWeek + static_cast<int64_t>(toe) * 16;
  if (ref - t > kHalfWeek) ref -= kSecondsPerWeek;
  // A set collected at second 604000 of its week with toe 0 lies 604000 s past ref, more than half
  // a week, so ref moves on to the start of the next week.
  if (t - ref > kHalfWeek) ref += kSecondsPerWeek;
  if (ref_time) *ref_time = static_cast<double>(ref);
  // The raw terms count steps of 2^-43 s/s and 2^-31 s; a raw af0 of 2048 is 2^-20 s, a little
  // under one microsecond.
  if (af1) *af1 = std::ldexp(static_cast<double>(af1_raw), -43);
  if (af0) *af0 = std::ldexp(static_cast<double>(af0_raw), -31);
  return 1;
}

// Almanac record: time +4, week +8, the 8 words from +10.
int Nv_Get_Alm(const NvImage* nv, int sv, RawAlmRecord* out) {
  if (sv < 1 || sv > 32 || !Nv_Check(nv, Alm(sv))) return 0;
  const uint8_t* p = Nv_Record(nv, Alm(sv));
  if (out) {
    *out = RawAlmRecord{};
    out->gps_seconds = Le_Get_I32(p + 4);
    out->week = Le_Get_I16(p + 8);
    for (int i = 0; i < 8; ++i) out->words[i] = Le_Get_U24(p + 10 + 3 * i);
  }
  return 1;
}

// Replaces a readable almanac only with a newer one, or with one of equal age whose health verdict
// differs. An unreadable record is always replaced. A return of 0 means that nothing was written.
int Nv_Put_Alm(NvImage* nv, int sv, int clear, const RawAlmRecord* in) {
  if (sv < 1 || sv > 32) return 0;
  const Region r = Alm(sv);
  uint8_t* p = Nv_Record(nv, r);
  if (clear) {
    Clear_Record(nv, r);
    return 1;
  }
  if (in == nullptr) return 0;
  const int16_t week = in->week;
  const uint32_t* words = in->words;
  bool store = !Nv_Check(nv, r);
  if (!store) {
    const int16_t old_week = Le_Get_I16(p + 8);
    const uint32_t old_toa = (Le_Get_U24(p + 10 + 3) >> 16) & 0xFFu;
    const uint32_t new_toa = (words[1] >> 16) & 0xFFu;
    const uint32_t old_health = Le_Get_U24(p + 10 + 6) & 0x1Fu;
    const uint32_t new_health = words[2] & 0x1Fu;
    // With week 2200 and toa 100 stored, week 2201 with toa 10 is taken and week 2200 with toa 90
    // is refused. Week 2200 with toa 100 is taken only if usable and unusable have swapped.
    store = old_week < week || (old_week == week && old_toa < new_toa) ||
            (old_week == week && old_toa == new_toa && Nv_Health_OK(old_health) != Nv_Health_OK(new_health));
  }
  if (!store) return 0;
  std::memset(p + 4, 0, r.size - 4);
  Le_Put_I32(p + 4, in->gps_seconds);
  Le_Put_I16(p + 8, week);
  for (int i = 0; i < 8; ++i) Le_Put_U24(p + 10 + 3 * i, words[i] & 0xFFFFFFu);
  Nv_Seal(nv, r);
  return 1;
}

int32_t Nv_Get_Host_Clock_Offset(const NvImage* nv) { return Le_Get_I32(Nv_Record(nv, kHostClockOffset)); }

void Nv_Set_Host_Clock_Offset(NvImage* nv, int32_t seconds) { Le_Put_I32(Nv_Record(nv, kHostClockOffset), seconds); }

// Hands out the whole record, checksum word included, for writing in place. Whoever changes it
// must seal it again, or the next load finds it damaged and marks it invalid.
uint8_t* Nv_Get_Page_Record(NvImage* nv) { return Nv_Record(nv, kNavPage); }

// Keeps the copies below inside the record: the summary must fill exactly what follows the
// checksum word.
static_assert(kFixSummary.size == 4 + kNvFixSummaryBytes);

void Nv_Store_Fix_Summary(NvImage* nv, const uint8_t record[kNvFixSummaryBytes]) {
  std::memcpy(Nv_Record(nv, kFixSummary) + 4, record, kNvFixSummaryBytes);
  Nv_Seal(nv, kFixSummary);
}

// The output is zeroed before the check, so on failure the caller gets zeros and not, as with the
// other getters, its old contents.
int Nv_Load_Fix_Summary(const NvImage* nv, uint8_t out[kNvFixSummaryBytes]) {
  std::memset(out, 0, kNvFixSummaryBytes);
  if (!Nv_Check(nv, kFixSummary)) return 0;
  std::memcpy(out, Nv_Record(nv, kFixSummary) + 4, kNvFixSummaryBytes);
  return 1;
}
