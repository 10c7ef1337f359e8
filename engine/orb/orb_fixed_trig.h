// Table-driven fixed-point sine and cosine: 32-bit angles (2^32 per turn), Q30 results.
#pragma once

#include <cstdint>

int32_t FixedSin(uint32_t angle);
int32_t FixedCos(uint32_t angle);
