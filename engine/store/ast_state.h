// Engine-side state of the assistance: mode, enabled kinds and need bits.
#pragma once

#include <cstdint>

struct EngineContext;

struct AstState {
  uint8_t mode;        // 0 none, 1, 2
  uint16_t enabled;    // bit per assistance kind, all ones after reset
  uint16_t need_bits;  // last reported
  uint8_t time_check;
  uint8_t pos_check;
  uint32_t eph_check_mask;
  uint8_t flag_a;
  uint8_t flag_b;
  int32_t word;
  uint8_t first_aiding;
  uint32_t aided_time_tick;
};

// Enabled-mask bits, also the need bits.
enum : uint16_t {
  kAidBitAlm = 1u << 0,
  kAidBitUcp = 1u << 1,
  kAidBitKlb = 1u << 2,
  kAidBitEph = 1u << 3,
  kAidBitDgps = 1u << 4,
  kAidBitLoc = 1u << 5,
  kAidBitTime = 1u << 6,
  kAidBitAcq = 1u << 7,
  kAidBitBsv = 1u << 8,
};

// Host notices of the assistance.
enum : int { kAstNoticeNeed = 730, kAstNoticePos = 731, kAstNoticeTime = 732, kAstNoticeNone = 733 };

void Ast_Init(AstState* ast);
// 1 applied; modes above 2 refused (0). A change to 1 or 2 notifies the need bits.
int Core_Set_AGPS_Mode(EngineContext* ctx, int mode);
int Core_Get_AGPS_Mode(const EngineContext* ctx);

// Which assistance the engine still needs (9 bits).
uint16_t Ast_Get_Need_Bits(const EngineContext* ctx);
// 0 nothing, 2, 5 ephemerides, 6 ephemerides with position or time.
int Ast_Get_Need_Level(const EngineContext* ctx);
// Each epoch in modes 1 and 2: notify the need bits when they changed.
void Ast_Refresh(EngineContext* ctx);
// Recompute the need bits, keep them and send them to the host (event 730).
void Ast_Notify_Need(EngineContext* ctx, int code);
