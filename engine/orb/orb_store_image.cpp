/*
 * Serves store reads from a byte image of each file and gathers changes as ranges until a commit
 * writes them out. Load or renew must come first: reads, changes and commits return 0 while the
 * image is not loaded. A commit journals the ranges, writes them in place and empties the journal,
 * in that order, and a load replays a complete journal before it marks the image as loaded. A
 * failed write during a commit drops the image, so the caller has to load again.
 */
#include "engine/orb/orb_store_image.h"

#include <cstring>

#include "engine/orb/orb_context.h"
#include "engine/orb/orb_file.h"
#include "engine/orb/orb_le.h"

namespace s = orb::store;
namespace j = orb::journal;

namespace {

// An id other than kOrbStoreArchive selects the prediction store, here and in the helpers below.
OrbStoreImage& Image(OrbContext& ctx, int store) { return ctx.stores[store == kOrbStoreArchive ? 0 : 1]; }
const char* Path(const OrbContext& ctx, int store) {
  return store == kOrbStoreArchive ? ctx.paths.archive : ctx.paths.prediction;
}
const char* JournalPath(const OrbContext& ctx, int store) {
  return store == kOrbStoreArchive ? ctx.paths.archive_journal : ctx.paths.prediction_journal;
}
int32_t FileSize(int store) { return store == kOrbStoreArchive ? s::kArchiveFileSize : s::kPredictionFileSize; }

// FNV-1a over the journal body.
uint32_t BodyHash(const uint8_t* p, size_t n) {
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; ++i) {
    h = (h ^ p[i]) * 16777619u;
  }
  return h;
}

// Zeros alone would not mean empty: ring indices 0, 0 decode as a ring holding entry 0, so each
// satellite's trailer is written with -1, -1. For the second satellite it lies at 4742 + 4704 =
// 9446.
void FreshContent(int store, std::vector<uint8_t>* bytes) {
  bytes->assign(static_cast<size_t>(FileSize(store)), 0);
  if (store == kOrbStoreArchive) {
    for (int sv = 0; sv < s::kSatellites; ++sv) {
      Orb_Encode_Archive_Trailer(OrbArchiveRecord{},
                                 bytes->data() + sv * s::kArchiveRecordSize + s::kArchiveTrailerOffset);
    }
  } else {
    Orb_Encode_Index(Orb_Fresh_Index(), bytes->data() + s::kIndexOffset);
  }
}

bool WriteWhole(OrbContext& ctx, const char* path, const std::vector<uint8_t>& bytes) {
  OrbFile f(ctx.files, path, kOrbWrite);
  return f && Orb_File_Write(f.get(), bytes.data(), static_cast<long>(bytes.size()));
}

// Writes ranges of the content in place.
bool WriteRanges(OrbContext& ctx, int store, const std::vector<OrbStoreRange>& ranges) {
  if (ranges.empty()) {
    return true;
  }
  const OrbStoreImage& image = Image(ctx, store);
  OrbFile f(ctx.files, Path(ctx, store), kOrbUpdate);
  if (!f) {
    return false;
  }
  for (const OrbStoreRange& r : ranges) {
    // The bytes come from the image as it is now, so overlapping ranges agree whatever their
    // order.
    if (!Orb_File_Seek(f.get(), r.offset) || !Orb_File_Write(f.get(), image.bytes.data() + r.offset, r.size)) {
      return false;
    }
  }
  return true;
}

void EmptyJournal(OrbContext& ctx, int store) { OrbFile f(ctx.files, JournalPath(ctx, store), kOrbWrite); }

// Reads the whole journal; empty when it does not open.
std::vector<uint8_t> ReadJournal(OrbContext& ctx, int store) {
  OrbFile f(ctx.files, JournalPath(ctx, store), kOrbRead);
  const long size = Orb_File_Size(f.get());
  std::vector<uint8_t> bytes;
  // The cap bounds the memory a stray file can claim: for the archive 2 * 151744 + 4096 = 307584
  // bytes. A longer journal counts as none.
  if (size <= 0 || size > 2L * FileSize(store) + 4096) {
    return bytes;
  }
  bytes.resize(static_cast<size_t>(size));
  if (!Orb_File_Read(f.get(), bytes.data(), size)) {
    bytes.clear();
  }
  return bytes;
}

}  // namespace

void Orb_Journal_Add(std::vector<uint8_t>* body, int32_t offset, const uint8_t* bytes, int32_t size) {
  uint8_t head[j::kRangeHeader];
  orb::PutI32(head, offset);
  orb::PutI32(head + 4, size);
  body->insert(body->end(), head, head + j::kRangeHeader);
  body->insert(body->end(), bytes, bytes + size);
}

void Orb_Journal_Marker(const std::vector<uint8_t>& body, uint8_t marker[j::kMarkerSize]) {
  orb::PutU32(marker, j::kMagic);
  orb::PutI32(marker + 4, static_cast<int32_t>(body.size()));
  orb::PutU32(marker + 8, BodyHash(body.data(), body.size()));
}

