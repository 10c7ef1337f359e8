// Engine-side state of the assistance: mode, enabled kinds and need bits.
#pragma once

#include <cstdint>

struct EngineContext;

struct AstState {
    uint8_t mode;             // 0 none, 1, 2
    uint16_t enabled;         // bit per assistance kind, all ones after reset
    uint16_t need_bits;       // last reported
    uint8_t time_check;
    uint8_t pos_check;
    uint32_t eph_check_mask;
    uint8_t flag_a;
    uint8_t flag_b;
    int32_t word;
    uint8_t first_aiding;
    uint32_t aided_time_tick;
};

// Enabled-mask bits.
enum : uint16_t {
    kAidBitAlm = 1u << 0, kAidBitUcp = 1u << 1, kAidBitKlb = 1u << 2, kAidBitEph = 1u << 3,
    kAidBitDgps = 1u << 4, kAidBitLoc = 1u << 5, kAidBitTime = 1u << 6, kAidBitAcq = 1u << 7,
    kAidBitBsv = 1u << 8,
};

void Ast_Init(AstState* ast);
int Core_Set_AGPS_Mode(EngineContext* ctx, int mode);
int Core_Get_AGPS_Mode(const EngineContext* ctx);
