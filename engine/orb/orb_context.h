// The module's whole state: one object that every entry point and every routine with
// working storage reaches. Nothing of the module lives in static storage.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "engine/orb/orb_file.h"
#include "engine/orb/orb_force_state.h"
#include "engine/orb/orb_locks.h"
#include "engine/orb/orb_model_blocks.h"
#include "engine/orb/orb_prediction_state.h"
#include "engine/orb/orb_store_image.h"
#include "engine/orb/orb_store_records.h"

namespace orb {
inline constexpr int kMaxDirectory = 255;                 // characters of the data directory
inline constexpr int kPathCapacity = kMaxDirectory + 14;  // directory + "STDTESTIF.BIN" + NUL
inline constexpr int kFrameColumns = 32;
inline constexpr int kFrameMaxNodes = 36;
}  // namespace orb

enum OrbStateValue : uint8_t {
  kOrbReady = 0,
  kOrbAged = 1,
  kOrbDisabled = 2,
  kOrbModelOlderThanStores = 3,
};

struct OrbPaths {
  char directory[orb::kMaxDirectory + 1] = {};
  char model[orb::kPathCapacity] = {};
  char archive[orb::kPathCapacity] = {};
  char prediction[orb::kPathCapacity] = {};
  char mask[orb::kPathCapacity] = {};
  char archive_journal[orb::kPathCapacity] = {};
  char prediction_journal[orb::kPathCapacity] = {};
};

// The model file as loaded, with the values kept in reserve for each prediction.
struct OrbModel {
  OrbModelHeader header;
  std::array<uint8_t, orb::model::kSatelliteTableSize> satellite_table{};
  int32_t satellite_count = 0;
  OrbOceanTideTable ocean_tide;
  OrbNutationTable nutation;
  std::array<uint8_t, orb::model::kTideWaveSize> tide_waves{};
  OrbGravityField gravity;
  OrbEopTable eop;
  OrbEopPrediction eop_prediction;
  OrbDayTableInfo day_table;
  std::array<uint8_t, orb::model::kTideWaveReserveSize> tide_wave_reserve{};
  double c20_reserve = 0.0;
};

// One day-table slice: table header, two consecutive records, the Julian date read for.
struct OrbEphemerisBuffer {
  std::array<uint8_t, orb::model::kDayTableHeaderSize> table_header{};
  std::array<uint8_t, 2 * orb::model::kDayRecordSize> records{};
  double jd = 0.0;
};

// Ocean-tide node pair of EopCorrections and the fixed-point arguments of the series.
struct OrbOceanTideCache {
  bool first_call = true;
  double t_lo = 1e20;
  double t_hi = 0.0;
  std::array<double, 3> lo{};  // dxp, dyp (arcseconds), dUT1 (seconds) at t_lo
  std::array<double, 3> hi{};
  std::array<int32_t, orb::model::kOceanTideArguments> arguments{};
};

struct OrbPrecessionCache {
  bool first_call = true;
  double anchor = 0.0;
  double t_lo = 0.0;
  double t_hi = -1.0;
  std::array<double, 9> lo{};
  std::array<double, 9> hi{};
};

struct OrbNutationCache {
  bool first_call = true;
  double anchor = 0.0;
  double t_lo = 0.0;
  double t_hi = -1.0;
  std::array<double, 9> lo{};
  std::array<double, 9> hi{};
  double ee_lo = 0.0;
  double ee_hi = 0.0;
};

struct OrbNutationSeriesCache {
  bool valid = false;
  double mjd = 0.0;
  double t = 0.0;
  double dpsi = 0.0;
  double deps = 0.0;
  double complementary = 0.0;
};

// Node table of the epoch-frame set-up: column c, node i.
struct OrbFrameNodes {
  std::array<std::array<double, orb::kFrameMaxNodes>, orb::kFrameColumns> column{};
  double start = 0.0;
  double end = 0.0;
  double step = 0.0;
  int32_t count = 0;
  bool first_call = true;
};

// OrbStatusCode, one word per thread: the prediction thread (the one that last claimed it)
// and everyone else, so that the record builder on the engine thread, which clears and
// restores the word around its own evaluation, can neither hide a failure of a running
// prediction nor see one.
class OrbStatusWord {
 public:
  // The calling thread becomes the prediction thread.
  void Claim() { owner_.store(std::this_thread::get_id()); }
  operator int32_t() const { return Slot().load(); }
  OrbStatusWord& operator=(int32_t value) {
    Slot().store(value);
    return *this;
  }

 private:
  std::atomic<int32_t>& Slot() const { return owner_.load() == std::this_thread::get_id() ? prediction_ : other_; }
  std::atomic<std::thread::id> owner_{};
  mutable std::atomic<int32_t> prediction_{0};
  mutable std::atomic<int32_t> other_{0};
};

struct OrbContext;

// Stand-in source of the Sun and Moon positions for the epoch-frame nodes (tests):
// geocentric x, y, z and distance in metres at a TT date; 1 on success. Without one the
// nodes take the day table's Sun and Moon.
struct OrbBodySource {
  int (*sun)(OrbContext& ctx, void* user, double tt_mjd, double out[4]) = nullptr;
  int (*moon)(OrbContext& ctx, void* user, double tt_mjd, double out[4]) = nullptr;
  void* user = nullptr;
};

struct OrbContext {
  std::atomic<uint8_t> state{kOrbDisabled};  // OrbState, written by both threads
  OrbStatusWord status;                      // OrbStatusCode
  uint8_t new_fit_flag = 0;
  int32_t model_epoch = 0;  // module time
  OrbPaths paths;
  OrbFileOpener files;  // the C library's files unless the engine program sets its own
  OrbLocks locks;
  OrbModel model;
  OrbEphemerisBuffer day_buffer;
  OrbIndex index;
  std::array<OrbStoreImage, 2> stores;  // "ARC.BIN" (lock 0) and "ORB.BIN" (lock 1) in memory
  std::array<uint8_t, orb::store::kSatellites> sv_mask{};
  OrbOceanTideCache ocean_tide;
  OrbPrecessionCache precession;
  OrbNutationCache nutation;
  OrbNutationSeriesCache nutation_series;
  OrbFrameNodes frames;
  OrbBodySource bodies;
  OrbEphemerisReader ephemeris;
  OrbBodyCache sun_cache;
  OrbBodyCache moon_cache;
  OrbGravityWork gravity_work;
  OrbKeplerCache kepler_cache;
  OrbOceanWaveState ocean_waves;
  OrbForceParams force;
  double base_epoch = 0.0;  // MJD from which the force model counts days
  OrbPredictionShared prediction;
};

// Sets the first-call flags of every cache, as the prediction driver does before each
// prediction.
void Orb_Reset_Caches(OrbContext& ctx);
