/*
 * Reads an INI value as text and turns it into an int clamped to the int range.
 */
#include "app_shell/shellcommon/profile_int.h"

#include <climits>
#include <cstdint>

#include "app_shell/lumapilib/profile/profile.h"

namespace shell {

int WideToInt(const char16_t* text) {
  if (text == nullptr) return 0;
  while (*text == u' ' || *text == u'\t' || *text == u'\r' || *text == u'\n') ++text;
  bool negative = false;
  if (*text == u'-' || *text == u'+') negative = *text++ == u'-';
  int64_t value = 0;
  for (; *text >= u'0' && *text <= u'9'; ++text) {
    // Digits are no longer added once value passes 2147483648, so the int64_t cannot overflow
    // however long the text is: 99999999999 stops at 9999999999 and comes back as INT_MAX.
    if (value <= static_cast<int64_t>(INT_MAX) + 1) value = value * 10 + (*text - u'0');
  }
  if (negative) value = -value;
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace shell

int ProfileGetInt(ce::LPCWSTR section, ce::LPCWSTR key, int defaultValue, ce::LPCWSTR file) {
  char16_t buffer[80] = {};
  // Text without leading digits, such as "abc", does not count as missing: it gives 0, not
  // defaultValue.
  if (ProfileQueryString(section, key, buffer, 80, file) == 0 || buffer[0] == u'\0') return defaultValue;
  return shell::WideToInt(buffer);
}
