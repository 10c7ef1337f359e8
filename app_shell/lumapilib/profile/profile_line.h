// One line of an INI text and what it holds: comment, section header or key line.
#pragma once

#include <cstdint>

#include "ce/types.h"

struct CProfileLine {
  const ce::WCHAR* text = nullptr;  // first character after leading white space; null when none is left
  ce::DWORD length = 0;             // up to the line end, trailing white space included
  uint8_t utf16 = 0;                // the file was read as UTF-16
};

bool ProfileIsBlank(ce::WCHAR c);
ce::WCHAR ProfileFoldCase(ce::WCHAR c);
bool ProfileEqualNoCase(const ce::WCHAR* a, const ce::WCHAR* b, ce::DWORD length);

// Sets the line to `length` characters at `start`, without leading white space.
void ProfileLineSet(CProfileLine* line, const ce::WCHAR* start, ce::DWORD length, uint8_t utf16);
// Empty, or ';' as its first character.
bool ProfileLineIsComment(const CProfileLine& line);
bool ProfileLineIsSection(const CProfileLine& line);
// "[" + section + one more character, section compared without regard to case.
bool ProfileLineIsSectionNamed(const CProfileLine& line, const ce::WCHAR* section);
// With a key: true when the line is that key's line; value and length then give the value
// (trimmed, one pair of double quotes removed). Without a key (null): true for any key line;
// value and length give the key's name.
bool ProfileLineGetValue(const CProfileLine& line, const ce::WCHAR* key, const ce::WCHAR** value, ce::DWORD* length,
                         ce::WCHAR separator);