int Orb_Journal_Apply(const uint8_t* journal, int32_t journal_size, uint8_t* content, int32_t content_size,
                      std::vector<OrbStoreRange>* applied) {
  applied->clear();
  if (journal == nullptr || journal_size < j::kMarkerSize) {
    return 0;
  }
  const int32_t body_size = journal_size - j::kMarkerSize;
  const uint8_t* marker = journal + body_size;
  // The marker is looked for at the very end, so a write cut short puts other bytes there or fails
  // the size or hash test. An empty body with a valid marker passes and applies nothing.
  if (orb::GetU32(marker) != j::kMagic || orb::GetI32(marker + 4) != body_size ||
      orb::GetU32(marker + 8) != BodyHash(journal, static_cast<size_t>(body_size))) {
    return 0;
  }
  // Every range is checked before any is applied.
  std::vector<OrbStoreRange> ranges;
  int32_t at = 0;
  while (at < body_size) {
    if (body_size - at < j::kRangeHeader) {
      return 0;
    }
    OrbStoreRange r;
    r.offset = orb::GetI32(journal + at);
    r.size = orb::GetI32(journal + at + 4);
    at += j::kRangeHeader;
    // The size is known to be positive before it is subtracted, and no sum offset + size is
    // formed: offset 2147483647 with size 8 would overflow, while this comparison refuses it.
    if (r.offset < 0 || r.size <= 0 || r.offset > content_size - r.size || r.size > body_size - at) {
      return 0;
    }
    ranges.push_back(r);
    at += r.size;
  }
  // Ranges are copied in journal order, so where two overlap the later one stands.
  at = 0;
  for (const OrbStoreRange& r : ranges) {
    std::memcpy(content + r.offset, journal + at + j::kRangeHeader, static_cast<size_t>(r.size));
    at += j::kRangeHeader + r.size;
  }
  *applied = ranges;
  return 1;
}

int Orb_Store_Load(OrbContext& ctx, int store) {
  OrbStoreImage& image = Image(ctx, store);
  if (image.loaded) {
    return kOrbStoreReady;
  }
  image.pending.clear();
  const int32_t size = FileSize(store);
  bool whole = false;
  {
    // The block closes the file before it may be opened again for writing below.
    OrbFile f(ctx.files, Path(ctx, store), kOrbRead);
    if (f && Orb_File_Size(f.get()) == size) {
      image.bytes.resize(static_cast<size_t>(size));
      whole = Orb_File_Read(f.get(), image.bytes.data(), size) == 1;
    }
  }
  if (!whole) {
    return Orb_Store_Renew(ctx, store) ? kOrbStoreRenewed : kOrbStoreFailed;
  }
  const std::vector<uint8_t> journal = ReadJournal(ctx, store);
  if (!journal.empty()) {
    // A complete journal is the last write, cut before it reached the file: write it again.
    std::vector<OrbStoreRange> applied;
    // A refused journal leaves the image as read and is then emptied. When the replay cannot be
    // written, the journal stays in place for the next load to try again.
    if (Orb_Journal_Apply(journal.data(), static_cast<int32_t>(journal.size()), image.bytes.data(), size, &applied) &&
        !WriteRanges(ctx, store, applied)) {
      image.bytes.clear();
      return kOrbStoreFailed;
    }
    EmptyJournal(ctx, store);
  }
  image.loaded = true;
  return kOrbStoreReady;
}

int Orb_Store_Renew(OrbContext& ctx, int store) {
  OrbStoreImage& image = Image(ctx, store);
  image.pending.clear();
  FreshContent(store, &image.bytes);
  image.loaded = WriteWhole(ctx, Path(ctx, store), image.bytes);
  // A journal left from the old content would be written over the fresh file by the next load.
  if (image.loaded) {
    EmptyJournal(ctx, store);
  }
  return image.loaded ? 1 : 0;
}

void Orb_Store_Forget(OrbContext& ctx, int store) {
  OrbStoreImage& image = Image(ctx, store);
  image.loaded = false;
  image.pending.clear();
  image.bytes.clear();
  // clear() alone would keep the allocation.
  image.bytes.shrink_to_fit();
}

int Orb_Store_Read(OrbContext& ctx, int store, int32_t offset, void* out, int32_t size) {
  const OrbStoreImage& image = Image(ctx, store);
  if (!image.loaded || offset < 0 || size < 0 || offset > FileSize(store) - size) {
    return 0;
  }
  std::memcpy(out, image.bytes.data() + offset, static_cast<size_t>(size));
  return 1;
}

int Orb_Store_Change(OrbContext& ctx, int store, int32_t offset, const void* in, int32_t size) {
  OrbStoreImage& image = Image(ctx, store);
  // Size 0 is refused here though reads accept it: one empty range would make Orb_Journal_Apply
  // reject the whole journal.
  if (!image.loaded || offset < 0 || size <= 0 || offset > FileSize(store) - size) {
    return 0;
  }
  std::memcpy(image.bytes.data() + offset, in, static_cast<size_t>(size));
  image.pending.push_back(OrbStoreRange{offset, size});
  return 1;
}

int Orb_Store_Commit(OrbContext& ctx, int store) {
  OrbStoreImage& image = Image(ctx, store);
  if (!image.loaded) {
    return 0;
  }
  if (image.pending.empty()) {
    return 1;
  }
  std::vector<uint8_t> body;
  for (const OrbStoreRange& r : image.pending) {
    Orb_Journal_Add(&body, r.offset, image.bytes.data() + r.offset, r.size);
  }
  uint8_t marker[j::kMarkerSize];
  Orb_Journal_Marker(body, marker);
  bool journaled = false;
  {
    OrbFile f(ctx.files, JournalPath(ctx, store), kOrbWrite);
    // The marker goes last, and the block closes the journal before the store file itself is
    // touched.
    journaled = f && Orb_File_Write(f.get(), body.data(), static_cast<long>(body.size())) &&
                Orb_File_Write(f.get(), marker, j::kMarkerSize);
  }
  if (!journaled || !WriteRanges(ctx, store, image.pending)) {
    // The files hold the old content (or the complete journal, which the next load
    // writes again): read them anew.
    Orb_Store_Forget(ctx, store);
    return 0;
  }
  image.pending.clear();
  // If this step is cut off, the next load writes the same bytes once more, which changes nothing.
  EmptyJournal(ctx, store);
  return 1;
}
