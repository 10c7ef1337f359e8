#include "engine/base/engine_state.h"

#include <mutex>
#include <vector>

#include "ce/sim/process_local.h"
#include "engine/base/core_links.h"

namespace {

struct EngineBlockSlot {
  const void* key;
  void* data;
  EngineBlockFree free;
};

// The context in use and the link table, the base's own block.
struct EngineCore {
  EngineContext* current;
  CoreLinks links;
};

struct EngineHome {
  // The engine's threads look blocks up while the first of them makes them; a block's
  // constructor may look up another block.
  std::recursive_mutex mu;
  std::vector<EngineBlockSlot> blocks;

  EngineHome() = default;
  EngineHome(const EngineHome&) = delete;
  EngineHome& operator=(const EngineHome&) = delete;
  ~EngineHome() { Clear(); }

  // Blocks go in the reverse order of their making.
  void Clear() {
    std::vector<EngineBlockSlot> old;
    {
      const std::lock_guard lock(mu);
      old.swap(blocks);
    }
    while (!old.empty()) {
      const EngineBlockSlot slot = old.back();
      old.pop_back();
      slot.free(slot.data);
    }
  }
};

// One engine per guest process (per host thread for a test that drives the stages itself).
ce::sim::ProcessOrHostThreadLocal<EngineHome> g_home;

EngineCore& Core() { return *Engine_Block<EngineCore>(); }

}  // namespace

void* Engine_Find_Block(const void* key, EngineBlockMake make, EngineBlockFree free) {
  EngineHome& home = g_home.Get();
  const std::lock_guard lock(home.mu);
  for (const EngineBlockSlot& slot : home.blocks)
    if (slot.key == key) return slot.data;
  void* data = make();
  home.blocks.push_back(EngineBlockSlot{key, data, free});
  return data;
}

void Engine_Start_Records() { g_home.Get().Clear(); }

EngineContext* Core_Get_Context() { return Core().current; }

void Core_Set_Context(EngineContext* ctx) { Core().current = ctx; }

CoreLinks* Core_Get_Links() { return &Core().links; }
