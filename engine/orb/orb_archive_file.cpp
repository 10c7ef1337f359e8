/*
 * Reads and writes the archive records of single satellites through the in-memory image of the
 * file. Most calls open an OrbArcFile, which takes the lock and loads the image; writers then
 * queue changes with WriteAt and make them permanent with Commit. A record is the ring of entries
 * followed by a trailer with indices, ephemeris time and clock terms, and the small save functions
 * rewrite just their own bytes of that trailer.
 */
#include "engine/orb/orb_archive_file.h"

#include <array>
#include <cstring>

#include "engine/orb/orb_file.h"
#include "engine/orb/orb_le.h"

namespace s = orb::store;

namespace {

bool ValidSv(int sv) { return sv >= 1 && sv <= s::kSatellites; }

// Satellites count from 1, so satellite 3 starts at 2 * 4742 = 9484. The number must have been
// checked before.
long RecordOffset(int sv) { return static_cast<long>(sv - 1) * s::kArchiveRecordSize; }

// The archive in memory with lock 0 held for the scope; changes are written through by
// Commit, and dropped (the file read anew) when the scope ends without it.
class OrbArcFile {
 public:
  // lock_ is initialized before the body runs, so the load already happens under the lock.
  explicit OrbArcFile(OrbContext& ctx) : ctx_(ctx), lock_(ctx.locks, kOrbLockArchive) {
    ok_ = Orb_Store_Load(ctx, kOrbStoreArchive) != kOrbStoreFailed;
  }
  ~OrbArcFile() {
    // Runs before lock_ is released, so no other thread sees changes that were queued but not
    // committed.
    if (!ctx_.stores[kOrbStoreArchive].pending.empty()) {
      Orb_Store_Forget(ctx_, kOrbStoreArchive);
    }
  }
  OrbArcFile(const OrbArcFile&) = delete;
  OrbArcFile& operator=(const OrbArcFile&) = delete;
  explicit operator bool() const { return ok_; }
  bool ReadAt(long offset, uint8_t* bytes, long size) {
    return Orb_Store_Read(ctx_, kOrbStoreArchive, static_cast<int32_t>(offset), bytes, static_cast<int32_t>(size));
  }
  bool WriteAt(long offset, const uint8_t* bytes, long size) {
    return Orb_Store_Change(ctx_, kOrbStoreArchive, static_cast<int32_t>(offset), bytes, static_cast<int32_t>(size));
  }
  bool Commit() { return Orb_Store_Commit(ctx_, kOrbStoreArchive) == 1; }

 private:
  OrbContext& ctx_;
  OrbLockGuard lock_;
  bool ok_ = false;
};

// Encodes the complete trailer but writes just size bytes from field on, so the other fields in
// the file keep their values even if the record in memory is out of date.
int WriteTrailerField(OrbContext& ctx, int sv, const OrbArchiveRecord& record, int32_t field, int32_t size) {
  if (!ValidSv(sv)) {
    return 0;
  }
  uint8_t trailer[s::kArchiveTrailerSize];
  Orb_Encode_Archive_Trailer(record, trailer);
  OrbArcFile f(ctx);
  return f && f.WriteAt(RecordOffset(sv) + s::kArchiveTrailerOffset + field, trailer + field, size) && f.Commit() ? 1
                                                                                                                  : 0;
}

}  // namespace

int Orb_Arc_Create(OrbContext& ctx) {
  OrbLockGuard lock(ctx.locks, kOrbLockArchive);
  return Orb_Store_Renew(ctx, kOrbStoreArchive);
}

int Orb_Arc_Ensure(OrbContext& ctx) {
  OrbLockGuard lock(ctx.locks, kOrbLockArchive);
  return Orb_Store_Load(ctx, kOrbStoreArchive) != kOrbStoreFailed ? 1 : 0;
}

int Orb_Arc_Reset(OrbContext& ctx) {
  OrbArcFile f(ctx);
  if (!f) {
    return 0;
  }
  // The two indices at the start of the trailer are enough to empty a ring; old entries and clock
  // terms stay in the file.
  uint8_t empty[4];
  orb::PutI16(empty, -1);
  orb::PutI16(empty + 2, -1);
  for (int sv = 1; sv <= s::kSatellites; ++sv) {
    if (!f.WriteAt(RecordOffset(sv) + s::kArchiveTrailerOffset, empty, 4)) {
      // Leaving without Commit drops the rings already changed, so the reset applies to all
      // satellites or to none.
      return 0;
    }
  }
  return f.Commit() ? 1 : 0;
}

