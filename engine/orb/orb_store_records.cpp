/*
 * Converts store records to and from bytes at fixed offsets, field by field, so the files do not
 * depend on struct padding or on members that exist only in memory. Offsets in an encoder and its
 * decoder must change together. No buffer length is checked: the caller supplies room for the
 * whole encoded part.
 */
#include "engine/orb/orb_store_records.h"

#include <cstring>

#include "engine/orb/orb_le.h"

namespace s = orb::store;

void Orb_Encode_Archive_Entry(const OrbArchiveEntry& e, uint8_t* b) {
  orb::PutI32(b, e.time);
  for (int i = 0; i < s::kSamplesPerEntry; ++i) {
    for (int a = 0; a < 3; ++a) {
      // After 4 bytes of time come 24 per sample: z of the last sample starts at 4 + 168 + 16 =
      // 188 and ends the entry at 196.
      orb::PutF64(b + 4 + 24 * i + 8 * a, e.position[i][a]);
    }
  }
}

void Orb_Decode_Archive_Entry(const uint8_t* b, OrbArchiveEntry* e) {
  e->time = orb::GetI32(b);
  for (int i = 0; i < s::kSamplesPerEntry; ++i) {
    for (int a = 0; a < 3; ++a) {
      e->position[i][a] = orb::GetF64(b + 4 + 24 * i + 8 * a);
    }
  }
}

void Orb_Encode_Archive_Trailer(const OrbArchiveRecord& r, uint8_t* b) {
  std::memset(b, 0, s::kArchiveTrailerSize);
  orb::PutI16(b, r.oldest);
  orb::PutI16(b + 2, r.newest);
  orb::PutI32(b + 4, r.newest_eph_time);
  orb::PutF64(b + 8, r.af0);
  orb::PutF64(b + 16, r.af1);
  orb::PutF64(b + 24, r.af2);
  b[32] = r.iodc;
  b[33] = r.flag;
  orb::PutI32(b + 34, r.last_fit);
}

int Orb_Decode_Archive_Trailer(const uint8_t* b, OrbArchiveRecord* r) {
  const int16_t oldest = orb::GetI16(b);
  const int16_t newest = orb::GetI16(b + 2);
  const bool empty = oldest == -1 && newest == -1;
  // A wrapped ring such as oldest 5, newest 4 is accepted; oldest 3, newest 24 becomes -1, -1 and
  // the result is 0. The other fields are decoded either way.
  const bool in_ring = oldest >= 0 && oldest < s::kRingEntries && newest >= 0 && newest < s::kRingEntries;
  const bool consistent = empty || in_ring;
  r->oldest = consistent ? oldest : -1;
  r->newest = consistent ? newest : -1;
  r->newest_eph_time = orb::GetI32(b + 4);
  r->af0 = orb::GetF64(b + 8);
  r->af1 = orb::GetF64(b + 16);
  r->af2 = orb::GetF64(b + 24);
  r->iodc = b[32];
  r->flag = b[33];
  r->last_fit = orb::GetI32(b + 34);
  return consistent ? 1 : 0;
}

void Orb_Encode_Arc(const OrbPredictionArc& arc, uint8_t* b) {
  for (int a = 0; a < 3; ++a) {
    for (int k = 0; k < s::kArcCoefficients; ++k) {
      // Coefficients lie axis after axis: y with k = 2 is at 8 * (11 + 2) = 104.
      orb::PutF64(b + 8 * (a * s::kArcCoefficients + k), arc.c[a][k]);
    }
  }
}

void Orb_Decode_Arc(const uint8_t* b, OrbPredictionArc* arc) {
  for (int a = 0; a < 3; ++a) {
    for (int k = 0; k < s::kArcCoefficients; ++k) {
      arc->c[a][k] = orb::GetF64(b + 8 * (a * s::kArcCoefficients + k));
    }
  }
}

void Orb_Encode_Index_Entry(const OrbIndexEntry& e, uint8_t* b) {
  orb::PutI32(b, e.time);
  b[4] = e.orbit_flag;
  b[5] = e.clock_grade;
  b[6] = e.shadow_state;
  b[7] = e.spare;
}

void Orb_Encode_Index(const OrbIndex& index, uint8_t* b) {
  std::memset(b, 0, s::kIndexSize);
  for (int i = 0; i < s::kSatellites; ++i) {
    Orb_Encode_Index_Entry(index.entry[i], b + 8 * i);
  }
  // The 32 entries fill bytes 0 to 255 and the magic the last four; bytes 258 to 507 stay zero
  // from the memset.
  b[256] = index.year;
  b[257] = index.week;
  orb::PutU32(b + 508, index.magic);
}

void Orb_Decode_Index(const uint8_t* b, OrbIndex* index) {
  for (int i = 0; i < s::kSatellites; ++i) {
    OrbIndexEntry& e = index->entry[i];
    e.time = orb::GetI32(b + 8 * i);
    e.orbit_flag = b[8 * i + 4];
    e.clock_grade = b[8 * i + 5];
    e.shadow_state = b[8 * i + 6];
    e.spare = b[8 * i + 7];
  }
  index->year = b[256];
  index->week = b[257];
  // The magic is copied, not compared, so judging the index is left to the caller.
  index->magic = orb::GetU32(b + 508);
}

OrbIndex Orb_Fresh_Index() { return OrbIndex{}; }
