/*
 * Keeps each satellite's predicted arcs, their trailer and a shared index in one fixed-layout
 * store. Calls that change part of the store check their arguments, open a PredFile, write the
 * bytes and commit last, so a failure before the commit leaves no half-made change pending. The
 * trailer's arc count decides which arcs are valid; arc bytes beyond it are leftovers. A record is
 * built in memory without the lock by Orb_Pred_Clear, Orb_Pred_Add_Arc and Orb_Pred_Set_Params,
 * and Orb_Pred_Write_Sv then stores it. The satellite mask comes from a file of its own.
 */
#include "engine/orb/orb_prediction_file.h"

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_file.h"
#include "engine/orb/orb_le.h"
#include "engine/orb/orb_time.h"

namespace s = orb::store;

namespace {

bool ValidSv(int sv) { return sv >= 1 && sv <= s::kSatellites; }

// Satellite 1 starts at byte 0 and satellite 3 at 2 * 10688 = 21376. The number must have passed
// ValidSv, since 0 would give a negative offset.
long RecordOffset(int sv) { return static_cast<long>(sv - 1) * s::kPredictionRecordSize; }

// "ORB.BIN" in memory with lock 1 held for the scope. A missing or wrong-sized file is
// replaced by a fresh one and the call then does nothing more (false). Changes are written
// through by Commit, and dropped (the file read anew) when the scope ends without it.
class PredFile {
 public:
  // The lock is a member, so it is taken before the body loads the store. Only a ready store
  // counts as open; a file that had to be created leaves ok_ false.
  explicit PredFile(OrbContext& ctx) : ctx_(ctx), lock_(ctx.locks, kOrbLockPrediction) {
    ok_ = Orb_Store_Load(ctx, kOrbStorePrediction) == kOrbStoreReady;
  }
  // The destructor body runs before the members are destroyed, so the lock is still held while
  // uncommitted changes are forgotten.
  ~PredFile() {
    if (!ctx_.stores[kOrbStorePrediction].pending.empty()) {
      Orb_Store_Forget(ctx_, kOrbStorePrediction);
    }
  }
  PredFile(const PredFile&) = delete;
  PredFile& operator=(const PredFile&) = delete;
  explicit operator bool() const { return ok_; }
  bool Read(long offset, uint8_t* out, long size) {
    return Orb_Store_Read(ctx_, kOrbStorePrediction, static_cast<int32_t>(offset), out, static_cast<int32_t>(size));
  }
  bool Write(long offset, const uint8_t* in, long size) {
    return Orb_Store_Change(ctx_, kOrbStorePrediction, static_cast<int32_t>(offset), in, static_cast<int32_t>(size));
  }
  bool Commit() { return Orb_Store_Commit(ctx_, kOrbStorePrediction) == 1; }

 private:
  OrbContext& ctx_;
  OrbLockGuard lock_;
  bool ok_ = false;
};

// Takes a buffer that begins at the trailer, hence the offsets relative to kTrailerStart. On a
// count or day total out of range *out is left untouched.
bool DecodeTrailer(const uint8_t* trailer, OrbPredictionTrailer* out) {
  OrbPredictionTrailer t;
  t.start = orb::GetI32(trailer);
  t.days = trailer[s::kTrailerDays - s::kTrailerStart];
  t.arc_count = orb::GetU16(trailer + (s::kTrailerArcCount - s::kTrailerStart));
  if (t.arc_count > s::kMaxArcs || t.days > s::kMaxDays) {
    return false;
  }
  t.fitted = 1;
  // The parameters follow the 4-byte start time, 8 bytes each. A single exact 0.0 among the first
  // nine is enough to clear the flag.
  for (int i = 0; i < 9; ++i) {
    if (orb::GetF64(trailer + 4 + 8 * i) == 0.0) {
      t.fitted = 0;
    }
  }
  // Without arcs the other fields may be stale, so the caller gets defaults. The range check comes
  // first, so a bad day count fails even when the count is 0.
  if (t.arc_count == 0) {
    t = OrbPredictionTrailer{};
  }
  *out = t;
  return true;
}

}  // namespace

int Orb_Pred_Create(OrbContext& ctx) {
  OrbLockGuard lock(ctx.locks, kOrbLockPrediction);
  return Orb_Store_Renew(ctx, kOrbStorePrediction);
}

