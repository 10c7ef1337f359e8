// The GSM 7-bit default alphabet and its extension table, against 8-bit Latin-1 text.
#pragma once

#include <cstdint>

namespace pairlink {

inline constexpr uint8_t kGsmEscape = 0x1B;

// Latin-1 character of a septet of the default alphabet; '?' where it has none (the Greek
// capitals). The escape septet itself gives '?'.
char16_t GsmDefaultToLatin1(uint8_t septet);
// Character of a septet that follows the escape; '?' for the codes without one.
char16_t GsmExtensionToLatin1(uint8_t septet);
// The septets (one, or the escape and one) of a character; 0 when it has no GSM form.
int Latin1ToGsm(char16_t c, uint8_t out[2]);

}  // namespace pairlink
