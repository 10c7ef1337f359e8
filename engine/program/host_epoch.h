// Entry points of the per-epoch work that the engine thread drives.
#pragma once

struct EngineContext;

// One epoch of engine work after a completed frame; the run state's result.
int ProcessEpoch(EngineContext* ctx);
// Re-initialises the engine (restart types 1-4; 0 at start-up). config may be null.
struct EngineConfig;
int InitEngine(int restart_type, const EngineConfig* config);
