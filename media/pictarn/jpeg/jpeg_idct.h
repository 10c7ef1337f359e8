// Integer inverse DCT (Loeffler-Ligtenberg-Moschytz, 13-bit constants), rows first.
#pragma once

#include <cstdint>

namespace pictarn {

// coefficients: 64 dequantized values in natural order. Writes 8 rows of 8 samples.
void InverseDct8x8(const int16_t* coefficients, uint8_t* out, int32_t stride);

}  // namespace pictarn
