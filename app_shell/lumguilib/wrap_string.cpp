/*
 * Finds one line per call by adding whole words and measuring from the line's start each time. A
 * caller continues at the returned pointer plus the length; the blanks or line breaks found there
 * are skipped by the next call, so empty paragraphs yield no lines.
 */
#include "app_shell/lumguilib/wrap_string.h"

namespace {

bool IsWordChar(char16_t c) { return c > 32; }
bool IsBreak(char16_t c) { return c == u'\0' || c == u'\r' || c == u'\n'; }

int Measure(ce::HDC dc, const char16_t* from, const char16_t* to) {
  ce::SIZE size{0, 0};
  ce::GetTextExtentPoint32(dc, from, static_cast<int>(to - from), &size);
  return size.cx;
}

}  // namespace

const char16_t* WrapString(ce::HDC dc, const char16_t* text, int* outLength, int width, int* outEndOfParagraph,
                           int fontSize) {
  *outLength = 0;
  *outEndOfParagraph = 0;
  if (text == nullptr) return nullptr;
  ce::SIZE cell{0, 0};
  ce::GetTextExtentPoint32(dc, u"B", 1, &cell);
  const int charWidth = cell.cx > 0 ? cell.cx : 1;
  const bool tall = fontSize > cell.cy;
  // A width too small for the margin makes this negative; lines then shrink to one character each.
  const int usable = tall ? width - charWidth - 10 : width;

  const char16_t* p = text;
  while (*p >= 1 && *p <= 32) ++p;
  if (*p == u'\0') return nullptr;
  const char16_t* const start = p;
  const char16_t* end = nullptr;
  bool wordFitted = false;
  while (end == nullptr) {
    const char16_t* const wordStart = p;
    while (IsWordChar(*p)) {
      ++p;
      const int scanned = static_cast<int>(p - start);
      // The first word of a line is broken inside when it alone is wider than the line;
      // a line keeps at least one character.
      if (!wordFitted && scanned > 1) {
        const int w = Measure(dc, start, p) + (tall ? scanned : 0);
        if (w > usable) {
          // The last character scanned made the line too wide, so it starts the next line.
          end = p - 1;
          break;
        }
      }
    }
    if (end != nullptr) break;
    if (Measure(dc, start, p) > usable) {
      // With an earlier word on the line, the whole new word moves down. Otherwise this is a
      // single character wider than the line, kept so that the caller still advances.
      end = wordFitted ? wordStart : p;
      break;
    }
    wordFitted = true;
    if (IsBreak(*p)) {
      end = p;
      *outEndOfParagraph = 1;
      break;
    }
    while (*p >= 1 && *p <= 32 && !IsBreak(*p)) ++p;
  }
  *outLength = static_cast<int>(end - start);
  return start;
}
