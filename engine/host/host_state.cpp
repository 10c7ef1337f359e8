/*
 * Reaches the host state inside the current engine's records, which are made if absent.
 */
#include "engine/host/host_state.h"

#include "engine/host/engine_records.h"
#include "engine/host/engine_state.h"

namespace {
HostState& Host() { return Engine_Records()->host; }
}  // namespace

HostState* Host_State() { return &Host(); }
