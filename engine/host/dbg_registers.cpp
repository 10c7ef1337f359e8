/*
 * Keeps flags, codes, words and values in one file-wide record behind index-checked accessors. A
 * setter returns 0 and changes nothing for a bad index; a getter then returns 0, which looks the
 * same as a stored 0.
 */
#include "engine/host/dbg_registers.h"

#include <cstring>

namespace {
DbgRegisters g_dbg;

bool InRange(int index, int count) { return index >= 0 && index < count; }
}  // namespace

int Dbg_Set_Flag(int index, int on) {
    if (!InRange(index, kDbgFlags)) return 0;
    const uint32_t bit = 1u << index;
    g_dbg.flags = on != 0 ? (g_dbg.flags | bit) : (g_dbg.flags & ~bit);
    return 1;
}

int Dbg_Get_Flag(int index) {
    if (!InRange(index, kDbgFlags)) return 0;
    return (g_dbg.flags >> index) & 1u;
}

int Dbg_Set_Code(int index, uint8_t code) {
    if (!InRange(index, kDbgCodes)) return 0;
    g_dbg.codes[index] = code;
    return 1;
}

uint8_t Dbg_Get_Code(int index) { return InRange(index, kDbgCodes) ? g_dbg.codes[index] : 0; }

int Dbg_Set_Word(int index, uint16_t word) {
    if (!InRange(index, kDbgWords)) return 0;
    g_dbg.words[index] = word;
    return 1;
}

uint16_t Dbg_Get_Word(int index) { return InRange(index, kDbgWords) ? g_dbg.words[index] : 0; }

int Dbg_Set_Value(int index, float value) {
    if (!InRange(index, kDbgValues)) return 0;
    g_dbg.values[index] = value;
    return 1;
}

float Dbg_Get_Value(int index) { return InRange(index, kDbgValues) ? g_dbg.values[index] : 0.0f; }

// A partial clear: the words and the values from kDbgEpochValues up keep their contents.
// Dbg_Reset_All clears those too.
void Dbg_Clear() {
    g_dbg.flags = 0;
    std::memset(g_dbg.codes, 0, sizeof g_dbg.codes);
    for (int i = 0; i < kDbgEpochValues; ++i) g_dbg.values[i] = 0.0f;
}

void Dbg_Reset_All() { std::memset(&g_dbg, 0, sizeof g_dbg); }
