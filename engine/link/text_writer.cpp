/*
 * Turns numbers into text with comparisons, subtraction and shifts. The decimal calls meet in
 * FormatDigits, which has LeadDigit peel off one digit at a time from the top, and the hexadecimal
 * calls meet in PutHex. Digits are built in a local buffer first, because padding goes out ahead
 * of them and depends on their count. A width is a minimum, so longer numbers come out whole.
 */
#include "engine/link/text_writer.h"

namespace {

constexpr uint32_t kPow10[10] = {1u, 10u, 100u, 1000u, 10000u, 100000u, 1000000u, 10000000u, 100000000u, 1000000000u};

// Leading digit of v < 10^k by comparing with 8p, 4p, 2p and p (p = 10^(k-1)); v keeps the rest.
char LeadDigit(uint32_t* v, int k) {
  const uint32_t p = kPow10[k - 1];
  char c = '0';
  // 8 * p would overflow 32 bits at k = 10, and the digit there is at most 4, so the step is
  // skipped: 4294967295 gives '4' and leaves 294967295.
  if (k < 10 && *v >= 8 * p) {
    c = static_cast<char>(c + 8);
    *v -= 8 * p;
  }
  if (*v >= 4 * p) {
    c = static_cast<char>(c + 4);
    *v -= 4 * p;
  }
  if (*v >= 2 * p) {
    c = static_cast<char>(c + 2);
    *v -= 2 * p;
  }
  if (*v >= p) {
    c = static_cast<char>(c + 1);
    *v -= p;
  }
  return c;
}

// Zero counts as one digit, and k < 10 stops the scan before it runs off the table.
int DigitCount(uint32_t v) {
  int k = 1;
  while (k < 10 && v >= kPow10[k]) ++k;
  return k;
}

// Writes v with at least min_digits digits and a '.' before the last `decimals` digits.
int FormatDigits(uint32_t v, int min_digits, int decimals, char* out) {
  int k = DigitCount(v);
  if (k < min_digits) k = min_digits;
  int n = 0;
  for (int i = k; i >= 1; --i) {
    out[n++] = LeadDigit(&v, i);
    // For v = 12 with 5 digits and 4 decimals, i = 5 writes '0' and the point, then 0012 follows,
    // giving 0.0012.
    if (decimals > 0 && i == decimals + 1) out[n++] = '.';
  }
  return n;
}

void PutPadded(TextRing* ring, const char* body, int n, int width) {
  for (int i = n; i < width; ++i) Txt_Put_Char(ring, ' ');
  for (int i = 0; i < n; ++i) Txt_Put_Char(ring, static_cast<uint8_t>(body[i]));
}

// Signed decimal, blank-padded to width, or zero-padded when zero_pad.
void PutSigned(TextRing* ring, int32_t value, int width, int decimals, bool zero_pad) {
  char buf[16];
  int n = 0;
  const bool neg = value < 0;
  // Negating in unsigned arithmetic keeps INT32_MIN well defined: its magnitude, 2147483648, does
  // not fit in int32_t.
  const uint32_t mag = neg ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  if (neg) buf[n++] = '-';
  // One digit more than the decimals, so that a digit stands before the point.
  int min_digits = decimals > 0 ? decimals + 1 : 1;
  // The sign uses up width: -3 at width 2 has room for one digit and stays -3, while 7 becomes 07.
  if (zero_pad && width - n > min_digits) min_digits = width - n;
  n += FormatDigits(mag, min_digits, decimals, buf + n);
  PutPadded(ring, buf, n, width);
}

void PutHex(TextRing* ring, uint32_t value, int width, char pad) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char buf[8];
  int n = 0;
  int shift = 28;
  while (shift > 0 && ((value >> shift) & 0xF) == 0) shift -= 4;
  for (; shift >= 0; shift -= 4) buf[n++] = kDigits[(value >> shift) & 0xF];
  for (int i = n; i < width; ++i) Txt_Put_Char(ring, static_cast<uint8_t>(pad));
  for (int i = 0; i < n; ++i) Txt_Put_Char(ring, static_cast<uint8_t>(buf[i]));
}

}  // namespace

void Txt_Put_CRLF(TextRing* ring) {
  Txt_Put_Char(ring, '\r');
  Txt_Put_Char(ring, '\n');
}
void Txt_Put_Comma(TextRing* ring) { Txt_Put_Char(ring, ','); }
void Txt_Put_Blank(TextRing* ring) { Txt_Put_Char(ring, ' '); }

void Txt_Put_Dec(TextRing* ring, int32_t value) { PutSigned(ring, value, 0, 0, false); }
void Txt_Put_Blank_Dec(TextRing* ring, int32_t value) {
  Txt_Put_Blank(ring);
  Txt_Put_Dec(ring, value);
}
void Txt_Put_Dec02(TextRing* ring, int32_t value) { PutSigned(ring, value, 2, 0, true); }
void Txt_Put_Dec2(TextRing* ring, int32_t value) { PutSigned(ring, value, 2, 0, false); }
void Txt_Put_Dec3(TextRing* ring, int32_t value) { PutSigned(ring, value, 3, 0, false); }
void Txt_Put_Dec4(TextRing* ring, int32_t value) { PutSigned(ring, value, 4, 0, false); }
void Txt_Put_Dec6(TextRing* ring, int32_t value) { PutSigned(ring, value, 6, 0, false); }
void Txt_Put_Dec7(TextRing* ring, int32_t value) { PutSigned(ring, value, 7, 0, false); }
void Txt_Put_Dec8(TextRing* ring, int32_t value) { PutSigned(ring, value, 8, 0, false); }
void Txt_Put_Dec9(TextRing* ring, int32_t value) { PutSigned(ring, value, 9, 0, false); }
void Txt_Put_Dec10(TextRing* ring, int32_t value) { PutSigned(ring, value, 10, 0, false); }

void Txt_Put_UDec10(TextRing* ring, uint32_t value) {
  char buf[12];
  // Bypasses PutSigned, which would take values from 0x80000000 up as negative.
  const int n = FormatDigits(value, 1, 0, buf);
  PutPadded(ring, buf, n, 10);
}

void Txt_Put_Blank_UDec(TextRing* ring, uint32_t value) {
  Txt_Put_Blank(ring);
  char buf[12];
  const int n = FormatDigits(value, 1, 0, buf);
  PutPadded(ring, buf, n, 0);
}

void Txt_Put_Fix4(TextRing* ring, int32_t value) { PutSigned(ring, value, 0, 4, false); }
// The width of 7 counts sign and point: -123 gives two blanks and then -1.23.
void Txt_Put_Fix7_2(TextRing* ring, int32_t value) { PutSigned(ring, value, 7, 2, false); }

void Txt_Put_Hex(TextRing* ring, uint32_t value) { PutHex(ring, value, 0, '0'); }
void Txt_Put_Hex2(TextRing* ring, uint32_t value) { PutHex(ring, value, 2, '0'); }
void Txt_Put_Hex4(TextRing* ring, uint32_t value) { PutHex(ring, value, 4, '0'); }
void Txt_Put_Hex6(TextRing* ring, uint32_t value) { PutHex(ring, value, 6, ' '); }
void Txt_Put_Hex8(TextRing* ring, uint32_t value) { PutHex(ring, value, 8, '0'); }
void Txt_Put_HexW2(TextRing* ring, uint32_t value) { PutHex(ring, value, 2, ' '); }
void Txt_Put_HexW5(TextRing* ring, uint32_t value) { PutHex(ring, value, 5, ' '); }
void Txt_Put_HexW8(TextRing* ring, uint32_t value) { PutHex(ring, value, 8, ' '); }
