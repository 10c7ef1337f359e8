// Fonts at one size: metrics and grey-level glyphs. The built-in fixed-metric face needs no
// files; the others come from FreeType through the face map.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "ce/gdi.h"

namespace ce::gdi {

struct Glyph {
  int advance = 0;
  int left = 0;  // ink offset from the pen position
  int top = 0;   // ink rows above the baseline
  int width = 0;
  int height = 0;
  std::vector<uint8_t> coverage;  // width x height, 0..255
};

class FontFace {
 public:
  virtual ~FontFace() = default;
  int Ascent() const { return ascent_; }
  int Descent() const { return descent_; }
  int Height() const { return ascent_ + descent_; }
  int AverageWidth() const { return average_width_; }
  int MaxWidth() const { return max_width_; }
  bool Synthetic() const { return synthetic_; }
  // Control characters have no advance and no ink.
  virtual const Glyph& GetGlyph(char32_t c) = 0;
  int Advance(char32_t c) { return GetGlyph(c).advance; }

 protected:
  int ascent_ = 0, descent_ = 0, average_width_ = 0, max_width_ = 0;
  bool synthetic_ = false;
};

// 8 pixels per character, 16-pixel cells (ascent 13). A printable character is a 6x10 box
// with a pattern inside taken from its code; "." is a 2x2 dot; space has no ink.
std::unique_ptr<FontFace> MakeTestFontFace();

// Where a LOGFONT's face lands.
struct FaceChoice {
  bool test_font = false;
  std::filesystem::path file;
  // Faces asked in turn for a character the file lacks (Arabic, Hebrew, Thai, CJK).
  std::vector<std::filesystem::path> fallbacks;
  bool synthesize_bold = false;
  bool synthesize_italic = false;
};
FaceChoice ChooseFace(const LOGFONT& font);
inline constexpr int kDefaultCellHeight = 16;

// FreeType faces of one device; every call under the device's drawing lock.
class FontEngine {
 public:
  FontEngine();
  ~FontEngine();
  FontEngine(const FontEngine&) = delete;
  FontEngine& operator=(const FontEngine&) = delete;

  // Never null: a missing file falls back to the default face, then to the test font.
  std::shared_ptr<FontFace> Resolve(const LOGFONT& font, bool test_font_only);

 private:
  std::shared_ptr<FontFace> Open(const FaceChoice& choice, int height);

  // The FreeType library; each face holds it too, so faces may outlive the engine.
  std::shared_ptr<void> library_;
  std::shared_ptr<FontFace> test_face_;
  std::map<std::tuple<std::string, int, bool, bool>, std::shared_ptr<FontFace>> faces_;
};

}  // namespace ce::gdi
