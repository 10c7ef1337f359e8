/*
 * Provides a font face whose glyphs are computed instead of loaded from a font file. The
 * constructor sets the fixed metrics and the shared empty, space and dot glyphs. GetGlyph returns
 * one of those or builds a patterned box on first use and caches it.
 */
#include "platform/src/gdi/font_face.h"

namespace ce::gdi {
namespace {

constexpr int kAdvance = 8;
constexpr int kAscent = 13;
constexpr int kDescent = 3;

class TestFontFace : public FontFace {
 public:
  TestFontFace() {
    ascent_ = kAscent;
    descent_ = kDescent;
    average_width_ = kAdvance;
    max_width_ = kAdvance;
    synthetic_ = true;
    empty_.advance = 0;
    space_.advance = kAdvance;
    dot_ = Box(3, 2, 2);
  }

  const Glyph& GetGlyph(char32_t c) override {
    if (c < 0x20) return empty_;
    if (c == U' ' || c == 0xA0) return space_;
    if (c == U'.') return dot_;
    auto it = glyphs_.find(c);
    // References into an unordered_map survive rehashing, so glyphs handed out earlier stay valid.
    if (it == glyphs_.end()) it = glyphs_.emplace(c, Letter(c)).first;
    return it->second;
  }

 private:
  static Glyph Box(int left, int width, int height) {
    Glyph g;
    g.advance = kAdvance;
    g.left = left;
    g.top = height;
    g.width = width;
    g.height = height;
    g.coverage.assign(static_cast<size_t>(width * height), 255);
    return g;
  }
  // A 6x10 frame with a 4x8 pattern of the character's code hash inside.
  static Glyph Letter(char32_t c) {
    Glyph g = Box(1, 6, 10);
    // The product wraps at 32 bits; as the multiplier is odd, different codes give different
    // patterns.
    const uint32_t pattern = static_cast<uint32_t>(c) * 2654435761u;
    for (int r = 1; r < 9; ++r) {
      for (int k = 1; k < 5; ++k) {
        // Runs from 0 to 31 over the 8 rows of 4, using each pattern bit once.
        const int bit = (r - 1) * 4 + (k - 1);
        g.coverage[static_cast<size_t>(r * 6 + k)] = ((pattern >> bit) & 1u) != 0 ? 255 : 0;
      }
    }
    return g;
  }

  Glyph empty_, space_, dot_;
  std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace

std::unique_ptr<FontFace> MakeTestFontFace() { return std::make_unique<TestFontFace>(); }

}  // namespace ce::gdi
