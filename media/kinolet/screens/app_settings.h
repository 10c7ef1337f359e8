// Small readings of the application's settings and command line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kinolet {

// "IgnoreKeysMessage": comma-separated decimal key codes; runs of commas separate like one,
// values that are no positive number are skipped.
std::vector<uint32_t> ParseIgnoreKeys(const std::u16string& value);
// The start category of a command line "1", "2" or "3" (blanks trimmed): 2, 3 or 4; else 0.
int32_t StartCategoryOf(const std::u16string& commandLine);
// The player's language name for the shell language index ("English" outside 0..29).
const char16_t* PlayerLanguageName(int32_t index);
// Pointer to the last occurrence of c, or null (also for a null text).
const char16_t* FindLastChar(const char16_t* text, char16_t c);

}  // namespace kinolet