int Orb_Pred_Ensure(OrbContext& ctx) {
  OrbLockGuard lock(ctx.locks, kOrbLockPrediction);
  return Orb_Store_Load(ctx, kOrbStorePrediction) != kOrbStoreFailed ? 1 : 0;
}

int Orb_Pred_Write_Sv(OrbContext& ctx, int sv, const OrbPredictionRecord& record) {
  if (!ValidSv(sv) || record.arc_count > s::kMaxArcs) {
    return 0;
  }
  PredFile f(ctx);
  uint8_t trailer[s::kPredictionTrailerSize];
  const long base = RecordOffset(sv);
  // The stored trailer is needed before anything is written, because it decides between replacing
  // and appending.
  if (!f || !f.Read(base + s::kTrailerStart, trailer, s::kPredictionTrailerSize)) {
    return 0;
  }
  const uint8_t stored_days = trailer[s::kTrailerDays - s::kTrailerStart];
  const uint16_t stored_arcs = orb::GetU16(trailer + (s::kTrailerArcCount - s::kTrailerStart));
  // With 12 arcs stored and 12 more in a record that is not a new fit, the total is 24 and the new
  // arcs go in from slot 12. As a new fit, the same record starts at slot 0 and the total is 12.
  const bool replace = stored_arcs == 0 || record.new_fit == 1;
  const int total_days = replace ? record.days : stored_days + record.days;
  const int total_arcs = replace ? record.arc_count : stored_arcs + record.arc_count;
  if (total_arcs > s::kMaxArcs || total_days > s::kMaxDays) {
    return 0;
  }
  const int first_arc = replace ? 0 : stored_arcs;
  std::vector<uint8_t> arcs(static_cast<size_t>(record.arc_count) * s::kArcSize);
  for (int i = 0; i < record.arc_count; ++i) {
    Orb_Encode_Arc(record.arcs[i], arcs.data() + i * s::kArcSize);
  }
  // A record without arcs has nothing to write here but still updates the trailer below.
  if (!arcs.empty() && !f.Write(base + first_arc * s::kArcSize, arcs.data(), static_cast<long>(arcs.size()))) {
    return 0;
  }
  // Appending keeps the stored start time and parameters. The record's own start is then ignored,
  // so its arcs must continue directly after the stored ones.
  if (replace) {
    uint8_t head[4 + 8 * s::kFitParameters];
    orb::PutI32(head, record.start);
    for (int i = 0; i < s::kFitParameters; ++i) {
      orb::PutF64(head + 4 + 8 * i, record.params[i]);
    }
    if (!f.Write(base + s::kTrailerStart, head, sizeof head)) {
      return 0;
    }
  }
  // New-fit flag, day total and arc count lie side by side in four bytes. The limits checked above
  // make the narrowing casts lossless.
  uint8_t tail[4];
  tail[0] = record.new_fit;
  tail[1] = static_cast<uint8_t>(total_days);
  orb::PutU16(tail + 2, static_cast<uint16_t>(total_arcs));
  return f.Write(base + s::kTrailerNewFit, tail, sizeof tail) && f.Commit() ? 1 : 0;
}

// Fills only the count, the valid arcs and the start; days, new_fit, params and later arc slots
// keep what the caller had. A stored count of 0 is a success. The record is not touched on
// failure.
int Orb_Pred_Read_Sv(OrbContext& ctx, int sv, OrbPredictionRecord* record) {
  if (!ValidSv(sv)) {
    return 0;
  }
  PredFile f(ctx);
  std::vector<uint8_t> bytes(s::kPredictionRecordSize);
  if (!f || !f.Read(RecordOffset(sv), bytes.data(), s::kPredictionRecordSize)) {
    return 0;
  }
  const uint16_t count = orb::GetU16(bytes.data() + s::kTrailerArcCount);
  if (count > s::kMaxArcs) {
    return 0;
  }
  record->arc_count = count;
  for (int i = 0; i < count; ++i) {
    Orb_Decode_Arc(bytes.data() + i * s::kArcSize, &record->arcs[i]);
  }
  record->start = orb::GetI32(bytes.data() + s::kTrailerStart);
  return 1;
}

