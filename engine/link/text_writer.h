// Division-free printers that append decimal and hexadecimal text to a TextRing.
#pragma once
#include <cstdint>

#include "engine/link/text_ring.h"

void Txt_Put_CRLF(TextRing* ring);
void Txt_Put_Comma(TextRing* ring);
void Txt_Put_Blank(TextRing* ring);

// Adds no padding; INT32_MIN prints in full as -2147483648.
void Txt_Put_Dec(TextRing* ring, int32_t value);
void Txt_Put_Blank_Dec(TextRing* ring, int32_t value);
// Zero-padded to two characters, sign included: 7 gives 07, -3 stays -3 and 100 stays 100.
void Txt_Put_Dec02(TextRing* ring, int32_t value);
void Txt_Put_Dec2(TextRing* ring, int32_t value);
void Txt_Put_Dec3(TextRing* ring, int32_t value);
void Txt_Put_Dec4(TextRing* ring, int32_t value);
void Txt_Put_Dec6(TextRing* ring, int32_t value);
void Txt_Put_Dec7(TextRing* ring, int32_t value);
void Txt_Put_Dec8(TextRing* ring, int32_t value);
void Txt_Put_Dec9(TextRing* ring, int32_t value);
void Txt_Put_Dec10(TextRing* ring, int32_t value);
// Right-aligned in ten characters, the length of the largest uint32_t, 4294967295.
void Txt_Put_UDec10(TextRing* ring, uint32_t value);
void Txt_Put_Blank_UDec(TextRing* ring, uint32_t value);
// The value counts ten-thousandths and prints without padding: 12 gives 0.0012.
void Txt_Put_Fix4(TextRing* ring, int32_t value);
void Txt_Put_Fix7_2(TextRing* ring, int32_t value);
void Txt_Put_Hex(TextRing* ring, uint32_t value);
void Txt_Put_Hex2(TextRing* ring, uint32_t value);
void Txt_Put_Hex4(TextRing* ring, uint32_t value);
// Padded with blanks, unlike the zero-padded Hex2, Hex4 and Hex8.
void Txt_Put_Hex6(TextRing* ring, uint32_t value);
void Txt_Put_Hex8(TextRing* ring, uint32_t value);
void Txt_Put_HexW2(TextRing* ring, uint32_t value);
// The width is a minimum: 0x123456 prints all six digits.
void Txt_Put_HexW5(TextRing* ring, uint32_t value);
void Txt_Put_HexW8(TextRing* ring, uint32_t value);
