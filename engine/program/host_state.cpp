/*
 * Both accessors reach the single HostState block that Engine_Block hands out.
 */
#include "engine/program/host_state.h"

#include "engine/base/engine_state.h"

namespace {
HostState& Host() { return *Engine_Block<HostState>(); }
}  // namespace

HostState* Host_State() { return &Host(); }
