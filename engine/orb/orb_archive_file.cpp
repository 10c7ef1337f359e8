#include "engine/orb/orb_archive_file.h"

#include <array>
#include <cstring>

#include "engine/orb/orb_file.h"
#include "engine/orb/orb_le.h"

namespace s = orb::store;

namespace {

bool ValidSv(int sv) { return sv >= 1 && sv <= s::kSatellites; }

long RecordOffset(int sv) { return static_cast<long>(sv - 1) * s::kArchiveRecordSize; }

// The archive file opened "r+b" (created when missing) with lock 0 held until closed.
class OrbArcFile {
 public:
  explicit OrbArcFile(OrbContext& ctx) : locks_(ctx.locks) {
    locks_.Lock(kOrbLockArchive);
    file_ = Orb_File_Open(ctx.files, ctx.paths.archive, kOrbUpdate);
    if (file_ == nullptr && Orb_Arc_Create(ctx)) {
      file_ = Orb_File_Open(ctx.files, ctx.paths.archive, kOrbUpdate);
    }
  }
  ~OrbArcFile() {
    Orb_File_Close(file_);
    locks_.Unlock(kOrbLockArchive);
  }
  OrbArcFile(const OrbArcFile&) = delete;
  OrbArcFile& operator=(const OrbArcFile&) = delete;
  std::FILE* get() const { return file_; }
  explicit operator bool() const { return file_ != nullptr; }
  bool WriteAt(long offset, const uint8_t* bytes, long size) {
    return Orb_File_Seek(file_, offset) && Orb_File_Write(file_, bytes, size);
  }

 private:
  OrbLocks& locks_;
  std::FILE* file_ = nullptr;
};

int WriteTrailerField(OrbContext& ctx, int sv, const OrbArchiveRecord& record, int32_t field, int32_t size) {
  if (!ValidSv(sv)) {
    return 0;
  }
  uint8_t trailer[s::kArchiveTrailerSize];
  Orb_Encode_Archive_Trailer(record, trailer);
  OrbArcFile f(ctx);
  return f && f.WriteAt(RecordOffset(sv) + s::kArchiveTrailerOffset + field, trailer + field, size) ? 1 : 0;
}

}  // namespace

int Orb_Arc_Create(OrbContext& ctx) {
  OrbLockGuard lock(ctx.locks, kOrbLockArchive);
  OrbFile f(ctx.files, ctx.paths.archive, kOrbWrite);
  if (!f) {
    return 0;
  }
  std::array<uint8_t, s::kArchiveRecordSize> record{};
  Orb_Encode_Archive_Trailer(OrbArchiveRecord{}, record.data() + s::kArchiveTrailerOffset);
  for (int sv = 1; sv <= s::kSatellites; ++sv) {
    if (!Orb_File_Write(f.get(), record.data(), s::kArchiveRecordSize)) {
      return 0;
    }
  }
  return 1;
}

int Orb_Arc_Ensure(OrbContext& ctx) {
  {
    OrbLockGuard lock(ctx.locks, kOrbLockArchive);
    if (Orb_File_Size_Of(ctx.files, ctx.paths.archive) == s::kArchiveFileSize) {
      return 1;
    }
  }
  return Orb_Arc_Create(ctx);
}

int Orb_Arc_Reset(OrbContext& ctx) {
  OrbArcFile f(ctx);
  if (!f) {
    return 0;
  }
  uint8_t empty[4];
  orb::PutI16(empty, -1);
  orb::PutI16(empty + 2, -1);
  for (int sv = 1; sv <= s::kSatellites; ++sv) {
    if (!f.WriteAt(RecordOffset(sv) + s::kArchiveTrailerOffset, empty, 4)) {
      return 0;
    }
  }
  return 1;
}

int Orb_Arc_Read_Sv(OrbContext& ctx, int sv, OrbArchiveRecord* record) {
  *record = OrbArchiveRecord{};
  if (!ValidSv(sv)) {
    return 0;
  }
  OrbArcFile f(ctx);
  std::array<uint8_t, s::kArchiveRecordSize> bytes{};
  if (!f || !Orb_File_Seek(f.get(), RecordOffset(sv)) || !Orb_File_Read(f.get(), bytes.data(), s::kArchiveRecordSize)) {
    return 0;
  }
  OrbArchiveRecord read;
  if (!Orb_Decode_Archive_Trailer(bytes.data() + s::kArchiveTrailerOffset, &read)) {
    return 0;
  }
  for (int i = 0; i < s::kRingEntries; ++i) {
    Orb_Decode_Archive_Entry(bytes.data() + i * s::kArchiveEntrySize, &read.entry[i]);
  }
  *record = read;
  return 1;
}

int Orb_Arc_Load_Sv(OrbContext& ctx, int sv, OrbArchiveRecord* record) { return Orb_Arc_Read_Sv(ctx, sv, record); }

int Orb_Arc_Write_Entry(OrbContext& ctx, int sv, const OrbArchiveRecord& record) {
  if (!ValidSv(sv) || record.newest < 0 || record.newest >= s::kRingEntries) {
    return 0;
  }
  uint8_t trailer[s::kArchiveTrailerSize];
  Orb_Encode_Archive_Trailer(record, trailer);
  uint8_t entry[s::kArchiveEntrySize];
  Orb_Encode_Archive_Entry(record.entry[record.newest], entry);
  const long base = RecordOffset(sv);
  OrbArcFile f(ctx);
  // Oldest index, then the entry, then newest index .. IODC (trailer bytes 2-32).
  return f && f.WriteAt(base + s::kArchiveTrailerOffset, trailer, 2) &&
                 f.WriteAt(base + record.newest * s::kArchiveEntrySize, entry, s::kArchiveEntrySize) &&
                 f.WriteAt(base + s::kArchiveTrailerOffset + 2, trailer + 2, 31)
             ? 1
             : 0;
}

int Orb_Arc_Save_Trailer(OrbContext& ctx, int sv, const OrbArchiveRecord& record) {
  return WriteTrailerField(ctx, sv, record, 0, s::kArchiveTrailerSize);
}

int Orb_Arc_Save_Oldest(OrbContext& ctx, int sv, const OrbArchiveRecord& record) {
  return WriteTrailerField(ctx, sv, record, 0, 2);
}

int Orb_Arc_Save_Last_Fit(OrbContext& ctx, int sv, const OrbArchiveRecord& record) {
  return WriteTrailerField(ctx, sv, record, 34, 4);
}

int Orb_Arc_Keep_Newest(OrbContext& ctx, int sv, OrbArchiveRecord* record) {
  if (!ValidSv(sv)) {
    return 0;
  }
  if (record->oldest == record->newest) {
    return 1;
  }
  record->oldest = record->newest;
  return Orb_Arc_Save_Oldest(ctx, sv, *record);
}

int Orb_Arc_Read_Clock(OrbContext& ctx, int sv, int32_t* time, double* af0, double* af1, double* af2) {
  if (!ValidSv(sv)) {
    return 0;
  }
  OrbArcFile f(ctx);
  uint8_t bytes[28];
  if (!f || !Orb_File_Seek(f.get(), RecordOffset(sv) + s::kArchiveTrailerOffset + 4) ||
      !Orb_File_Read(f.get(), bytes, sizeof bytes)) {
    return 0;
  }
  *time = orb::GetI32(bytes);
  *af0 = orb::GetF64(bytes + 4);
  *af1 = orb::GetF64(bytes + 12);
  *af2 = orb::GetF64(bytes + 20);
  return 1;
}
