/*
 * Turns a font request into a face that can draw: the engine maps the request to a file, opens it
 * with FreeType at one size and caches the result, and uses the built-in test face when no file
 * can be opened. A face measures itself once on construction, then rasterises a character on first
 * request and keeps the glyph. Characters the main file lacks are looked up in fallback files
 * opened on demand. The FreeType library is shared between engine and faces and must be released
 * after the faces made from it.
 */
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>

#include "platform/src/gdi/font_face.h"

namespace ce::gdi {
namespace {

// Drawn for a character no face has: a plain mark that something is there, not an empty box.
constexpr char32_t kSubstitute = 0xFFFD;

// Selectors and joiners that only shape their neighbours (emoji presentation, skin tones joined,
// zero-width spaces): nothing of their own is drawn.
bool ShapesOnly(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || c == 0x2060 || (c >= 0xFE00 && c <= 0xFE0F) ||
         (c >= 0xE0000 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

class FreeTypeFace : public FontFace {
 public:
  // height > 0: cell height; < 0: character (em) height.
  FreeTypeFace(std::shared_ptr<void> library, FT_Face face, int height, bool bold, bool italic,
               std::vector<std::filesystem::path> fallbacks)
      : library_(std::move(library)), face_(face), bold_(bold), italic_(italic), fallback_files_(std::move(fallbacks)) {
    const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    double ascender = face->ascender, descender = -face->descender;
    // The Windows ascent and descent win over the face's own unless their sum is zero, since the
    // sum is a divisor below.
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0) {
      ascender = os2->usWinAscent;
      descender = os2->usWinDescent;
    }
    const double units = face->units_per_EM > 0 ? face->units_per_EM : 2048;
    double em;
    int cell;
    if (height > 0) {
      cell = height;
      // Scales the em so that ascender plus descender fill the cell: with 1854, 434 and 2048 units
      // per em, a height of 16 gives an em of about 14.32 pixels, and below an ascent of 13 and a
      // descent of 3.
      em = height * units / (ascender + descender);
    } else {
      em = -height;
      cell = std::max(1, static_cast<int>(std::lround(em * (ascender + descender) / units)));
    }
    // The size is in 1/64 points, and at 72 dpi one point is one pixel. It must be set before the
    // GetGlyph calls below, which render at this size.
    char_size_ = static_cast<FT_F26Dot6>(std::lround(em * 64));
    FT_Set_Char_Size(face_, 0, char_size_, 72, 72);
    ascent_ = static_cast<int>(std::lround(cell * ascender / (ascender + descender)));
    // Taken as the remainder, not rounded by itself, so that Height() equals the cell exactly.
    descent_ = cell - ascent_;
    average_width_ = std::max(1, GetGlyph(U'x').advance);
    max_width_ = std::max(average_width_, GetGlyph(U'W').advance);
  }
  // The faces go before library_, which is a member and so is released only after this body has
  // run.
  ~FreeTypeFace() override {
    for (FT_Face f : fallbacks_) {
      if (f != nullptr) FT_Done_Face(f);
    }
    FT_Done_Face(face_);
  }
  FreeTypeFace(const FreeTypeFace&) = delete;
  FreeTypeFace& operator=(const FreeTypeFace&) = delete;

  const Glyph& GetGlyph(char32_t c) override {
    auto it = glyphs_.find(c);
    if (it != glyphs_.end()) return it->second;
    // Empty glyphs are cached too. References into an unordered_map survive rehashing, so a
    // returned glyph stays valid for the life of the face.
    return glyphs_.emplace(c, Render(c)).first->second;
  }

 private:
  Glyph Render(char32_t c) {
    Glyph g;
    if (c < 0x20 || ShapesOnly(c)) return g;
    FT_Face face = FaceFor(c);
    // The substitute's glyph is cached under the missing character. If no face has the substitute
    // either, the check ends the recursion with an empty glyph.
    if (face == nullptr) return c == kSubstitute ? g : Render(kSubstitute);
    if (FT_Load_Char(face, c, FT_LOAD_DEFAULT) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    // Both effects work on the loaded slot, so they come before rendering.
    if (bold_) FT_GlyphSlot_Embolden(slot);
    if (italic_) FT_GlyphSlot_Oblique(slot);
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    // Rounds 26.6 fixed point to whole pixels: 458 (7.16) gives 490 >> 6 = 7, and 480 (7.5) gives
    // 8.
    g.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    const FT_Bitmap& bm = slot->bitmap;
    if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return g;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.coverage.resize(static_cast<size_t>(g.width) * static_cast<size_t>(g.height));
    for (int y = 0; y < g.height; ++y) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
      std::copy(row, row + g.width, g.coverage.begin() + static_cast<ptrdiff_t>(y) * g.width);
    }
    return g;
  }

  // The face that has the character: this one, else the first fallback that has it (opened on
  // first need at the same character size), else null.
  FT_Face FaceFor(char32_t c) {
    // ASCII stays with the main face even when it lacks the character.
    if (FT_Get_Char_Index(face_, c) != 0 || c < 0x80) return face_;
    fallbacks_.resize(fallback_files_.size(), nullptr);
    for (size_t i = 0; i < fallback_files_.size(); ++i) {
      if (fallbacks_[i] == nullptr) {
        FT_Face f = nullptr;
        if (FT_New_Face(static_cast<FT_Library>(library_.get()), fallback_files_[i].c_str(), 0, &f) != 0) continue;
        FT_Set_Char_Size(f, 0, char_size_, 72, 72);
        fallbacks_[i] = f;
      }
      if (FT_Get_Char_Index(fallbacks_[i], c) != 0) return fallbacks_[i];
    }
    return nullptr;
  }

  std::shared_ptr<void> library_;
  FT_Face face_;
  bool bold_, italic_;
  FT_F26Dot6 char_size_ = 0;
  std::vector<std::filesystem::path> fallback_files_;
  std::vector<FT_Face> fallbacks_;
  std::unordered_map<char32_t, Glyph> glyphs_;
};

}  // namespace

FontEngine::FontEngine() {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) == 0) {
    library_ = std::shared_ptr<void>(library, [](void* l) { FT_Done_FreeType(static_cast<FT_Library>(l)); });
  }
  test_face_ = MakeTestFontFace();
}

FontEngine::~FontEngine() = default;

std::shared_ptr<FontFace> FontEngine::Resolve(const LOGFONT& font, bool test_font_only) {
  FaceChoice choice = ChooseFace(font);
  if (test_font_only || choice.test_font || library_ == nullptr) return test_face_;
  // The clamp bounds the glyph size and keeps the sign, which chooses between cell and em height.
  const int height = font.lfHeight == 0 ? kDefaultCellHeight : std::clamp<int>(font.lfHeight, -2048, 2048);
  auto face = Open(choice, height);
  return face ? face : test_face_;
}

std::shared_ptr<FontFace> FontEngine::Open(const FaceChoice& choice, int height) {
  const auto key = std::make_tuple(choice.file.string(), height, choice.synthesize_bold, choice.synthesize_italic);
  auto it = faces_.find(key);
  if (it != faces_.end()) return it->second;
  FT_Face face = nullptr;
  // A failure is not cached, so the next request tries the file again. On success the new
  // FreeTypeFace owns the handle and closes it.
  if (FT_New_Face(static_cast<FT_Library>(library_.get()), choice.file.c_str(), 0, &face) != 0) return nullptr;
  auto made = std::make_shared<FreeTypeFace>(library_, face, height, choice.synthesize_bold, choice.synthesize_italic,
                                             choice.fallbacks);
  faces_.emplace(key, made);
  return made;
}

}  // namespace ce::gdi
