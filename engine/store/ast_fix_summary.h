// The fix summary record that the engine offers to an assisting application
// and keeps in the non-volatile image (60 bytes, little-endian).
#pragma once

#include <cstdint>

#include "engine/base/engine_context.h"

inline constexpr uint32_t kAstFixSummaryMarker = 42432;  // 0xA5C0

struct AstFixSummary {
  uint32_t marker;
  uint32_t week;
  uint32_t tow_ms;
  uint32_t is_3d;  // fix type 5
  double lat_deg;
  double lon_deg;
  int32_t height;  // m, truncated
  float acc1;
  float acc2;
  uint32_t acc3;
  float acc4;
  uint16_t word52;  // 67
  uint16_t speed_kmh;
  uint16_t heading;  // degrees 0-359
  uint16_t word58;   // 0
};

void Ast_Encode_Fix_Summary(const AstFixSummary* in, uint8_t out[60]);
void Ast_Decode_Fix_Summary(const uint8_t in[60], AstFixSummary* out);

// Fills the record from the fix: 0 when there is no record or the fix type is 3 or less.
int Ast_Make_Fix_Summary(const EngineContext* ctx, AstFixSummary* rec);
// Makes the record and stores it in the image; 1 when stored.
int Ast_Store_Fix_Summary(EngineContext* ctx);
// The stored record: 1 when the receiver time is known (class above 1) and the
// record lies within 3600 s of now.
int Ast_Check_Stored_Fix(const EngineContext* ctx, AstFixSummary* rec);
// 1 when a measurement report of at least 4 entries can be built.
int Ast_Make_SV_Summary(EngineContext* ctx, void* rec);
