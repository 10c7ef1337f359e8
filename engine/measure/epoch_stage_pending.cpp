// No-op stand-ins of the entries in epoch_stage_entries.h until their modules provide them.
#include "engine/measure/epoch_stage_entries.h"

#include "engine/host/engine_context.h"
#include "engine/measure/epoch_context.h"
