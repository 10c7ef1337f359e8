#include "engine/host/engine_state.h"

#include <memory>

#include "ce/sim/process_local.h"
#include "engine/host/engine_records.h"

namespace {

struct EngineHome {
  std::unique_ptr<EngineRecords> records;
};

// One engine per guest process (per host thread for a test that drives the stages itself).
ce::sim::ProcessOrHostThreadLocal<EngineHome> g_home;

}  // namespace

EngineRecords* Engine_Records() {
  EngineHome& home = g_home.Get();
  if (!home.records) home.records = std::make_unique<EngineRecords>();
  return home.records.get();
}

void Engine_Start_Records() { g_home.Get().records = std::make_unique<EngineRecords>(); }