int Orb_Pred_Read_Trailer(OrbContext& ctx, int sv, OrbPredictionTrailer* trailer) {
  *trailer = OrbPredictionTrailer{};
  if (!ValidSv(sv)) {
    return 0;
  }
  PredFile f(ctx);
  uint8_t bytes[s::kPredictionTrailerSize];
  if (!f || !f.Read(RecordOffset(sv) + s::kTrailerStart, bytes, sizeof bytes)) {
    return 0;
  }
  return DecodeTrailer(bytes, trailer) ? 1 : 0;
}

// Changes the start and the days and count at the trailer's end, leaving the parameters and the
// new-fit byte between them alone. No arcs are written, so a raised count exposes whatever bytes
// the slots already hold.
int Orb_Pred_Write_Trailer(OrbContext& ctx, int sv, int32_t start, uint8_t days, uint16_t arc_count) {
  if (!ValidSv(sv) || days > s::kMaxDays || arc_count > s::kMaxArcs) {
    return 0;
  }
  PredFile f(ctx);
  uint8_t start_bytes[4];
  orb::PutI32(start_bytes, start);
  uint8_t tail[3];
  tail[0] = days;
  orb::PutU16(tail + 1, arc_count);
  const long base = RecordOffset(sv);
  return f && f.Write(base + s::kTrailerStart, start_bytes, 4) && f.Write(base + s::kTrailerDays, tail, 3) && f.Commit()
             ? 1
             : 0;
}

int Orb_Pred_Clear_All(OrbContext& ctx) {
  PredFile f(ctx);
  if (!f) {
    return 0;
  }
  // Zeroing the trailers is enough: a count of 0 makes the arcs that remain in the file
  // unreachable for the readers here, and the next Orb_Pred_Write_Sv then replaces instead of
  // appending.
  const uint8_t zero[s::kPredictionTrailerSize] = {};
  for (int sv = 1; sv <= s::kSatellites; ++sv) {
    if (!f.Write(RecordOffset(sv) + s::kTrailerStart, zero, sizeof zero)) {
      return 0;
    }
  }
  return f.Commit() ? 1 : 0;
}

// The outputs are written only after both reads have succeeded, so a return of 0 leaves them as
// they were.
int Orb_Pred_Read_Last_Arc(OrbContext& ctx, int sv, OrbPredictionArc* arc, double* arc_start_mjd, double params[15]) {
  if (!ValidSv(sv)) {
    return 0;
  }
  PredFile f(ctx);
  const long base = RecordOffset(sv);
  uint8_t trailer[s::kPredictionTrailerSize];
  if (!f || !f.Read(base + s::kTrailerStart, trailer, sizeof trailer)) {
    return 0;
  }
  const uint16_t count = orb::GetU16(trailer + (s::kTrailerArcCount - s::kTrailerStart));
  if (count == 0 || count > s::kMaxArcs) {
    return 0;
  }
  uint8_t bytes[s::kArcSize];
  if (!f.Read(base + (count - 1) * s::kArcSize, bytes, sizeof bytes)) {
    return 0;
  }
  Orb_Decode_Arc(bytes, arc);
  // Arcs are equally long and gapless, so with a count of 3 the last one begins two arc lengths
  // after the start.
  const int32_t start = orb::GetI32(trailer);
  *arc_start_mjd = Orb_Seconds_To_Mjd(start + s::kArcSeconds * (count - 1));
  for (int i = 0; i < s::kFitParameters; ++i) {
    params[i] = orb::GetF64(trailer + 4 + 8 * i);
  }
  return 1;
}

void Orb_Pred_Hours_Left(OrbContext& ctx, int week, int seconds, uint8_t hours[32]) {
  // The sum is made in 64 bits because the seconds of large week numbers do not fit in 32.
  const int64_t t = static_cast<int64_t>(week) * orb::kSecondsPerWeek + seconds;
  for (int sv = 1; sv <= s::kSatellites; ++sv) {
    hours[sv - 1] = 0;
    OrbPredictionTrailer tr;
    if (!Orb_Pred_Read_Trailer(ctx, sv, &tr) || tr.arc_count == 0 || t < 0) {
      continue;
    }
    const int64_t end = static_cast<int64_t>(tr.start) + static_cast<int64_t>(s::kArcSeconds) * tr.arc_count;
    if (t >= tr.start && end - t >= 0) {
      // Rounds up to whole hours: 3601 seconds left give 2, and exactly 0 left gives 0.
      hours[sv - 1] = static_cast<uint8_t>((end - t + 3599) / 3600);
    } else if (t >= static_cast<int64_t>(tr.start) - 3600 && t < tr.start) {
      // In the hour before the start the full span counts, two hours per arc, plus the hour still
      // to come: 12 arcs give 25. The 40-arc limit keeps this at 81 or less, within a byte.
      hours[sv - 1] = static_cast<uint8_t>(2 * tr.arc_count + 1);
    }
  }
}

