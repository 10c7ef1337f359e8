#include "engine/host/host_state.h"

#include "ce/sim/process_local.h"

namespace {
ce::sim::ProcessLocal<HostState> g_host;
}  // namespace

HostState* Host_State() { return &g_host.Get(); }
