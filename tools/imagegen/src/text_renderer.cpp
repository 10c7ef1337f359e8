/*
 * Measures and draws UTF-8 text on a Canvas with FreeType. The constructor opens the library and
 * the face, which all later calls share; if that fails the face stays null, Measure returns 0 and
 * Draw does nothing. DrawCentred finds a size by calling Measure repeatedly and then hands over to
 * Draw. The pixel size is state of the shared face, so Measure and Draw each set it before loading
 * glyphs.
 */
#include "tools/imagegen/src/text_renderer.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdint>
#include <vector>

namespace imagegen {
namespace {

// Decodes UTF-8 into code points; a bad byte becomes '?'.
std::vector<uint32_t> CodePoints(std::string_view s) {
  std::vector<uint32_t> out;
  size_t i = 0;
  while (i < s.size()) {
    const auto b = static_cast<unsigned char>(s[i]);
    // -1 marks a byte that cannot start a sequence, such as a stray continuation byte.
    const int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
    uint32_t cp = extra <= 0 ? b : b & (0x3Fu >> extra);
    bool ok = extra >= 0 && i + extra < s.size();
    for (int k = 1; ok && k <= extra; ++k) {
      const auto c = static_cast<unsigned char>(s[i + k]);
      ok = (c & 0xC0) == 0x80;
      cp = (cp << 6) | (c & 0x3Fu);
    }
    out.push_back(ok ? cp : '?');
    // After a bad sequence only one byte is skipped, so decoding resumes at the very next one: E2
    // followed by 'A' gives '?' and then 'A'.
    i += ok ? extra + 1 : 1;
  }
  return out;
}

}  // namespace

struct TextRenderer::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
};

TextRenderer::TextRenderer(const std::string& fontPath) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) {
    impl_->library = nullptr;
    return;
  }
  if (FT_New_Face(impl_->library, fontPath.c_str(), 0, &impl_->face) != 0) impl_->face = nullptr;
}

TextRenderer::~TextRenderer() {
  // The face goes first, because closing the library also destroys the faces that belong to it.
  if (impl_->face != nullptr) FT_Done_Face(impl_->face);
  if (impl_->library != nullptr) FT_Done_FreeType(impl_->library);
}

bool TextRenderer::Ok() const { return impl_->face != nullptr; }

int TextRenderer::Measure(std::string_view text, int pixelSize) {
  if (!Ok()) return 0;
  FT_Set_Pixel_Sizes(impl_->face, 0, static_cast<FT_UInt>(pixelSize));
  long width = 0;
  for (uint32_t cp : CodePoints(text)) {
    // A glyph that cannot be loaded adds no width; Draw skips it too, so the two agree.
    if (FT_Load_Char(impl_->face, cp, FT_LOAD_DEFAULT) != 0) continue;
    width += impl_->face->glyph->advance.x;
  }
  // Advances are in 1/64 pixel and the sum is rounded up: 650 units, a little over 10 pixels, give
  // 11.
  return static_cast<int>((width + 63) / 64);
}

void TextRenderer::Draw(Canvas& canvas, int x, int y, std::string_view text, int pixelSize, Rgba colour, bool hard) {
  if (!Ok()) return;
  FT_Face face = impl_->face;
  FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize));
  // Glyphs are placed from the baseline, which lies this far below the y the caller gives as the
  // top.
  const int ascender = static_cast<int>((face->size->metrics.ascender + 63) / 64);
  // The pen stays in 1/64 pixel, so fractions of the advances add up instead of being lost at
  // every glyph.
  long penX = static_cast<long>(x) * 64;
  const FT_Int32 flags = FT_LOAD_RENDER | (hard ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
  for (uint32_t cp : CodePoints(text)) {
    if (FT_Load_Char(face, cp, flags) != 0) continue;
    const FT_GlyphSlot g = face->glyph;
    const FT_Bitmap& bm = g->bitmap;
    const int left = static_cast<int>(penX / 64) + g->bitmap_left;
    const int top = y + ascender - g->bitmap_top;
    for (unsigned row = 0; row < bm.rows; ++row) {
      // Rows are pitch bytes apart, which may differ from the width because of padding.
      const unsigned char* line = bm.buffer + static_cast<long>(row) * bm.pitch;
      for (unsigned col = 0; col < bm.width; ++col) {
        int coverage;
        if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
          // One bit per pixel, leftmost in the highest bit: column 10 is bit 5 of byte 1.
          coverage = (line[col / 8] >> (7 - col % 8)) & 1 ? 255 : 0;
        } else {
          coverage = line[col];
        }
        if (coverage == 0) continue;
        if (hard) {
          canvas.Set(left + static_cast<int>(col), top + static_cast<int>(row), colour);
        } else {
          canvas.Blend(left + static_cast<int>(col), top + static_cast<int>(row), colour, coverage);
        }
      }
    }
    penX += g->advance.x;
  }
}

void TextRenderer::DrawCentred(Canvas& canvas, Rect r, std::string_view text, int maxSize, Rgba colour, bool hard) {
  int size = maxSize;
  while (size > 7 && Measure(text, size) > r.w - 2) --size;
  // The search starts a third of the way in, to avoid a very short first line: BGND_WITH_TITLE is
  // searched from index 5 and splits into BGND_WITH and TITLE.
  const size_t cut = text.find('_', text.size() / 3);
  if (Measure(text, size) > r.w - 2 && cut != std::string_view::npos && cut + 1 < text.size() && r.h >= 16) {
    // Too wide even small: two lines, split at an underscore.
    DrawCentred(canvas, {r.x, r.y, r.w, r.h / 2}, text.substr(0, cut), maxSize, colour, hard);
    DrawCentred(canvas, {r.x, r.y + r.h / 2, r.w, r.h - r.h / 2}, text.substr(cut + 1), maxSize, colour, hard);
    return;
  }
  // The loop above looked only at the width; this limits the size to the height, though not below
  // 7.
  if (size > r.h) size = std::max(7, r.h);
  const int w = Measure(text, size);
  Draw(canvas, r.x + (r.w - w) / 2, r.y + (r.h - size) / 2 - size / 8, text, size, colour, hard);
}

std::string DefaultFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"; }
std::string BoldFontPath() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

}  // namespace imagegen