// A store that was not ready still yields a usable default index and returns 1. If resetting a
// wrong magic word cannot be saved, the result is 0 although *index already holds the defaults.
int Orb_Index_Read(OrbContext& ctx, OrbIndex* index) {
  PredFile f(ctx);
  if (!f) {
    *index = Orb_Fresh_Index();
    return 1;
  }
  uint8_t bytes[s::kIndexSize];
  if (!f.Read(s::kIndexOffset, bytes, sizeof bytes)) {
    return 0;
  }
  Orb_Decode_Index(bytes, index);
  if (index->magic != s::kIndexMagic) {
    *index = Orb_Fresh_Index();
    Orb_Encode_Index(*index, bytes);
    return f.Write(s::kIndexOffset, bytes, sizeof bytes) && f.Commit() ? 1 : 0;
  }
  return 1;
}

// Replaces one 8-byte entry in place and does not look at the magic word, so a later
// Orb_Index_Read may still reset the whole index.
int Orb_Index_Write_Entry(OrbContext& ctx, int sv, const OrbIndexEntry& entry) {
  if (!ValidSv(sv)) {
    return 0;
  }
  uint8_t bytes[8];
  Orb_Encode_Index_Entry(entry, bytes);
  PredFile f(ctx);
  return f && f.Write(s::kIndexOffset + 8 * (sv - 1), bytes, sizeof bytes) && f.Commit() ? 1 : 0;
}

int Orb_Index_Write(OrbContext& ctx, const OrbIndex& index) {
  uint8_t bytes[s::kIndexSize];
  Orb_Encode_Index(index, bytes);
  PredFile f(ctx);
  return f && f.Write(s::kIndexOffset, bytes, sizeof bytes) && f.Commit() ? 1 : 0;
}

// Resets the count and arcs only; start, days, new_fit and params keep their old values until set
// elsewhere.
void Orb_Pred_Clear(OrbPredictionRecord* record) {
  record->arc_count = 0;
  for (OrbPredictionArc& arc : record->arcs) {
    arc = OrbPredictionArc{};
  }
}

int Orb_Pred_Add_Arc(OrbPredictionRecord* record, double epoch_mjd, const double coefficients[36]) {
  if (record->arc_count >= s::kMaxArcs) {
    return 0;
  }
  // Only the first arc's epoch is used. Later epochs are ignored, so arcs must be added in time
  // order and without gaps.
  if (record->arc_count == 0) {
    int week = 0;
    int sow = 0;
    Orb_Mjd_To_Gps(epoch_mjd, &week, &sow);
    int rounded = (sow / s::kArcSeconds) * s::kArcSeconds;
    // Rounds to the nearest arc boundary, halves upward. Near the end of a week this can reach a
    // full week, which carries correctly because start is a plain count of seconds.
    if (sow % s::kArcSeconds >= s::kArcSeconds / 2) {
      rounded += s::kArcSeconds;
    }
    record->start = rounded + week * orb::kSecondsPerWeek;
  }
  OrbPredictionArc& arc = record->arcs[record->arc_count];
  // Each row has 12 values, of which the first kArcCoefficients are kept.
  for (int a = 0; a < 3; ++a) {
    for (int k = 0; k < s::kArcCoefficients; ++k) {
      arc.c[a][k] = coefficients[12 * a + k];
    }
  }
  ++record->arc_count;
  return 1;
}

void Orb_Pred_Set_Params(OrbPredictionRecord* record, const double params[15]) {
  for (int i = 0; i < s::kFitParameters; ++i) {
    record->params[i] = params[i];
  }
}

void Orb_Read_Sv_Mask(OrbContext& ctx) {
  OrbFile f(ctx.files, ctx.paths.mask, kOrbRead);
  if (!f) {
    ctx.sv_mask.fill(1);
    return;
  }
  // Cleared before the read, so that entries a short file does not reach stay 0.
  ctx.sv_mask.fill(0);
  const size_t n = std::fread(ctx.sv_mask.data(), 1, ctx.sv_mask.size(), f.get());
  (void)n;
}
