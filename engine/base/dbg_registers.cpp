/*
 * Keeps a small set of diagnostic flags, codes, words and floats in one block of the engine, which
 * is made zeroed on first use. The accessors check the index before they touch the block, so a bad
 * index changes nothing.
 */
#include "engine/base/dbg_registers.h"

#include <cstring>

#include "engine/base/engine_state.h"

namespace {
DbgRegisters& Dbg() { return *Engine_Block<DbgRegisters>(); }

bool InRange(int index, int count) { return index >= 0 && index < count; }
}  // namespace

int Dbg_Set_Flag(int index, int on) {
  if (!InRange(index, kDbgFlags)) return 0;
  // The one is unsigned because index goes up to 31, and 1u << 31 is a plain 0x80000000.
  const uint32_t bit = 1u << index;
  Dbg().flags = on != 0 ? (Dbg().flags | bit) : (Dbg().flags & ~bit);
  return 1;
}

int Dbg_Get_Flag(int index) {
  if (!InRange(index, kDbgFlags)) return 0;
  return (Dbg().flags >> index) & 1u;
}

int Dbg_Set_Code(int index, uint8_t code) {
  if (!InRange(index, kDbgCodes)) return 0;
  Dbg().codes[index] = code;
  return 1;
}

uint8_t Dbg_Get_Code(int index) { return InRange(index, kDbgCodes) ? Dbg().codes[index] : 0; }

int Dbg_Set_Word(int index, uint16_t word) {
  if (!InRange(index, kDbgWords)) return 0;
  Dbg().words[index] = word;
  return 1;
}

uint16_t Dbg_Get_Word(int index) { return InRange(index, kDbgWords) ? Dbg().words[index] : 0; }

int Dbg_Set_Value(int index, float value) {
  if (!InRange(index, kDbgValues)) return 0;
  Dbg().values[index] = value;
  return 1;
}

float Dbg_Get_Value(int index) { return InRange(index, kDbgValues) ? Dbg().values[index] : 0.0f; }

void Dbg_Clear() {
  // The words and values 6-13 are not touched here; only Dbg_Reset_All zeroes those.
  Dbg().flags = 0;
  std::memset(Dbg().codes, 0, sizeof Dbg().codes);
  for (int i = 0; i < kDbgEpochValues; ++i) Dbg().values[i] = 0.0f;
}

void Dbg_Reset_All() { std::memset(&Dbg(), 0, sizeof Dbg()); }
