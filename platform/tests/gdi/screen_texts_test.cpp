// The texts the layer knows on the screen: they follow their pixels through copies and fills,
// and the layout check names a text out of its frame and two texts over each other.
#include <gtest/gtest.h>

#include <string>

#include "platform/tests/gdi/gdi_test_support.h"

namespace ce {
namespace {

// The test font: 8-pixel cells 16 high; a letter's ink is x 1..6 and rows 3..12 of its cell.
HDC TextPage(int width, int height) {
  const HDC dc = test::DcWith(test::MakeDib32(width, height, std::vector<COLORREF>(width * height, RGB(0, 0, 0))));
  SelectObject(dc, CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 1, 0, 0, 0, 0, kTestFontFace));
  SetTextColor(dc, RGB(255, 255, 255));
  SetBkMode(dc, TRANSPARENT);
  return dc;
}

const sim::ScreenText* Find(const std::vector<sim::ScreenText>& texts, const std::string& text) {
  for (const sim::ScreenText& t : texts) {
    if (t.text == text) return &t;
  }
  return nullptr;
}

size_t Count(const std::vector<std::string>& faults, const std::string& part) {
  size_t n = 0;
  for (const std::string& f : faults) n += f.find(part) != std::string::npos;
  return n;
}

TEST(ScreenTexts, FollowTheirPixelsAndNameTheFaultsOfTheirLayout) {
  test::DrawingDevice d;
  d.Run([&] {
    const HDC screen = GetDC(nullptr);
    const RECT all{0, 0, 480, 272};
    FillRect(screen, &all, HBRUSH{GetStockObject(BLACK_BRUSH)});
    // Drawn off the screen, then copied onto it at (10, 100).
    const HDC page = TextPage(200, 64);
    RECT fits{0, 0, 100, 16};
    DrawText(page, u"abc", -1, &fits, DT_SINGLELINE);
    const RECT narrow{0, 20, 16, 36};  // three cells clipped to two: runs out of its frame
    ExtTextOut(page, 0, 20, ETO_CLIPPED, &narrow, u"xyz", 3, nullptr);
    RECT fitted{0, 40, 16, 56};
    DrawText(page, u"uvw", -1, &fitted, DT_SINGLELINE);
    EXPECT_TRUE(sim::ScreenTexts(d.device()).empty());
    BitBlt(screen, 10, 100, 200, 64, page, 0, 0, SRCCOPY);

    std::vector<sim::ScreenText> texts = sim::ScreenTexts(d.device());
    ASSERT_EQ(texts.size(), 3u) << ::testing::PrintToString(sim::TextLayoutFaults(texts));
    const sim::ScreenText* abc = Find(texts, "abc");
    ASSERT_NE(abc, nullptr);
    EXPECT_EQ(abc->ink, (RECT{11, 103, 33, 113}));
    EXPECT_EQ(abc->frame, (RECT{10, 100, 110, 116}));
    ASSERT_NE(Find(texts, ".."), nullptr);  // "uvw" in two cells: as many dots as fit
    std::vector<std::string> faults = sim::TextLayoutFaults(texts);
    ASSERT_EQ(faults.size(), 1u) << ::testing::PrintToString(faults);
    EXPECT_EQ(Count(faults, "\"xyz\""), 1u);
    EXPECT_EQ(Count(faults, "runs out of its frame"), 1u);

    // A text drawn over another on the screen (in the screen's own font).
    SetBkMode(screen, TRANSPARENT);
    ExtTextOut(screen, 14, 100, 0, nullptr, u"de", 2, nullptr);
    faults = sim::TextLayoutFaults(sim::ScreenTexts(d.device()));
    EXPECT_EQ(Count(faults, "\"abc\" (11,103-33,113) and \"de\" ("), 1u) << ::testing::PrintToString(faults);

    // Filled over, both are gone; a blend over the rest keeps it.
    const RECT row{0, 95, 480, 118};
    FillRect(screen, &row, HBRUSH{GetStockObject(BLACK_BRUSH)});
    const BLENDFUNCTION half{AC_SRC_OVER, 0, 128, 0};
    AlphaBlend(screen, 0, 118, 200, 64, page, 0, 0, 200, 64, half);
    texts = sim::ScreenTexts(d.device());
    ASSERT_NE(Find(texts, "abc"), nullptr);
    EXPECT_EQ(Find(texts, "abc")->ink, (RECT{1, 121, 23, 131}));  // brought by the blend
    EXPECT_NE(Find(texts, "xyz"), nullptr);
    EXPECT_EQ(Find(texts, "de"), nullptr);
    DeleteDC(page);
    ReleaseDC(nullptr, screen);
  });
}

}  // namespace
}  // namespace ce
