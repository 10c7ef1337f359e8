/*
 * Parses a decimal integer, stopping at the first character that is not a digit.
 */
#include "app_shell/lumapilib/lum_text.h"

#include <cstdint>
#include <limits>

int Lum_Text_To_Int(const ce::WCHAR* text) {
  if (text == nullptr) return 0;
  while (*text == u' ' || *text == u'\t' || *text == u'\n' || *text == u'\r' || *text == u'\v' || *text == u'\f')
    ++text;
  bool negative = false;
  if (*text == u'+' || *text == u'-') negative = *text++ == u'-';
  int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    value = value * 10 + (*text - u'0');
    // Checked after each digit, so the 64-bit value cannot overflow. "-2147483648" also leaves
    // here, with the correct minimum.
    if (value > std::numeric_limits<int>::max()) {
      return negative ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    }
  }
  return static_cast<int>(negative ? -value : value);
}
