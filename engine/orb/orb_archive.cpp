/*
 * Turns broadcast ephemerides into inertial position samples kept in a ring per satellite, and
 * hands those samples to a fit. A new ephemeris enters through Orb_Arc_Store_Eph, which reads the
 * ring, lets Orb_Arc_Add_Eph fill a slot in memory and run the clock and orbit checks, and then
 * writes the entry. A fit first calls Orb_Arc_Select_Span, which sets the cursor in the record,
 * and then Orb_Arc_Next_Position until it returns 0. The checks share ctx.index under the
 * prediction lock, while the ring is read and rewritten under the archive lock.
 */
#include "engine/orb/orb_archive.h"

#include <cmath>
#include <memory>

#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_context.h"
#include "engine/orb/orb_earth_rotation.h"
#include "engine/orb/orb_eop.h"
#include "engine/orb/orb_ext_eph.h"
#include "engine/orb/orb_linalg.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/orb_nutation.h"
#include "engine/orb/orb_prediction_file.h"
#include "engine/orb/orb_time.h"

namespace a = orb::arc;
namespace s = orb::store;

namespace {

int NextSlot(int i) { return (i + 1) % s::kRingEntries; }
// Adding the ring size first keeps the operand of % from going negative at slot 0.
int PrevSlot(int i) { return (i + s::kRingEntries - 1) % s::kRingEntries; }
bool ValidSlot(int i) { return i >= 0 && i < s::kRingEntries; }

// Withdraws the model, clears every prediction and disables the module.
void DisableForOrbits(OrbContext& ctx) {
  Orb_Model_Withdraw(ctx);
  for (int sv = 1; sv <= s::kSatellites; ++sv) {
    Orb_Pred_Write_Trailer(ctx, sv, 0, 0, 0);
  }
  // In this state Orb_Arc_Add_Eph refuses further ephemerides.
  ctx.state = kOrbDisabled;
}

int CountFlagged(const OrbIndex& index, int64_t u) {
  int count = 0;
  for (const OrbIndexEntry& e : index.entry) {
    // The window is lopsided: 259200 s (3 days) back from u, but 14400 s (4 hours) ahead of it.
    if (e.orbit_flag == 1 && e.time >= u - a::kCheckBefore && e.time <= u + a::kCheckAfter) {
      ++count;
    }
  }
  return count;
}

// The same ring (same newest slot and newest ephemeris) as when the record was read.
bool SameRing(const OrbArchiveRecord& stored, const OrbArchiveRecord& mine) {
  // The slot alone is not enough, because an ephemeris that rounds to the same two hours
  // overwrites the newest slot in place.
  return stored.newest == mine.newest && stored.newest_eph_time == mine.newest_eph_time;
}

}  // namespace

void Orb_Convert_Frame(OrbContext& ctx, int direction, double mjd, double inertial[3], double earth_fixed[3]) {
  OrbLockGuard lock(ctx.locks, kOrbLockFrameConversion);
  const OrbEopValues eop = EopCorrections(ctx, mjd);
  const double tt = mjd + orb::kTtMinusGpsDays;
  // mjd counts on the GPS scale, so taking off gps_utc gives UTC and adding ut1_utc gives UT1.
  const double ut1 = mjd - eop.gps_utc + eop.ut1_utc;
  double p[9], n[9], w[9];
  double ee = 0.0;
  PrecessionAt(ctx, 2, 5.0, tt, p);
  NutationAt(ctx, 2, 2.0, tt, ctx.model.nutation, n, &ee);
  const double theta = SiderealTime(ctx, 0, ut1, tt, ee, ee);
  RotationFromAngles(ctx, theta, eop.xp, eop.yp, w);
  double v[3];
  if (direction == kOrbToEarthFixed) {
    // Toward Earth-fixed, p and n are applied transposed and w as it is; the other branch undoes
    // the three steps in reverse order. A direction other than these two leaves both vectors
    // untouched.
    MatTransVec3(inertial, p, v);
    MatTransVec3(v, n, v);
    MatVec3(v, w, earth_fixed);
  } else if (direction == kOrbToInertial) {
    MatTransVec3(earth_fixed, w, v);
    MatVec3(v, n, v);
    MatVec3(v, p, inertial);
  }
}

