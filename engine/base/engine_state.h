// The records of one engine: created value-initialised when the engine starts, held by its
// guest process and destroyed with it (a test that drives the stages on its own thread holds
// one for that thread). Each module keeps its records in one block of the engine, reached
// through Engine_Block<T>(); the program's block holds the rest (engine_records.h).
#pragma once

struct EngineContext;
struct CoreLinks;

// The engine's block of type T, made value-initialised on first use.
template <class T>
T* Engine_Block();

// Starts an engine from nothing: every block the process held is destroyed.
void Engine_Start_Records();

// The context the stages use (a test may set its own); null until one is set.
EngineContext* Core_Get_Context();
void Core_Set_Context(EngineContext* ctx);
// The link table of the context, for the program to fill at start-up.
CoreLinks* Core_Get_Links();

// Block storage: one slot per block type, found by the address of its key.
using EngineBlockMake = void* (*)();
using EngineBlockFree = void (*)(void*);
void* Engine_Find_Block(const void* key, EngineBlockMake make, EngineBlockFree free);

template <class T>
inline constexpr char kEngineBlockKey = 0;

template <class T>
T* Engine_Block() {
  return static_cast<T*>(Engine_Find_Block(
      &kEngineBlockKey<T>, []() -> void* { return new T(); }, [](void* p) { delete static_cast<T*>(p); }));
}
