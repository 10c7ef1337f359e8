/*
 * Sets the start values of the assistance state and guards its mode: a value outside 0 to 2
 * returns 0 and leaves the old mode.
 */
#include "engine/host/ast_state.h"

#include "engine/host/engine_context.h"

void Ast_Init(AstState* ast) {
    *ast = AstState{};
    ast->enabled = 0xFFFF;
    ast->time_check = 1;
    ast->pos_check = 1;
    ast->eph_check_mask = 0xFFFFFFFFu;
    ast->flag_a = 1;
    ast->flag_b = 1;
    ast->word = -1;
}

int Core_Set_AGPS_Mode(EngineContext* ctx, int mode) {
    if (mode < 0 || mode > 2) return 0;
    ctx->ast->mode = static_cast<uint8_t>(mode);
    return 1;
}

int Core_Get_AGPS_Mode(const EngineContext* ctx) { return ctx->ast->mode; }