int Orb_Unroll_Week(const OrbContext& ctx, int week10) {
  const int model_full = ctx.model_epoch / orb::kSecondsPerWeek + orb::kModuleWeekOffset;
  const int w = week10 & 0x3FF;
  // Rounding to the nearest whole turn also works across a rollover: with a model week of 2040 and
  // a broadcast week of 5, 2035 / 1024 rounds to 2, which gives full week 2053 rather than 1029.
  const int turns = static_cast<int>(std::lround(static_cast<double>(model_full - w) / 1024.0));
  return w + 1024 * turns - orb::kModuleWeekOffset;
}

int Orb_Arc_Store_Eph(OrbContext& ctx, int sv, const uint32_t words[orb::bcast::kWords]) {
  if (sv < 1 || sv > s::kSatellites || words == nullptr) {
    return 0;
  }
  // Held from the read to the write, although both calls take the same lock themselves, so that no
  // other thread can change the ring in between.
  OrbLockGuard lock(ctx.locks, kOrbLockArchive);
  auto record = std::make_unique<OrbArchiveRecord>();
  if (!Orb_Arc_Read_Sv(ctx, sv, record.get())) {
    return 0;
  }
  const OrbBroadcastEph eph = Orb_Decode_Eph_Words(words);
  if (Orb_Arc_Add_Eph(ctx, sv, &eph, record.get()) != 1) {
    return 0;
  }
  return Orb_Arc_Write_Entry(ctx, sv, *record);
}

// Changes the record in memory and leaves writing it to the caller. A return of 0 leaves the
// record as it was.
int Orb_Arc_Add_Eph(OrbContext& ctx, int sv, const OrbBroadcastEph* eph, OrbArchiveRecord* rec) {
  if (sv < 1 || sv > s::kSatellites || eph == nullptr || rec == nullptr || ctx.state >= kOrbDisabled ||
      eph->health != 0) {
    return 0;
  }
  const int week = Orb_Unroll_Week(ctx, eph->week);
  // Rounds toe to the nearest two hours: 100784 has a remainder of 7184, at least 3600, and
  // becomes 100800, while a toe of 93600 stays.
  const int32_t rem = eph->toe % a::kSlotSeconds;
  const int32_t toe2 = eph->toe - rem + (rem < a::kSlotSeconds / 2 ? 0 : a::kSlotSeconds);
  const int64_t t2 = static_cast<int64_t>(week) * orb::kSecondsPerWeek + toe2;
  const int64_t t = static_cast<int64_t>(week) * orb::kSecondsPerWeek + eph->toe;
  const int64_t age = t2 - ctx.model_epoch;
  // Ring times are 32-bit seconds, so a later time could not be stored; an ephemeris from before
  // the model epoch is refused as well.
  if (age < 0 || t2 > INT32_MAX) {
    return 0;
  }
  if (age > a::kModelExpired) {
    Orb_Model_Withdraw(ctx);
    ctx.state = kOrbDisabled;
    return 0;
  }
  // Between 365 and 730 days the model is marked as aged, but the ephemeris is still archived.
  if (age > a::kModelAged) {
    Orb_Model_Mark_Aged(ctx);
    ctx.state = kOrbAged;
  }
  // An entry is stamped with the start of its two hours. Its samples run from there to 900 s
  // before toe2, so neighbouring entries join without a shared sample.
  const int32_t entry_time = static_cast<int32_t>(t2 - a::kSlotSeconds);
  int slot = 0;
  const bool empty = rec->oldest < 0 || rec->newest < 0;
  if (empty) {
    rec->oldest = 0;
  } else {
    // The unrounded time is compared here. An equal time passes if the IODC differs, which lets a
    // reissued ephemeris replace the entry.
    if (t < rec->newest_eph_time || (t == rec->newest_eph_time && eph->iodc == rec->iodc)) {
      return 0;
    }
    const int32_t newest_time = rec->entry[rec->newest].time;
    if (entry_time > newest_time) {
      slot = NextSlot(rec->newest);
      // The ring is full when the next slot is the oldest one, which then gives way.
      if (slot == rec->oldest) {
        rec->oldest = static_cast<int16_t>(NextSlot(rec->oldest));
      }
      // After a gap of more than 76 hours the ring restarts with this entry alone. Otherwise
      // entries more than 152 hours older than the new one are dropped.
      if (static_cast<int64_t>(entry_time) - newest_time > a::kRingRestartGap) {
        rec->oldest = static_cast<int16_t>(slot);
      } else {
        while (rec->oldest != slot && static_cast<int64_t>(entry_time) - rec->entry[rec->oldest].time > a::kRingKeep) {
          rec->oldest = static_cast<int16_t>(NextSlot(rec->oldest));
        }
      }
    } else {
      // Same two-hour slot as the newest entry: toe values of 7184 and 7200 both round to 7200, so
      // the later one overwrites the samples in place.
      slot = rec->newest;
    }
  }
  OrbArchiveEntry& entry = rec->entry[slot];
  entry.time = entry_time;
  for (int k = 0; k < s::kSamplesPerEntry; ++k) {
    // Negative when toe2 is 0, since the samples then lie before the start of the week.
    const int32_t sow = toe2 - a::kSlotSeconds + a::kSampleSeconds * k;
    double ef[3];
    Orb_Eph_To_State(eph->week, sow, *eph, ef);
    Orb_Convert_Frame(ctx, kOrbToInertial, Orb_Gps_To_Mjd(week, sow), entry.position[k].data(), ef);
  }
  // The grading needs the previous time and clock terms, so it must run before they are
  // overwritten below. A time of -1 means there is no earlier ephemeris to compare with.
  const int32_t stored_time = rec->newest_eph_time;
  if (stored_time != -1) {
    Orb_Grade_Clock(ctx, sv, week, eph->toc, eph->af0, stored_time, rec->af0, rec->af1);
  }
  rec->newest = static_cast<int16_t>(slot);
  rec->newest_eph_time = static_cast<int32_t>(t);
  rec->af0 = eph->af0;
  rec->af1 = eph->af1;
  rec->af2 = eph->af2;
  rec->iodc = eph->iodc;
  // The position checked is the last sample, hence the time 900 s before toe2. Even when the check
  // disables the module, the entry counts as added and the caller writes it.
  const int flagged =
      Orb_Check_Orbit(ctx, sv, week, toe2 - a::kSampleSeconds, entry.position[s::kSamplesPerEntry - 1].data());
  if (flagged > a::kMaxFlagged) {
    DisableForOrbits(ctx);
  }
  return 1;
}

