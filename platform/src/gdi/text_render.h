// Measuring and drawing runs of text in one face.
#pragma once

#include <string>
#include <vector>

#include "platform/src/gdi/font_face.h"
#include "platform/src/gdi/gdi_state.h"

namespace ce::gdi {

// UTF-16 to code points; a lone surrogate becomes U+FFFD.
std::u32string DecodeUtf16(const WCHAR* text, size_t count);
int MeasureRun(FontFace& face, const std::u32string& text, size_t begin, size_t end);

struct RunStyle {
  uint32_t argb = 0;
  bool underline = false;  // the whole run
  bool strike_out = false;
  const std::vector<bool>* underlined = nullptr;  // per character, same indexes as the text
  const int* dx = nullptr;                        // advances instead of the face's
};

// The ink of text[begin, end) with the top of its cells at (x, top), in the coordinates of x
// and top: the union of its glyphs' boxes (empty when no glyph has ink).
RECT InkBox(FontFace& face, int x, int top, const std::u32string& text, size_t begin, size_t end,
            const int* dx = nullptr);
// Code points to UTF-8.
std::string Utf8(const std::u32string& text);

// Draws text[begin, end) with the top of its cells at (x, top) in DC coordinates, inside
// clip (surface coordinates, already within the target's clip). Returns the pen's end x.
int DrawRun(Target& t, const RectList& clip, FontFace& face, int x, int top, const std::u32string& text, size_t begin,
            size_t end, const RunStyle& style);

}  // namespace ce::gdi
