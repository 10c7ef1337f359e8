// Host side of the ephemeris-extension exchange.
#pragma once

#include <cstdint>

#include <cstddef>

#include "engine/base/engine_context.h"
#include "engine/base/nav_records.h"

struct OrbExchange {
  uint8_t pending;        // a batch is being handed over
  uint8_t current_sv;     // 0 none
  uint32_t pending_mask;  // bit n-1 = SV n
  uint8_t event_set;      // "ORB_event" signalled since last looked at
};

// Orb_Set_Path then Orb_Init; the init result (the value of "ORB").
int Orb_Start(const OrbModule* module, const char* orb_path);
// One prediction pass at the given time (0, 0 when unknown).
int Orb_Run_Pass(const OrbModule* module, int week, int sow);

int Orb_Get_Raw_Eph(EngineContext* ctx, int sv, RawEphWords* out);
void Orb_Hand_Over(EngineContext* ctx);
void Orb_Fetch_Ext_Eph(EngineContext* ctx);
void Orb_Exchange(EngineContext* ctx);

// 96 hexadecimal characters of a 48-byte record: 1 when it passed its checks
// and the assistance store took it.
int Orb_Decode_Ext_Eph(EngineContext* ctx, const char* text, size_t length);
