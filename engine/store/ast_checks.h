// Diagnostic comparisons of assisted against decoded data, and the per-epoch
// assistance step.
#pragma once

#include "engine/base/engine_context.h"

// Time, position and ephemeris checks; each reports once ("$PNVQ013,CHK,...").
void Ast_Check_Reports(EngineContext* ctx);
// Each epoch: store the fix summary when one can be made, then the checks.
void Ast_Epoch(EngineContext* ctx);