int Orb_Arc_Read_Sv(OrbContext& ctx, int sv, OrbArchiveRecord* record) {
  *record = OrbArchiveRecord{};
  if (!ValidSv(sv)) {
    return 0;
  }
  OrbArcFile f(ctx);
  std::array<uint8_t, s::kArchiveRecordSize> bytes{};
  if (!f || !f.ReadAt(RecordOffset(sv), bytes.data(), s::kArchiveRecordSize)) {
    return 0;
  }
  // Decoded into a local first, so a failed read leaves the caller with a cleared record and not a
  // partly filled one.
  OrbArchiveRecord read;
  Orb_Decode_Archive_Trailer(bytes.data() + s::kArchiveTrailerOffset, &read);
  for (int i = 0; i < s::kRingEntries; ++i) {
    Orb_Decode_Archive_Entry(bytes.data() + i * s::kArchiveEntrySize, &read.entry[i]);
  }
  *record = read;
  return 1;
}

int Orb_Arc_Load_Sv(OrbContext& ctx, int sv, OrbArchiveRecord* record) { return Orb_Arc_Read_Sv(ctx, sv, record); }

int Orb_Arc_Write_Entry(OrbContext& ctx, int sv, const OrbArchiveRecord& record) {
  // newest picks both the entry to encode and its place in the file, so an empty ring (-1) must
  // stop here.
  if (!ValidSv(sv) || record.newest < 0 || record.newest >= s::kRingEntries) {
    return 0;
  }
  uint8_t trailer[s::kArchiveTrailerSize];
  Orb_Encode_Archive_Trailer(record, trailer);
  uint8_t entry[s::kArchiveEntrySize];
  Orb_Encode_Archive_Entry(record.entry[record.newest], entry);
  const long base = RecordOffset(sv);
  OrbArcFile f(ctx);
  // The entry and the trailer's oldest index .. IODC (bytes 0-32), stored as one write.
  return f && f.WriteAt(base + record.newest * s::kArchiveEntrySize, entry, s::kArchiveEntrySize) &&
                 f.WriteAt(base + s::kArchiveTrailerOffset, trailer, 33) && f.Commit()
             ? 1
             : 0;
}

int Orb_Arc_Save_Trailer(OrbContext& ctx, int sv, const OrbArchiveRecord& record) {
  return WriteTrailerField(ctx, sv, record, 0, s::kArchiveTrailerSize);
}

int Orb_Arc_Save_Oldest(OrbContext& ctx, int sv, const OrbArchiveRecord& record) {
  // Two bytes: the oldest index, without the newest index that follows it.
  return WriteTrailerField(ctx, sv, record, 0, 2);
}

int Orb_Arc_Save_Last_Fit(OrbContext& ctx, int sv, const OrbArchiveRecord& record) {
  // Bytes 34 to 37, which lie beyond the 33 that Orb_Arc_Write_Entry stores, so a new ephemeris
  // does not disturb them.
  return WriteTrailerField(ctx, sv, record, 34, 4);
}

int Orb_Arc_Keep_Newest(OrbContext& ctx, int sv, OrbArchiveRecord* record) {
  if (!ValidSv(sv)) {
    return 0;
  }
  if (record->oldest == record->newest) {
    return 1;
  }
  // The record keeps this change even if the write fails.
  record->oldest = record->newest;
  return Orb_Arc_Save_Oldest(ctx, sv, *record);
}

int Orb_Arc_Read_Clock(OrbContext& ctx, int sv, int32_t* time, double* af0, double* af1, double* af2) {
  if (!ValidSv(sv)) {
    return 0;
  }
  OrbArcFile f(ctx);
  // Trailer bytes 4 to 31: a 4-byte time and three 8-byte clock terms. On failure the outputs are
  // not touched.
  uint8_t bytes[28];
  if (!f || !f.ReadAt(RecordOffset(sv) + s::kArchiveTrailerOffset + 4, bytes, sizeof bytes)) {
    return 0;
  }
  *time = orb::GetI32(bytes);
  *af0 = orb::GetF64(bytes + 4);
  *af1 = orb::GetF64(bytes + 12);
  *af2 = orb::GetF64(bytes + 20);
  return 1;
}