int Orb_Check_Orbit(OrbContext& ctx, int sv, int week, int seconds, const double position[3]) {
  if (sv < 1 || sv > s::kSatellites) {
    return 0;
  }
  auto record = std::make_unique<OrbPredictionRecord>();
  double predicted[3];
  if (!Orb_Pred_Read_Sv(ctx, sv, record.get()) || !Orb_Pred_Position(ctx, week, seconds, *record, predicted)) {
    return 0;
  }
  const double d = std::sqrt((predicted[0] - position[0]) * (predicted[0] - position[0]) +
                             (predicted[1] - position[1]) * (predicted[1] - position[1]) +
                             (predicted[2] - position[2]) * (predicted[2] - position[2]));
  const int64_t u = static_cast<int64_t>(week) * orb::kSecondsPerWeek + seconds;
  // Covers the index entry and the prediction trailer, so that the flag and the cleared prediction
  // change together.
  OrbLockGuard lock(ctx.locks, kOrbLockPrediction);
  OrbIndexEntry& entry = ctx.index.entry[sv - 1];
  if (d > a::kOrbitGate) {
    // An older check does not move the time of a flag that is already set. The count returned
    // includes this satellite, because its time is now u.
    if (u >= entry.time || entry.orbit_flag != 1) {
      entry.time = static_cast<int32_t>(u);
      entry.orbit_flag = 1;
      Orb_Index_Write_Entry(ctx, sv, entry);
      Orb_Pred_Write_Trailer(ctx, sv, 0, 0, 0);
      return CountFlagged(ctx.index, u);
    }
    return 0;
  }
  // A good position lifts the flag only if it is at least as recent as the flag itself.
  if (u >= entry.time && entry.orbit_flag != 0) {
    entry.time = -1;
    entry.orbit_flag = 0;
    Orb_Index_Write_Entry(ctx, sv, entry);
  }
  return 0;
}

