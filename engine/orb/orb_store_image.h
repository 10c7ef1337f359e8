// The module's two stores, "ARC.BIN" and "ORB.BIN", held in memory: each file is read once
// and every change is written through as one journaled write. The changes of one write go
// to the store's journal ("ARC.JNL", "ORB.JNL") first, closed by a marker; only then are
// they written in place, and the journal is emptied. A write cut anywhere leaves, on the
// next load, either the old content (journal without its marker: ignored) or the new one
// (complete journal: written again), never a mix.
#pragma once

#include <cstdint>
#include <vector>

struct OrbContext;

enum OrbStoreId : int { kOrbStoreArchive = 0, kOrbStorePrediction = 1 };

struct OrbStoreRange {
  int32_t offset = 0;
  int32_t size = 0;
};

struct OrbStoreImage {
  std::vector<uint8_t> bytes;          // the file's content, once loaded
  std::vector<OrbStoreRange> pending;  // changed in memory since the last commit
  bool loaded = false;
};

namespace orb::journal {
inline constexpr uint32_t kMagic = 0x4C4E4A4Fu;  // "OJNL"
inline constexpr int32_t kMarkerSize = 12;       // magic, body size, body hash
inline constexpr int32_t kRangeHeader = 8;       // offset, size
}  // namespace orb::journal

// Load results.
enum OrbStoreLoad : int { kOrbStoreFailed = 0, kOrbStoreReady = 1, kOrbStoreRenewed = 2 };

// Makes the store's content available: loads the file (written again from a complete
// journal) when not loaded yet. A missing or wrong-sized file is replaced by a fresh one
// (kOrbStoreRenewed); kOrbStoreFailed when even that cannot be written. The caller holds
// the store's lock.
int Orb_Store_Load(OrbContext& ctx, int store);
// Replaces the store's file with fresh content, in memory too; 1 on success.
int Orb_Store_Renew(OrbContext& ctx, int store);
// Forgets the content in memory (and uncommitted changes): the next access reads the file.
void Orb_Store_Forget(OrbContext& ctx, int store);
// Copies bytes out of the loaded content; 0 outside the file.
int Orb_Store_Read(OrbContext& ctx, int store, int32_t offset, void* out, int32_t size);
// Changes the loaded content and remembers the range for the next commit; 0 outside.
int Orb_Store_Change(OrbContext& ctx, int store, int32_t offset, const void* in, int32_t size);
// Writes the pending changes through (journal, in place, journal emptied); 1 when they are
// stored. On failure the content in memory is forgotten, so that what is read next is
// what the files hold.
int Orb_Store_Commit(OrbContext& ctx, int store);

// Journal codec (outside input: the file may hold anything). Appends one range to a body.
void Orb_Journal_Add(std::vector<uint8_t>* body, int32_t offset, const uint8_t* bytes, int32_t size);
// The closing marker of a body.
void Orb_Journal_Marker(const std::vector<uint8_t>& body, uint8_t marker[orb::journal::kMarkerSize]);
// Applies a complete journal (body and marker) to content of the given size and reports
// each range applied; 0, with the content untouched, when the journal is incomplete or any
// range lies outside the content.
int Orb_Journal_Apply(const uint8_t* journal, int32_t journal_size, uint8_t* content, int32_t content_size,
                      std::vector<OrbStoreRange>* applied);
