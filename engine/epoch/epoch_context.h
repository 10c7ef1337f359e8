// Clearing of the context's records, the start-of-run restore and the start flags.
#pragma once
#include <cstdint>

struct EngineContext;

// Zeroes the stage records of the context, the baseband channel buffers and report block.
void Epoch_Clear_Context(EngineContext* ctx);
// First epoch only: the start-of-run restore steps in their order.
void Epoch_Restore_All(EngineContext* ctx);
// Core_Reset_Context, then the report intake pointed at the context.
void Epoch_Reset_Context(EngineContext* ctx);
// While the receiver time is young: the engine's mode flags from the operating-mode flags.
void Epoch_Set_Start_Flags(EngineContext* ctx, uint16_t opmode);

// Mode flag bits of the engine.
enum : uint8_t {
  kModePowerSave = 0x01,
  kModeSbas = 0x02,
  kModeStart = 0x20,
  kModeRxCfg = 0x80,
};
