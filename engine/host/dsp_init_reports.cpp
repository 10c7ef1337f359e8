// Report intake set-up at a context reset (its own file: test doubles replace it).
#include "engine/host/dsp_records.h"
#include "engine/host/engine_context.h"
#include "engine/measure/epoch_stage_entries.h"

void Dsp_Init_Reports(EngineContext* ctx, int) {
  if (ctx != nullptr) Dsp_Attach_Context(ctx);
}
