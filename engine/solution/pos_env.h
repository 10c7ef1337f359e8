// What the position solution needs from the rest of the engine besides its records:
// the engine-wide bytes, the solution steps' own memory, the engine (for the services of
// its hooks table) and diagnostics.
#pragma once
#include <cstdint>

#include "engine/base/core_links.h"
#include "engine/base/engine_context.h"
#include "engine/base/nav_records.h"
#include "engine/solution/pos_fix_memory.h"

// The solution's view of the navigation-data store (per SV 1-32 at index sv - 1).
struct PosNavData {
  uint8_t eph_state[32];  // 0 none, 1 broadcast, 2 extended
  uint8_t usable[32];
  uint8_t drop_req[32];
  uint8_t low_level[32];  // 1 lowers the selection level to 9 dB-Hz
  uint8_t iono_valid;
  IonoParams iono;
  uint8_t ext_eph_flag;  // 1 while a used channel's SV has an extended ephemeris
  uint8_t static_count;  // 0-8, power-save exit
  uint32_t ref_time;     // whole GPS seconds of the navigation-data block
};

// Diagnostic slots read by the trace sentences.
struct PosDiag {
  uint8_t flag[32];
  int32_t code[16];
  uint16_t word[16];
};

// Memory of single steps that spans epochs; cleared while the engine's start flag is set.
struct PosStepMemory {
  uint8_t prev_pr_count;
  uint8_t slow_epochs;  // 0-10
  uint8_t slow_mode;
  uint8_t hold_count;
  uint8_t improve_latch;
  uint16_t timer_a;
  uint16_t timer_b;
  uint16_t motion_count;
  float prev_hacc;
  int32_t last_grade;
  uint8_t start_latch;
  uint8_t geoid_count;
  float speed_hist[6];
  uint8_t hist_n;
  float prev_out_speed;
  uint8_t stop_counter;
};

struct PosEngineEnv {
  uint8_t start_flag;  // set at engine start, cleared once an epoch's output was sent
  uint8_t restart_byte;
  uint8_t option_byte;  // bits 0, 6, 7: power-save exit rules
  uint8_t mode_flags;   // bit 2 start path, bit 5 cleared after a settled fix
  uint8_t recent_restart;
  uint32_t rx_config;        // receiver configuration word (bits 32, 64, 1024 kept here)
  uint16_t freq_half_width;  // Hz, frequency search half-width
  uint8_t elev_mask;         // degrees, from the configuration
  PosStepMemory mem;
  PosFirstFixMemory first_fix_mem;
  uint8_t condemned_sv;    // SV whose extended ephemeris the aided fix condemned (0 none)
  uint8_t refused_eph_sv;  // SV whose broadcast ephemeris disagreed with a first fix's ranges (0 none)
  PosDiag diag;
  EngineContext* ctx;  // the engine whose hooks table gives the solution its services; null: none
};

// The hooks table of the solution's engine, null when it runs without one.
inline const CoreLinks* Pos_Links(const PosEngineEnv* env) {
  return env != nullptr && env->ctx != nullptr ? env->ctx->links : nullptr;
}

void Pos_Clear_Step_Memory(PosStepMemory* m);
