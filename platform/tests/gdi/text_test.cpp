#include <gtest/gtest.h>

#include <string>

#include "platform/src/gdi/font_face.h"
#include "platform/tests/gdi/gdi_test_support.h"

namespace ce {
namespace {

constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr int kW = 200, kH = 64;

// A white 200x64 memory DC with black transparent text in the given font.
HDC Page(HFONT font) {
  const HDC dc = test::DcWith(test::MakeDib32(kW, kH, std::vector<COLORREF>(kW * kH, kPaper)));
  SelectObject(dc, font);
  SetTextColor(dc, RGB(0, 0, 0));
  SetBkMode(dc, TRANSPARENT);
  return dc;
}

HFONT Font(int height, int weight, LPCWSTR face) {
  return CreateFont(height, 0, 0, 0, weight, 0, 0, 0, 1, 0, 0, CLEARTYPE_QUALITY, 0, face);
}

// Bounding box of the pixels that are not paper inside area; empty when none.
RECT Ink(HDC dc, RECT area = RECT{0, 0, kW, kH}) {
  RECT box{kW, kH, 0, 0};
  for (int y = area.top; y < area.bottom; ++y) {
    for (int x = area.left; x < area.right; ++x) {
      if (GetPixel(dc, x, y) == kPaper) continue;
      box.left = std::min<LONG>(box.left, x);
      box.top = std::min<LONG>(box.top, y);
      box.right = std::max<LONG>(box.right, x + 1);
      box.bottom = std::max<LONG>(box.bottom, y + 1);
    }
  }
  return box.right == 0 ? RECT{0, 0, 0, 0} : box;
}

RECT Clear(HDC dc) {
  const RECT all{0, 0, kW, kH};
  FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  return all;
}

// The test font: 8-pixel cells 16 high; a letter's ink is x 1..6 and rows 3..12 of its cell,
// a full stop's x 3..4 and rows 11..12, an underline row 14 of the cell.
struct DrawCase {
  const char* name;
  std::u16string text;
  RECT rect;
  UINT format;
  RECT calc;              // DT_CALCRECT from rect
  std::vector<RECT> ink;  // ink boxes of the areas below
  std::vector<RECT> areas;
};

TEST(DrawTextInTheTestFont, LaysOutPrefixesBreaksEllipsesAndCentring) {
  const std::vector<DrawCase> cases = {
      {"prefix underlines one letter",
       u"&File",
       {0, 0, 200, 16},
       DT_SINGLELINE,
       {0, 0, 32, 16},
       {{1, 3, 31, 13}, {0, 14, 8, 15}},
       {{0, 0, 200, 14}, {0, 14, 200, 16}}},
      {"double ampersand is one",
       u"a&&b",
       {0, 0, 200, 16},
       DT_SINGLELINE,
       {0, 0, 24, 16},
       {{1, 3, 23, 13}, {0, 0, 0, 0}},
       {{0, 0, 200, 14}, {0, 14, 200, 16}}},
      {"no prefix processing",
       u"&F",
       {0, 0, 200, 16},
       DT_SINGLELINE | DT_NOPREFIX,
       {0, 0, 16, 16},
       {{1, 3, 15, 13}, {0, 0, 0, 0}},
       {{0, 0, 200, 14}, {0, 14, 200, 16}}},
      {"word break past the right column",
       u"aaaa bbbb cccc",
       {0, 0, 80, 64},
       DT_WORDBREAK,
       {0, 0, 72, 32},
       {{1, 3, 71, 13}, {1, 19, 31, 29}},
       {{0, 0, 200, 16}, {0, 16, 200, 32}}},
      {"a line that fits exactly stays whole",
       u"aaaa bbbbb",
       {0, 0, 80, 64},
       DT_WORDBREAK,
       {0, 0, 80, 16},
       {{1, 3, 79, 13}, {0, 0, 0, 0}},
       {{0, 0, 200, 16}, {0, 16, 200, 64}}},
      {"a word longer than the line keeps its own line",
       u"ab cdefghijkl mn",
       {0, 0, 40, 64},
       DT_WORDBREAK | DT_NOCLIP,
       {0, 0, 80, 48},
       {{1, 3, 15, 13}, {1, 19, 79, 29}, {1, 35, 15, 45}},
       {{0, 0, 200, 16}, {0, 16, 200, 32}, {0, 32, 200, 48}}},
      {"an edit control's break cuts a word longer than the line",
       u"ab cdefghijkl mn",
       {0, 0, 40, 64},
       DT_WORDBREAK | DT_EDITCONTROL,
       {0, 0, 40, 64},
       {{1, 3, 15, 13}, {1, 19, 39, 29}, {1, 35, 39, 45}, {1, 51, 15, 61}},
       {{0, 0, 200, 16}, {0, 16, 200, 32}, {0, 32, 200, 48}, {0, 48, 200, 64}}},
      {"an edit control's break ends a path's line after a separator",
       u"\\ab\\cd\\efgh",
       {0, 0, 56, 64},
       DT_WORDBREAK | DT_EDITCONTROL,
       {0, 0, 56, 32},
       {{1, 3, 55, 13}, {1, 19, 31, 29}},
       {{0, 0, 200, 16}, {0, 16, 200, 32}}},
      {"line feeds end lines",
       u"ab\r\ncde\nf",
       {0, 0, 200, 64},
       0,
       {0, 0, 24, 48},
       {{1, 3, 15, 13}, {1, 19, 23, 29}, {1, 35, 7, 45}},
       {{0, 0, 200, 16}, {0, 16, 200, 32}, {0, 32, 200, 48}}},
      // "abcde..." in 64 pixels: five letters, then dots in cells 5, 6 and 7.
      {"end ellipsis",
       u"abcdefghij",
       {0, 0, 64, 16},
       DT_SINGLELINE | DT_END_ELLIPSIS,
       {0, 0, 80, 16},
       {{1, 3, 39, 13}, {43, 11, 61, 13}, {0, 0, 0, 0}},
       {{0, 0, 40, 16}, {40, 0, 64, 16}, {64, 0, 200, 16}}},
      {"centred both ways on one line",
       u"abc",
       {0, 0, 100, 40},
       DT_SINGLELINE | DT_CENTER | DT_VCENTER,
       {0, 0, 24, 16},
       {{39, 15, 61, 25}},
       {{0, 0, 200, 64}}},
      // Format 5: the block of two lines is centred too, each line on its own.
      {"format 5 centres a block of lines",
       u"ab\ncdef",
       {0, 0, 100, 48},
       DT_CENTER | DT_VCENTER,
       {0, 0, 32, 32},
       {{43, 11, 57, 21}, {35, 27, 65, 37}},
       {{0, 0, 200, 24}, {0, 24, 200, 48}}},
      {"right and bottom",
       u"xy",
       {0, 0, 100, 48},
       DT_SINGLELINE | DT_RIGHT | DT_BOTTOM,
       {0, 0, 16, 16},
       {{85, 35, 99, 45}},
       {{0, 0, 200, 64}}},
      {"clipped to the rectangle",
       u"abcdef",
       {0, 0, 20, 10},
       DT_SINGLELINE,
       {0, 0, 48, 16},
       {{1, 3, 20, 10}},
       {{0, 0, 200, 64}}},
  };
  test::DrawingDevice d;
  d.Run([&] {
    const HDC dc = Page(Font(16, FW_NORMAL, kTestFontFace));
    for (const DrawCase& c : cases) {
      SCOPED_TRACE(c.name);
      Clear(dc);
      RECT calc = c.rect;
      const int height = DrawText(dc, c.text.c_str(), -1, &calc, c.format | DT_CALCRECT);
      EXPECT_EQ(calc, c.calc);
      EXPECT_EQ(height, calc.bottom - calc.top);
      EXPECT_EQ(Ink(dc), (RECT{0, 0, 0, 0}));  // measuring draws nothing
      RECT r = c.rect;
      EXPECT_GT(DrawText(dc, c.text.c_str(), static_cast<int>(c.text.size()), &r, c.format), 0);
      for (size_t i = 0; i < c.areas.size(); ++i) EXPECT_EQ(Ink(dc, c.areas[i]), c.ink[i]) << "area " << i;
    }
  });
}

TEST(DrawTextInTheTestFont, ExtentsEqualWhatIsDrawn) {
  test::DrawingDevice d;
  d.Run([] {
    const HDC dc = Page(Font(16, FW_NORMAL, kTestFontFace));
    SIZE size{};
    EXPECT_TRUE(GetTextExtentPoint32(dc, u"Hello, world", 12, &size));
    EXPECT_EQ(size, (SIZE{96, 16}));
    TEXTMETRIC tm{};
    EXPECT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, 16);
    EXPECT_EQ(tm.tmAscent, 13);
    EXPECT_EQ(tm.tmAveCharWidth, 8);
    // Opaque background: exactly the text's extent is painted.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0, 0, 255));
    EXPECT_TRUE(TextOut(dc, 10, 20, u"Hello, world", 12));
    EXPECT_EQ(Ink(dc), (RECT{10, 20, 10 + size.cx, 20 + size.cy}));
    // An empty opaque ExtTextOut fills its rectangle with the background colour.
    Clear(dc);
    const RECT solid{3, 4, 7, 6};
    EXPECT_TRUE(ExtTextOut(dc, 0, 0, ETO_OPAQUE, &solid, nullptr, 0, nullptr));
    EXPECT_EQ(Ink(dc), solid);
    EXPECT_EQ(GetPixel(dc, 3, 4), RGB(0, 0, 255));
    // Baseline alignment puts the baseline on y.
    Clear(dc);
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_BASELINE | TA_CENTER);
    EXPECT_TRUE(ExtTextOut(dc, 100, 40, 0, nullptr, u"ab", 2, nullptr));
    EXPECT_EQ(Ink(dc), (RECT{93, 30, 107, 40}));
  });
}

