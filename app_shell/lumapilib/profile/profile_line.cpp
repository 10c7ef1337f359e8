/*
 * Sorts one line of INI text into comment, section header or key line and finds the key or value
 * in it. Nothing is copied: results are pointers into the caller's text with a length and no
 * terminator, so that text must outlive them. ProfileLineSet has to run first, because the tests
 * take text[0] as the first non-blank character. A blank line gets a null text, which counts as a
 * comment and so never reaches the key search.
 */
#include "app_shell/lumapilib/profile/profile_line.h"

#include <cstddef>

namespace {

size_t WideLength(const ce::WCHAR* s) {
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

}  // namespace

bool ProfileIsBlank(ce::WCHAR c) { return c == u' ' || c == u'\t' || c == u'\v' || c == u'\f'; }

// ASCII and Latin-1 letters.
ce::WCHAR ProfileFoldCase(ce::WCHAR c) {
  if (c >= u'A' && c <= u'Z') return static_cast<ce::WCHAR>(c + 32);
  // 0xD7 is the multiplication sign, which has no lower case, unlike 0xC0, which folds to 0xE0.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<ce::WCHAR>(c + 32);
  return c;
}

bool ProfileEqualNoCase(const ce::WCHAR* a, const ce::WCHAR* b, ce::DWORD length) {
  for (ce::DWORD i = 0; i < length; ++i) {
    if (ProfileFoldCase(a[i]) != ProfileFoldCase(b[i])) return false;
  }
  return true;
}

void ProfileLineSet(CProfileLine* line, const ce::WCHAR* start, ce::DWORD length, uint8_t utf16) {
  while (length > 0 && ProfileIsBlank(*start)) {
    ++start;
    --length;
  }
  line->text = length > 0 ? start : nullptr;
  line->length = length;
  line->utf16 = utf16;
}

bool ProfileLineIsComment(const CProfileLine& line) { return line.text == nullptr || line.text[0] == u';'; }

bool ProfileLineIsSection(const CProfileLine& line) { return line.text != nullptr && line.text[0] == u'['; }

bool ProfileLineIsSectionNamed(const CProfileLine& line, const ce::WCHAR* section) {
  if (!ProfileLineIsSection(line) || section == nullptr) return false;
  const size_t n = WideLength(section);
  // The length test comes first and keeps the compare inside the line. For the section "Net" the
  // line must be 5 characters long, and the last one is not looked at.
  return line.length == n + 2 && ProfileEqualNoCase(line.text + 1, section, static_cast<ce::DWORD>(n));
}

bool ProfileLineGetValue(const CProfileLine& line, const ce::WCHAR* key, const ce::WCHAR** value, ce::DWORD* length,
                         ce::WCHAR separator) {
  if (ProfileLineIsComment(line)) return false;
  ce::DWORD sep = 0;
  while (sep < line.length && line.text[sep] != separator) ++sep;
  if (sep == line.length) return false;
  ce::DWORD keyLength = sep;
  while (keyLength > 0 && ProfileIsBlank(line.text[keyLength - 1])) --keyLength;
  if (keyLength == 0) return false;
  if (key == nullptr) {
    *value = line.text;
    *length = keyLength;
    return true;
  }
  if (keyLength != WideLength(key) || !ProfileEqualNoCase(line.text, key, keyLength)) return false;
  const ce::WCHAR* v = line.text + sep + 1;
  ce::DWORD n = line.length - sep - 1;
  while (n > 0 && ProfileIsBlank(*v)) {
    ++v;
    --n;
  }
  while (n > 0 && ProfileIsBlank(v[n - 1])) --n;
  if (n > 0 && v[0] == u'"') {
    ++v;
    --n;
    // After a value of one lone quote n is already 0; without this test v[n - 1] would be that
    // same quote and n would wrap around.
    if (n > 0 && v[n - 1] == u'"') --n;
  }
  *value = v;
  *length = n;
  return true;
}
