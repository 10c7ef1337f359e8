// Text for the placeholder artwork: FreeType on a fixed DejaVu font, no hinting differences
// between runs (the same font file and library give the same pixels).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "tools/imagegen/src/canvas.h"

namespace imagegen {

class TextRenderer {
 public:
  // Opens the font file; Ok() is false when it cannot be loaded.
  explicit TextRenderer(const std::string& fontPath);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  bool Ok() const;
  // Width in pixels of a UTF-8 text at this pixel size.
  int Measure(std::string_view text, int pixelSize);
  // Draws the text with its top-left at (x, y). hard: one-bit glyphs (no soft edge, for
  // pictures whose transparent part is a key colour).
  void Draw(Canvas& canvas, int x, int y, std::string_view text, int pixelSize, Rgba colour, bool hard);
  // Largest size from maxSize down to 7 whose text fits in width; then draws it centred in r.
  void DrawCentred(Canvas& canvas, Rect r, std::string_view text, int maxSize, Rgba colour, bool hard);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The font every picture uses.
std::string DefaultFontPath();
std::string BoldFontPath();

}  // namespace imagegen