// Everything drawn of a text with a real face: ink box and extent.
struct Shot {
  RECT ink;
  SIZE extent;
  std::vector<COLORREF> pixels;
};

Shot DrawWith(HFONT font, LPCWSTR text) {
  const HDC dc = Page(font);
  Shot s;
  const int n = static_cast<int>(std::char_traits<WCHAR>::length(text));
  GetTextExtentPoint32(dc, text, n, &s.extent);
  RECT r{0, 0, kW, kH};
  DrawText(dc, text, n, &r, DT_SINGLELINE | DT_NOPREFIX);
  s.ink = Ink(dc);
  s.pixels = test::ReadPixels(dc, 0, 0, kW, kH);
  DeleteDC(dc);
  return s;
}

TEST(FreeTypeText, FaceMapHeightsWeightsAndFallback) {
  using gdi::ChooseFace;
  auto face = [](LPCWSTR name, int weight) {
    LOGFONT f{};
    f.lfWeight = weight;
    for (int i = 0; name[i] != 0; ++i) f.lfFaceName[i] = name[i];
    return ChooseFace(f).file.filename().string();
  };
  EXPECT_EQ(face(u"Tahoma", 400), "DejaVuSans.ttf");
  EXPECT_EQ(face(u"Tahoma", 599), "DejaVuSans.ttf");
  EXPECT_EQ(face(u"Tahoma", 600), "DejaVuSans-Bold.ttf");
  EXPECT_EQ(face(u"System", 700), "DejaVuSans-Bold.ttf");
  EXPECT_EQ(face(u"MS Sans Serif", 400), "DejaVuSans.ttf");
  EXPECT_EQ(face(u"arial", 400), "LiberationSans-Regular.ttf");
  EXPECT_EQ(face(u"Arial", 700), "LiberationSans-Bold.ttf");
  EXPECT_EQ(face(u"No Such Face", 400), "DejaVuSans.ttf");

  test::DrawingDevice d;
  d.Run([] {
    const Shot tahoma = DrawWith(Font(16, 400, u"Tahoma"), u"Hello World");
    const Shot system = DrawWith(Font(16, 400, u"System"), u"Hello World");
    const Shot missing = DrawWith(Font(16, 400, u"No Such Face"), u"Hello World");
    const Shot bold = DrawWith(Font(16, 700, u"Tahoma"), u"Hello World");
    const Shot arial = DrawWith(Font(16, 400, u"Arial"), u"Hello World");
    EXPECT_EQ(system.pixels, tahoma.pixels);
    EXPECT_EQ(missing.pixels, tahoma.pixels);  // a missing face still draws, in the default face
    EXPECT_GT(bold.extent.cx, tahoma.extent.cx);
    EXPECT_NE(arial.pixels, tahoma.pixels);
    for (const Shot* s : {&tahoma, &bold, &arial}) {
      // Cell height 16; the ink stays within the extent (the last glyph's side bearing aside).
      EXPECT_EQ(s->extent.cy, 16);
      EXPECT_GE(s->ink.left, 0);
      EXPECT_LE(s->ink.right, s->extent.cx + 1);
      EXPECT_GE(s->ink.right, s->extent.cx - 3);
      EXPECT_GE(s->ink.top, 0);
      EXPECT_LE(s->ink.bottom, 16);
    }
    // Grey anti-aliasing: some pixels are neither paper nor ink colour.
    int grey = 0;
    for (COLORREF p : tahoma.pixels) grey += p != kPaper && p != RGB(0, 0, 0);
    EXPECT_GT(grey, 10);
    // A negative height is the character height: the cell is taller.
    const HDC dc = Page(Font(-16, 400, u"Tahoma"));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(tm.tmHeight, 19);  // DejaVu Sans: (1901 + 483) / 2048 of 16
    EXPECT_EQ(tm.tmAscent + tm.tmDescent, tm.tmHeight);
  });
}

