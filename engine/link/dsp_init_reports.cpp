// Report intake set-up at a context reset (its own file: test doubles replace it).
#include "engine/base/engine_context.h"
#include "engine/link/dsp_records.h"

void Dsp_Init_Reports(EngineContext* ctx, int) {
  if (ctx != nullptr) Dsp_Attach_Context(ctx);
}
