// Diagnostic registers that the stages set each epoch and the debug sentences print.
#pragma once
#include <cstdint>

constexpr int kDbgFlags = 32;
constexpr int kDbgCodes = 8;
constexpr int kDbgWords = 8;
constexpr int kDbgValues = 14;
// Values below this index are cleared every epoch; the rest keep their contents.
constexpr int kDbgEpochValues = 6;

struct DbgRegisters {
  uint32_t flags;
  uint8_t codes[kDbgCodes];
  uint16_t words[kDbgWords];
  float values[kDbgValues];
};

// Setters return 1 when stored, 0 for an index out of range; getters read 0 there.
int Dbg_Set_Flag(int index, int on);
int Dbg_Get_Flag(int index);
int Dbg_Set_Code(int index, uint8_t code);
uint8_t Dbg_Get_Code(int index);
int Dbg_Set_Word(int index, uint16_t word);
uint16_t Dbg_Get_Word(int index);
int Dbg_Set_Value(int index, float value);
float Dbg_Get_Value(int index);
// Per-epoch clear: flags, codes and values 0-5.
void Dbg_Clear();
// All registers to zero (engine start).
void Dbg_Reset_All();
