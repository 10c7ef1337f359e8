/*
 * Turns setting and command-line text into keys, a start category or a language name, and finds a
 * character's last place in a string. The functions keep no state and report no errors: unusable
 * input is dropped or gives a default, or null from FindLastChar.
 */
#include "media/kinolet/screens/app_settings.h"

#include <array>

namespace kinolet {
namespace {

// Decimal string-to-integer: optional blanks and sign, digits until the first other character.
int64_t DecimalValue(const std::u16string& token) {
  size_t i = 0;
  while (i < token.size() && (token[i] == u' ' || token[i] == u'\t')) ++i;
  bool negative = false;
  // The sign is consumed as it is tested, so "-12ab" gives -12, while text without leading digits
  // gives 0.
  if (i < token.size() && (token[i] == u'-' || token[i] == u'+')) negative = token[i++] == u'-';
  int64_t v = 0;
  for (; i < token.size() && token[i] >= u'0' && token[i] <= u'9'; ++i) {
    v = v * 10 + (token[i] - u'0');
    // Stopping just past the 32-bit range keeps v from overflowing however long the digits run;
    // the value is then still too large for ParseIgnoreKeys to accept.
    if (v > 0xFFFFFFFFll) break;
  }
  return negative ? -v : v;
}

std::u16string Trim(const std::u16string& s) {
  const size_t b = s.find_first_not_of(u" \t");
  // Text that is empty or all blanks has no first character to keep, and npos must not reach
  // substr.
  if (b == std::u16string::npos) return {};
  const size_t e = s.find_last_not_of(u" \t");
  return s.substr(b, e - b + 1);
}

// The position is the language index, so reordering changes what an index means. Entry 0 is also
// the fallback, and the array size must match the names, as a spare entry would be a null pointer.
constexpr std::array<const char16_t*, 30> kLanguages = {u"English",
                                                        u"French",
                                                        u"German",
                                                        u"Italian",
                                                        u"Spanish",
                                                        u"Dutch",
                                                        u"Portuguese",
                                                        u"Danish",
                                                        u"Swedish",
                                                        u"Norwegian",
                                                        u"Finnish",
                                                        u"Greek",
                                                        u"Turkish",
                                                        u"Czech",
                                                        u"Polish",
                                                        u"Hungarian",
                                                        u"Russian",
                                                        u"Arabic",
                                                        u"Slovak",
                                                        u"Slovenian",
                                                        u"Croatian",
                                                        u"Romanian",
                                                        u"Bulgarian",
                                                        u"Portuguese - Brazil",
                                                        u"Japan",
                                                        u"Chinese - Taiwan",
                                                        u"Chinese - PRC",
                                                        u"Thai",
                                                        u"Malay - Malaysia",
                                                        u"Indonesia"};

}  // namespace

// Keys keep their order and duplicates. "12,,x,-3,40" gives 12 and 40: the empty part is skipped,
// "x" reads as 0, and -3 is out of range.
std::vector<uint32_t> ParseIgnoreKeys(const std::u16string& value) {
  std::vector<uint32_t> keys;
  size_t start = 0;
  while (start <= value.size()) {
    size_t end = value.find(u',', start);
    if (end == std::u16string::npos) end = value.size();
    if (end > start) {
      const int64_t v = DecimalValue(value.substr(start, end - start));
      if (v > 0 && v <= 0xFFFFFFFFll) keys.push_back(static_cast<uint32_t>(v));
    }
    // After the last part end is the text's size, so start passes it and the loop finishes.
    start = end + 1;
  }
  return keys;
}

// The whole trimmed text must match: " 2 " gives 3, while "02" or "2 x" gives 0.
int32_t StartCategoryOf(const std::u16string& commandLine) {
  const std::u16string t = Trim(commandLine);
  if (t == u"1") return 2;
  if (t == u"2") return 3;
  if (t == u"3") return 4;
  return 0;
}

const char16_t* PlayerLanguageName(int32_t index) {
  // The negative test comes first, so the cast to size_t below sees only valid indexes.
  if (index < 0 || index >= static_cast<int32_t>(kLanguages.size())) return kLanguages[0];
  return kLanguages[static_cast<size_t>(index)];
}

// The result points into the caller's text. The terminator is not searched, so looking for
// character 0 gives null, as does a character that is absent.
const char16_t* FindLastChar(const char16_t* text, char16_t c) {
  if (text == nullptr) return nullptr;
  const char16_t* last = nullptr;
  for (const char16_t* p = text; *p != 0; ++p) {
    if (*p == c) last = p;
  }
  return last;
}

}  // namespace kinolet
