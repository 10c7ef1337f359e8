// Closing of the "$PNVQ" debug sentences composed into a text ring.
#pragma once
#include <cstdint>

#include "engine/link/text_ring.h"

// Closes a sentence begun at start (the position after '$'): every blank from start on
// becomes '0', then '*', two upper-case hexadecimal digits of their XOR, CR, LF.
void Dbg_End_Sentence(TextRing* ring, uint8_t* start);
