// The line breaker of the list view: the next line of a text that fits a width in pixels.
#pragma once

#include "ce/gdi.h"

// From text on: skips leading blanks and line breaks, then takes words while the line stays
// within width (a word wider than the whole line is broken inside). *outLength is the
// line's length in characters (trailing blanks included) and *outEndOfParagraph is 1 when a
// line break or the end of the text follows it. Returns the line's first character, or null
// at the end of the text. fontSize is the height the font was made with: a font taller than
// its measured cell counts one extra pixel per character while a word is broken.
const char16_t* WrapString(ce::HDC dc, const char16_t* text, int* outLength, int width, int* outEndOfParagraph,
                           int fontSize);
