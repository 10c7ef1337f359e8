// Malformed manifest and string-list lines are refused with the line and the reason.
#include <gtest/gtest.h>

#include "tools/imagegen/src/manifest.h"
#include "tools/imagegen/src/orb_model_asset.h"
#include "tools/imagegen/src/picture.h"
#include "tools/imagegen/src/string_list.h"

namespace imagegen {
namespace {

// Feeds malformed text to the manifest parser, the picture renderer, the string-list parser and
// the orbit model loader, and checks that each refuses it and says why. The tables of cases pair
// an input with a fragment of the expected message, which may stand anywhere in the error text.
// Most tests go on to accept a valid input near the limit, so that a parser refusing everything
// would fail too.
TEST(ManifestParse, RefusesMalformedLines) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"png\n", "line 1: expected KIND PATH"},
      {"# c\npng \\a.png size\n", "line 2: expected key=value"},
      {"png \\a.png label=\"open\n", "unclosed quote"},
      {"png \\a.png size=1x1\npng \\A.PNG size=1x1\n", "path listed twice"},
      {"png \\a.png size=1x1 size=2x2\n", "key size given twice"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseManifest(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string error;
  auto ok = ParseManifest("regback \\R.fdf profile=configured\nregback \\R.fdf profile=fresh\n", &error);
  EXPECT_TRUE(ok) << "one path may appear once per profile: " << error;
}

// These lines are well formed as manifest entries, so ParseManifest must accept them and the
// refusal has to come from RenderPicture. Three frames of 4 need 12 columns and do not fit in 10.
// The BMP line gives no mode and is still refused for alpha, so alpha is what a picture gets by
// default.
TEST(ManifestParse, PictureSpecsAreChecked) {
  struct Case {
    const char* line;
    const char* message;
  } cases[] = {
      {"png \\a.png size=0x5", "size=WxH"},
      {"png \\a.png size=10x5 frames=3 fw=4", "frames do not fit"},
      {"png \\a.png size=10x5 mode=key:XYZ", "mode must be"},
      {"bmp \\a.bmp size=10x5", "a BMP has no alpha channel"},
      {"png \\a.png size=10x5 rects=1,2,3", "rects must be"},
  };
  Fonts fonts;
  for (const Case& c : cases) {
    std::string error;
    auto m = ParseManifest(c.line, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_FALSE(RenderPicture(m->assets[0], fonts, &error)) << c.line;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // The strip of the battery picture: six frames of 16 with 1-px gaps fill 101 columns.
  std::string error;
  auto m = ParseManifest("png \\b.png size=101x29 frames=6 fw=16 gap=1", &error);
  auto spec = ReadPictureSpec(m->assets[0], &error);
  ASSERT_TRUE(spec) << error;
  // 6 * 16 = 96 columns of frames and 5 * 1 of gaps make 101; there is no gap after the last
  // frame.
  EXPECT_EQ(spec->frames * spec->frameWidth + (spec->frames - 1) * spec->gap, 101);
}

TEST(StringListParse, RefusesBadEntriesAndFillsPseudoTranslations) {
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"menu X | y\n", "unknown table"},
      {"shell X | y | XXX=z\n", "unknown language tag"},
      {"shell X'Y | y\n", "unusable name"},
      {"shell X | a\nshell X | b\n", "listed twice"},
      {"player 1 | a\tb\n", "one non-empty field"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(ParseStringList(c.text, &error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string error;
  // One entry has a German text alone, the other is marked as the same in all languages.
  auto list = ParseStringList("shell A | Volume | DEU=Lautstärke\ngui K | abc | @exact\n", &error);
  ASSERT_TRUE(list) << error;
  EXPECT_EQ(*TextFor(*list->Find("shell", "A"), "DEU"), "Lautstärke");
  // A language without a text of its own falls back to the base text.
  EXPECT_EQ(*TextFor(*list->Find("shell", "A"), "FRA"), "Volume");
  // An exact entry gives no text for another language, so a caller has to test the result before
  // using it.
  EXPECT_FALSE(TextFor(*list->Find("gui", "K"), "FRA"));
  EXPECT_EQ(ShellLanguageTags().size(), 23u);
  // The numbers in the LanguageN lines of ZUVovud.ini index this list, so a change to it can shift
  // which language they select.
  EXPECT_EQ(AllLanguageTags().size(), 30u);
}

// An image without the orbit tables would lack the model: its build fails with the reason.
TEST(OrbModelAsset, MissingOrbitTablesFailTheImageWithTheReason) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(OrbModelAsset("/nonexistent/orb", &bytes, &error));
  EXPECT_NE(error.find("/nonexistent/orb/eop_daily.txt is missing"), std::string::npos) << error;
  // A failed call must leave the output empty, so that no partial model can end up in an image.
  EXPECT_TRUE(bytes.empty());
}

}  // namespace
}  // namespace imagegen
