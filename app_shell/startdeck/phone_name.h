// The phone's name as the Bluetooth library stores it: UTF-8 bytes, one per UTF-16 unit.
#pragma once

#include <string>
#include <string_view>

namespace startdeck {

// Takes each unit back to its byte (through the ANSI code page above 0xFF) and decodes the
// bytes as UTF-8; malformed sequences become
// U+FFFD. Stops at the first zero unit.
std::u16string DecodeStoredPhoneName(std::u16string_view stored);

}  // namespace startdeck