TEST(FreeTypeText, TestFontEverywhereOptionAndLoneSurrogates) {
  test::DrawingDevice d;
  sim::SetDrawingOptions(d.device(), sim::DrawingOptions{false, true});
  d.Run([] {
    const HDC dc = Page(Font(12, 700, u"Tahoma"));
    SIZE size{};
    const WCHAR broken[] = {u'a', 0xD800, u'b', 0};
    EXPECT_TRUE(GetTextExtentPoint32(dc, broken, 3, &size));
    EXPECT_EQ(size, (SIZE{24, 16}));
    RECT r{0, 0, kW, kH};
    EXPECT_EQ(DrawText(dc, broken, -1, &r, DT_SINGLELINE), 16);
    EXPECT_EQ(Ink(dc), (RECT{1, 3, 23, 13}));
  });
}

// Emoji in a name: drawn from the face that has them (the smileys in DejaVu Sans, pictographs in
// Noto Sans Symbols 2); one no face has is drawn as the replacement mark, never as the
// missing-glyph box; emoji selectors and joiners take no room.
TEST(FreeTypeText, EmojiAreDrawnOrMarkedAndTheirSelectorsTakeNoRoom) {
  test::DrawingDevice d;
  d.Run([] {
    const HFONT font = Font(20, 400, u"Tahoma");
    const Shot mark = DrawWith(font, u"\uFFFD");
    ASSERT_GT(mark.extent.cx, 0);
    struct Case {
      const char* name;
      const char16_t* text;
      bool marked;  // drawn as the replacement mark
    } const cases[] = {
        {"smiley U+1F600", u"\U0001F600", false},
        {"optical disc U+1F4BF", u"\U0001F4BF", false},
        {"private use U+F0000", u"\U000F0000", true},
        {"unassigned U+0378", u"\u0378", true},
        {"private use U+F0000 with selector", u"\U000F0000\uFE0F", true},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      const Shot shot = DrawWith(font, c.text);
      EXPECT_GT(shot.ink.right - shot.ink.left, 2);
      EXPECT_EQ(shot.pixels == mark.pixels, c.marked);
    }
    const Shot plain = DrawWith(font, u"a\U0001F600b");
    const Shot selected = DrawWith(font, u"a\U0001F600\uFE0F\u200Db");
    EXPECT_EQ(selected.extent.cx, plain.extent.cx);
    EXPECT_EQ(selected.pixels, plain.pixels);
  });
}

}  // namespace
}  // namespace ce
