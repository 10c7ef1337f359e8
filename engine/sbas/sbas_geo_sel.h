// SBAS GEO satellite selection: which GEO the baseband searches for, watching
// the search and the tracking, and giving a GEO up when it fails.
#pragma once
#include <cstdint>

#include "engine/sbas/sbas_inputs.h"
#include "engine/sbas/sbas_store.h"

constexpr int kSbasGeoCount = 19;  // PRN 120-138
constexpr uint8_t kSbasFirstGeo = 120;

struct SbasGeoCand {
  uint8_t prn;
  uint8_t rank;  // 1-5
  uint8_t cls;   // 0-4
};

struct SbasGeoSel {
  uint8_t prn;  // 0 = none, else 120-138
  uint8_t rep_prn;
  int16_t rep_count;
  uint8_t geometry_done;
  int16_t doppler;  // Hz
  uint16_t window;  // Hz
  int16_t dwell;
  float elev;          // degrees, -99 = no position
  float azim;          // degrees
  int32_t code_phase;  // chips within the 1.5-s period
  uint8_t live;
  int16_t attempts;
  uint32_t report_tick;
  uint32_t search_start;
  uint8_t failed;
  uint8_t msg_epochs;
  uint32_t gap_start, gap_check, last_msg;
  uint8_t head_rank;  // 0 = list must be rebuilt
  SbasGeoCand cand[kSbasGeoCount];
  uint8_t walk;
  uint8_t list_pos[kSbasGeoCount];
};

void Sbas_Clear_Geo_Sel(SbasGeoSel* sel);

// Settings the selection reads.
struct SbasGeoSettings {
  uint8_t sbas_on;
  int32_t test_flag;  // 1 = test mode off
  uint8_t sbas_prn;   // 0 = automatic
  int32_t dgps_mode;
  uint8_t dyn_mode;
  uint8_t mismatch_flag, turn_flag, vehicle_flag;
};

// One channel's status entry of the baseband's channel report.
struct SbasChanStatus {
  uint8_t prn;
  uint8_t level;
  uint16_t state;
  uint32_t lock_time;
  int32_t doppler_q16;  // Hz x 65536
};

struct SbasChanRawView {
  uint32_t tick;  // tick of this report (also "now")
  SbasChanStatus ch[16];
  uint8_t new_geo_report;
  uint8_t rep_prn;
  int16_t rep_count;
};

// Baseband commands of the selection.
enum SbasGeoCmd { kSbasGeoRelease = 0, kSbasGeoStartSearch = 1, kSbasGeoReacquire = 2, kSbasGeoSwap = 3 };
struct SbasGeoCmdSink {
  void (*send)(void* ctx, SbasGeoCmd cmd, uint16_t prn, uint16_t sv);
  void* ctx;
};

struct SbasGeoEnv;

// One selection step; state is the selection state word (0 choose, 1 search, 2 track).
void Sbas_Step_Geo_Sel(SbasGeoSel* sel, const SbasFixView& fix, const SbasGeoSettings& set, const SbasChanRawView& raw,
                       int n_direct, int msg_count, const SbasGeoEnv& env, const SbasGeoCmdSink& sink, int32_t* state);
void Sbas_Build_Geo_Cand_List(SbasGeoSel* sel, const SbasFixView& fix, const SbasGeoEnv& env);