int Orb_Grade_Clock(OrbContext& ctx, int sv, int week, int32_t toc, double af0, int32_t stored_time, double stored_af0,
                    double stored_af1) {
  if (sv < 1 || sv > s::kSatellites) {
    return 1;
  }
  const int64_t b = static_cast<int64_t>(week) * orb::kSecondsPerWeek + toc;
  const int64_t c = stored_time;
  // Leaves gap above zero for the division below.
  if (b == 0 || c == 0 || c >= b) {
    return 1;
  }
  const double gap = static_cast<double>(b - c);
  // Error of the old clock terms extrapolated over the gap, per second. With stored terms 1.0e-4
  // and 1.0e-11, a gap of 7200 s and a new af0 of 1.0008e-4, the error is 8e-9 s and r is
  // 1.11e-12, which is grade 2.
  const double r = std::fabs((af0 - (stored_af0 + stored_af1 * gap)) / gap);
  int grade = 0;
  if (r > 2.54e-12) {
    grade = 4;
  } else if (r > 1.27e-12) {
    grade = 3;
  } else if (r > 7.63e-13) {
    grade = 2;
  } else if (r > 5.45e-13) {
    grade = 1;
  }
  OrbLockGuard lock(ctx.locks, kOrbLockPrediction);
  OrbIndexEntry& entry = ctx.index.entry[sv - 1];
  if (grade > 0) {
    // A grade from a later time stands.
    if (b < entry.time && entry.clock_grade != 0) {
      return 1;
    }
    entry.time = static_cast<int32_t>(b);
    entry.clock_grade = static_cast<uint8_t>(grade);
    Orb_Index_Write_Entry(ctx, sv, entry);
    // Lower grades are just recorded; the worst one also clears the prediction.
    if (grade == 4) {
      Orb_Pred_Write_Trailer(ctx, sv, 0, 0, 0);
    }
  } else if (b >= entry.time && entry.clock_grade != 0 && entry.orbit_flag != 1) {
    // The orbit flag shares this time, so the branch is skipped while the orbit is flagged.
    entry.time = -1;
    entry.clock_grade = 0;
    Orb_Index_Write_Entry(ctx, sv, entry);
  }
  return 1;
}

int Orb_Arc_Select_Span(OrbContext& ctx, int sv, OrbArchiveRecord* rec) {
  if (rec == nullptr || !ValidSlot(rec->oldest) || !ValidSlot(rec->newest)) {
    return 0;
  }
  const int32_t b = rec->entry[rec->newest].time;
  if (b < rec->entry[rec->oldest].time) {
    return 0;
  }
  int cur = rec->newest;
  int n = 1;
  int32_t d = b;
  while (cur != rec->oldest) {
    const int prev = PrevSlot(cur);
    const int64_t gap = static_cast<int64_t>(rec->entry[cur].time) - rec->entry[prev].time;
    const int64_t back = static_cast<int64_t>(b) - rec->entry[prev].time;
    // Going back stops at a gap of more than 36 hours. It also stops at an entry more than 36
    // hours behind the newest, once three entries cover 12 hours. With entries 0, 2, 24 and 48
    // hours back, the first three are taken.
    if (!(gap <= a::kSpanGap && (back <= a::kSpanGap || n < 3 || static_cast<int64_t>(b) - d < a::kSpanMinimum))) {
      break;
    }
    cur = prev;
    ++n;
    d = rec->entry[prev].time;
  }
  if (cur != rec->oldest) {
    // Entries beyond the span are dropped for good, unless the engine thread moved the ring meanwhile.
    const int16_t before = rec->oldest;
    rec->oldest = static_cast<int16_t>(cur);
    OrbLockGuard lock(ctx.locks, kOrbLockArchive);
    auto stored = std::make_unique<OrbArchiveRecord>();
    // The file must still hold the old index; otherwise the narrower span stays in the caller's
    // record alone.
    if (Orb_Arc_Read_Sv(ctx, sv, stored.get()) && stored->oldest == before) {
      Orb_Arc_Save_Oldest(ctx, sv, *rec);
    }
  }
  int result = a::kSpanRevolution;
  int first = cur;
  if (n < 2) {
    result = a::kSpanSingle;
    first = rec->newest;
  } else if (static_cast<int64_t>(b) - d < a::kSpanMinimum) {
    result = a::kSpanShort;
  }
  const int distance = (rec->newest - first + s::kRingEntries) % s::kRingEntries;
  if (n != distance + 1) {
    return 0;
  }
  rec->span_newest = rec->newest;
  rec->cursor_entry = static_cast<int16_t>(first);
  rec->cursor_sample = 0;
  rec->span_start = Orb_Seconds_To_Mjd(rec->entry[first].time);
  // This is the start of the newest entry; its samples go on for another 6300 s.
  rec->span_end = Orb_Seconds_To_Mjd(b);
  rec->sample_step = static_cast<int16_t>(a::kSampleSeconds);
  rec->span_entries = static_cast<int16_t>(n);
  rec->span_samples = static_cast<int16_t>(n * s::kSamplesPerEntry);
  return result;
}

