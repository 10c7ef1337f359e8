#include "engine/orb/orb_entry.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "engine/orb/orb_archive_file.h"
#include "engine/orb/orb_constants.h"
#include "engine/orb/orb_model_file.h"
#include "engine/orb/orb_prediction_file.h"

namespace {

// Orbit findings within this window before and after the latest one count at start.
constexpr int32_t kOrbitCheckBefore = 259200;
constexpr int32_t kOrbitCheckAfter = 14400;
// More flagged satellites than this withdraw the model.
constexpr int kMaxFlaggedSatellites = 10;

void FormPath(char* out, const char* directory, const char* name) {
  std::snprintf(out, orb::kPathCapacity, "%s%s", directory, name);
}

int CountRecentOrbitFlags(const OrbIndex& index) {
  bool any = false;
  int32_t latest = 0;
  for (const OrbIndexEntry& e : index.entry) {
    if (e.orbit_flag == 1 && (!any || e.time > latest)) {
      latest = e.time;
      any = true;
    }
  }
  int count = 0;
  for (const OrbIndexEntry& e : index.entry) {
    const int64_t dt = static_cast<int64_t>(e.time) - latest;
    if (any && e.orbit_flag == 1 && dt >= -kOrbitCheckBefore && dt <= kOrbitCheckAfter) {
      ++count;
    }
  }
  return count;
}

// Module time of the model's year and week.
int64_t ModelEpoch(const OrbModelHeader& header) {
  return (static_cast<int64_t>(Orb_Header_Year(header)) * 52 + Orb_Header_Week(header)) * orb::kSecondsPerWeek +
         orb::kModelEpochOffsetSeconds;
}

}  // namespace

int Orb_Make_File_Names(OrbContext& ctx, const char* directory) {
  ctx.paths = OrbPaths{};
  Orb_Store_Forget(ctx, kOrbStoreArchive);
  Orb_Store_Forget(ctx, kOrbStorePrediction);
  if (directory == nullptr || std::strlen(directory) > static_cast<size_t>(orb::kMaxDirectory)) {
    return 1;
  }
  std::snprintf(ctx.paths.directory, sizeof ctx.paths.directory, "%s", directory);
  FormPath(ctx.paths.model, ctx.paths.directory, "ORBT000A");
  FormPath(ctx.paths.archive, ctx.paths.directory, "ARC.BIN");
  FormPath(ctx.paths.prediction, ctx.paths.directory, "ORB.BIN");
  FormPath(ctx.paths.mask, ctx.paths.directory, "STDTESTIF.BIN");
  FormPath(ctx.paths.archive_journal, ctx.paths.directory, "ARC.JNL");
  FormPath(ctx.paths.prediction_journal, ctx.paths.directory, "ORB.JNL");
  return 1;
}

int Orb_Set_Path(OrbContext& ctx, const char* directory) { return Orb_Make_File_Names(ctx, directory); }

int Orb_Open_Store(OrbContext& ctx) {
  // The engine thread may call in at any time: the module stays disabled until the stores
  // are open and its final state is known.
  ctx.state = kOrbDisabled;
  ctx.new_fit_flag = 0;
  ctx.locks.Init();
  // The stores are read from their files at start.
  Orb_Store_Forget(ctx, kOrbStoreArchive);
  Orb_Store_Forget(ctx, kOrbStorePrediction);
  // A model whose epoch lies beyond module time is refused like a bad format.
  if (!Orb_Model_Load(ctx) || ModelEpoch(ctx.model.header) > INT32_MAX) {
    ctx.state = kOrbDisabled;
    return 0;
  }
  if (!Orb_Arc_Ensure(ctx) || !Orb_Pred_Ensure(ctx)) {
    ctx.state = kOrbDisabled;
    return 0;
  }
  if (!Orb_Index_Read(ctx, &ctx.index)) {
    ctx.state = kOrbDisabled;
    return 0;
  }
  Orb_Read_Sv_Mask(ctx);
  const OrbModelHeader& header = ctx.model.header;
  const int model_stamp = Orb_Header_Year(header) * 100 + Orb_Header_Week(header);
  const int store_stamp = ctx.index.year * 100 + ctx.index.week;
  if (model_stamp < store_stamp) {
    ctx.state = kOrbModelOlderThanStores;
    return 0;
  }
  if (model_stamp > store_stamp) {
    Orb_Arc_Reset(ctx);
    Orb_Pred_Clear_All(ctx);
    for (OrbIndexEntry& e : ctx.index.entry) {
      e.time = -1;
      e.orbit_flag = 0;
      e.clock_grade = 0;
    }
    ctx.index.year = Orb_Header_Year(header);
    ctx.index.week = Orb_Header_Week(header);
    Orb_Index_Write(ctx, ctx.index);
  } else if (CountRecentOrbitFlags(ctx.index) > kMaxFlaggedSatellites) {
    Orb_Model_Withdraw(ctx);
    ctx.state = kOrbDisabled;
    return 0;
  }
  ctx.model_epoch = static_cast<int32_t>(ModelEpoch(header));
  ctx.state = Orb_Header_Aged(header) == 1 ? kOrbAged : kOrbReady;
  return 1;
}

int Orb_Init(OrbContext& ctx) { return Orb_Open_Store(ctx); }
