// Records of the module's two stores, "ARC.BIN" (broadcast-ephemeris archive) and
// "ORB.BIN" (predicted arcs and the prediction index), with their byte codecs.
#pragma once

#include <array>
#include <cstdint>

namespace orb::store {

inline constexpr int kSatellites = 32;
// "ARC.BIN"
inline constexpr int kRingEntries = 24;
inline constexpr int kSamplesPerEntry = 8;
inline constexpr int32_t kArchiveEntrySize = 196;
inline constexpr int32_t kArchiveRecordSize = 4742;
inline constexpr int32_t kArchiveTrailerOffset = 4704;
inline constexpr int32_t kArchiveTrailerSize = 38;
inline constexpr int32_t kArchiveFileSize = 151744;
static_assert(kArchiveTrailerOffset == kRingEntries * kArchiveEntrySize);
static_assert(kArchiveRecordSize == kArchiveTrailerOffset + kArchiveTrailerSize);
static_assert(kArchiveFileSize == kSatellites * kArchiveRecordSize);
// "ORB.BIN"
inline constexpr int kMaxArcs = 40;
inline constexpr int kArcCoefficients = 11;
inline constexpr int kFitParameters = 15;
inline constexpr int kMaxDays = 3;
inline constexpr int32_t kArcSeconds = 7200;
inline constexpr int32_t kArcSize = 264;
inline constexpr int32_t kPredictionRecordSize = 10688;
inline constexpr int32_t kPredictionTrailerOffset = 10560;
inline constexpr int32_t kPredictionTrailerSize = 128;
inline constexpr int32_t kIndexOffset = 342016;
inline constexpr int32_t kIndexSize = 512;
inline constexpr int32_t kPredictionFileSize = 342528;
inline constexpr uint32_t kIndexMagic = 0x75DB9C97u;
static_assert(kArcSize == 3 * kArcCoefficients * 8);
static_assert(kPredictionTrailerOffset == kMaxArcs * kArcSize);
static_assert(kPredictionRecordSize == kPredictionTrailerOffset + kPredictionTrailerSize);
static_assert(kIndexOffset == kSatellites * kPredictionRecordSize);
static_assert(kPredictionFileSize == kIndexOffset + kIndexSize);
// Trailer fields, from the record start.
inline constexpr int32_t kTrailerStart = 10560;
inline constexpr int32_t kTrailerParams = 10564;
inline constexpr int32_t kTrailerNewFit = 10684;
inline constexpr int32_t kTrailerDays = 10685;
inline constexpr int32_t kTrailerArcCount = 10686;

}  // namespace orb::store

struct OrbArchiveEntry {
  int32_t time = 0;                                                            // module time of the first sample
  std::array<std::array<double, 3>, orb::store::kSamplesPerEntry> position{};  // inertial, metres
};

// Archive record in memory: the span fields exist only here; the rest mirrors the file.
struct OrbArchiveRecord {
  int16_t span_newest = -1;
  int16_t cursor_entry = -1;
  int16_t cursor_sample = -1;
  double span_start = 0.0;
  double span_end = 0.0;
  int16_t sample_step = 0;
  int16_t span_entries = 0;
  int16_t span_samples = 0;
  int16_t oldest = -1;
  int16_t newest = -1;
  int32_t newest_eph_time = -1;
  double af0 = 0.0;
  double af1 = 0.0;
  double af2 = 0.0;
  uint8_t iodc = 0;
  uint8_t flag = 0;
  int32_t last_fit = -1;
  std::array<OrbArchiveEntry, orb::store::kRingEntries> entry{};
};

struct OrbPredictionArc {
  std::array<std::array<double, orb::store::kArcCoefficients>, 3> c{};  // x, y, z: c0..c10
};

// Prediction record in memory.
struct OrbPredictionRecord {
  int32_t start = 0;
  std::array<double, orb::store::kFitParameters> params{};
  uint8_t new_fit = 0;
  uint8_t days = 0;
  uint16_t arc_count = 0;
  std::array<OrbPredictionArc, orb::store::kMaxArcs> arcs{};
};

struct OrbIndexEntry {
  int32_t time = -1;
  uint8_t orbit_flag = 0;
  uint8_t clock_grade = 0;
  uint8_t shadow_state = 0;
  uint8_t spare = 0;
};

struct OrbIndex {
  std::array<OrbIndexEntry, orb::store::kSatellites> entry{};
  uint8_t year = 0;
  uint8_t week = 0;
  uint32_t magic = orb::store::kIndexMagic;
};

// Codecs. The archive trailer decoder reads ring indices outside -1..23 (or only one of
// them -1) as an empty ring and then returns 0; trailer reads refuse arc counts above 40
// and days above 3.
void Orb_Encode_Archive_Entry(const OrbArchiveEntry& entry, uint8_t* bytes);
void Orb_Decode_Archive_Entry(const uint8_t* bytes, OrbArchiveEntry* entry);
void Orb_Encode_Archive_Trailer(const OrbArchiveRecord& record, uint8_t* bytes);
int Orb_Decode_Archive_Trailer(const uint8_t* bytes, OrbArchiveRecord* record);
void Orb_Encode_Arc(const OrbPredictionArc& arc, uint8_t* bytes);
void Orb_Decode_Arc(const uint8_t* bytes, OrbPredictionArc* arc);
void Orb_Encode_Index(const OrbIndex& index, uint8_t* bytes);
void Orb_Decode_Index(const uint8_t* bytes, OrbIndex* index);
void Orb_Encode_Index_Entry(const OrbIndexEntry& entry, uint8_t* bytes);
// An empty index: every entry time -1, stamp 0, magic set.
OrbIndex Orb_Fresh_Index();