int Orb_Arc_Next_Position(OrbArchiveRecord* rec, double* mjd, double position[3]) {
  if (rec == nullptr || !ValidSlot(rec->cursor_entry) || rec->cursor_sample < 0 ||
      rec->cursor_sample >= s::kSamplesPerEntry) {
    return 0;
  }
  const OrbArchiveEntry& e = rec->entry[rec->cursor_entry];
  *mjd = Orb_Seconds_To_Mjd(e.time + a::kSampleSeconds * rec->cursor_sample);
  for (int i = 0; i < 3; ++i) {
    position[i] = e.position[rec->cursor_sample][i];
  }
  if (++rec->cursor_sample == s::kSamplesPerEntry) {
    if (rec->cursor_entry == rec->span_newest) {
      // An invalid slot marks the end, so the next call returns 0.
      rec->cursor_entry = -1;
    } else {
      rec->cursor_entry = static_cast<int16_t>(NextSlot(rec->cursor_entry));
      rec->cursor_sample = 0;
    }
  }
  return 1;
}

int Orb_Arc_Expire_Span(OrbContext& ctx, int sv, OrbArchiveRecord* rec) {
  if (rec == nullptr || !ValidSlot(rec->span_newest)) {
    return 0;
  }
  OrbLockGuard lock(ctx.locks, kOrbLockArchive);
  auto stored = std::make_unique<OrbArchiveRecord>();
  if (!Orb_Arc_Read_Sv(ctx, sv, stored.get())) {
    return 0;
  }
  // Three outcomes: the ring is unchanged and the span reached its newest entry, so it becomes
  // empty; the span's last slot was refilled, so that entry alone remains; or later slots exist,
  // and the ring now starts just after the span.
  if (SameRing(*stored, *rec) && rec->span_newest == rec->newest) {
    stored->oldest = -1;
    stored->newest = -1;
  } else if (!SameRing(*stored, *rec) && stored->newest == rec->span_newest) {
    stored->oldest = stored->newest;  // the span's slot now holds a newer ephemeris
  } else {
    stored->oldest = static_cast<int16_t>(NextSlot(rec->span_newest));
  }
  rec->oldest = stored->oldest;
  rec->newest = stored->newest;
  return Orb_Arc_Save_Trailer(ctx, sv, *stored);
}

int Orb_Arc_Shrink_To_Newest(OrbContext& ctx, int sv, OrbArchiveRecord* rec) {
  if (rec == nullptr) {
    return 0;
  }
  OrbLockGuard lock(ctx.locks, kOrbLockArchive);
  auto stored = std::make_unique<OrbArchiveRecord>();
  if (!Orb_Arc_Read_Sv(ctx, sv, stored.get())) {
    return 0;
  }
  if (!SameRing(*stored, *rec)) {
    return 1;  // a newer ephemeris arrived: the next fit starts from it anyway
  }
  // Works on the copy just read, so the caller's record keeps its old oldest index.
  return Orb_Arc_Keep_Newest(ctx, sv, stored.get());
}
