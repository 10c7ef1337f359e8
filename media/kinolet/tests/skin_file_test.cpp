// Skin descriptions and the key map.
#include <gtest/gtest.h>

#include "media/kinolet/skin/skin_file.h"
#include "media/kinolet/tests/kinolet_test_support.h"

namespace kinolet {
namespace {

using test::PlayerDevice;

// Checks how skin descriptions and the key map are read from text: node defaults, key parse rules,
// line rules, reloading and hexadecimal key codes. The one-node tests go through Parse, which puts
// a [Node] header before the attribute lines and hands back a copy, so the node outlives the
// CSkinFile that held it. The other tests build their own text. Text goes straight into LoadText
// except in the load test, which writes files on a PlayerDevice and opens them by device path
// inside Run.
SkinNode Parse(const std::string& attributeLines) {
  CSkinFile file;
  // The caller ends its attribute lines with a line end, because a last line without one is not
  // read (see LineRules).
  file.LoadText("[Node]\r\n" + attributeLines);
  // EXPECT rather than ASSERT: gtest's fatal assertions work only in functions that return void.
  EXPECT_EQ(file.GetCount(), 1);
  return *file.GetNode(0);
}

TEST(SkinFileTest, DefaultsOfANodeThatSetsNothing) {
  const SkinNode n = Parse("");
  // The stored name keeps its brackets, while FindNode is given the name without them.
  EXPECT_EQ(n.name, u"[Node]");
  EXPECT_EQ(n.horizontal, 1);
  EXPECT_EQ(n.bkColor, 0xFFFFFFu);
  EXPECT_EQ(n.textColor, 0u);
  EXPECT_EQ(n.fontSize, 12);
  EXPECT_EQ(n.fontWeight, 400);
  EXPECT_EQ(n.showWindow, 1);
  EXPECT_EQ(n.region, 1);
  EXPECT_EQ(n.keyColor, 0xFF00FFu);
  EXPECT_EQ(n.toolTipTextId, -1);
  EXPECT_EQ(n.autoScroll, 1);
  EXPECT_EQ(n.nodeType, -1);
  EXPECT_EQ(n.bitmapCount, 1);
  EXPECT_EQ(n.textId, 0);
}

TEST(SkinFileTest, KeysAndTheirParseRules) {
  struct Case {
    const char* line;
    std::function<bool(const SkinNode&)> check;
  };
  // FontBold is a switch or a weight: 0 gives 400, 1 gives 900, and 700 stays 700. Colours and
  // numbers may be decimal or 0x/0X hexadecimal, so 0x0000FF and 255 are the same. A value that is
  // no number gives 0, 99999999999 stops at INT32_MAX, Region=5 leaves 1 and ShowWindow=-1 gives
  // 0.
  const Case cases[] = {
      {"FontBold=1", [](const SkinNode& n) { return n.fontWeight == 900; }},
      {"FontBold=0", [](const SkinNode& n) { return n.fontWeight == 400; }},
      {"FontBold=700", [](const SkinNode& n) { return n.fontWeight == 700; }},
      {"TextColor=0x0000FF", [](const SkinNode& n) { return n.textColor == 0xFFu; }},
      {"TextColor=255", [](const SkinNode& n) { return n.textColor == 0xFFu; }},
      {"BKColor=0x123456", [](const SkinNode& n) { return n.bkColor == 0x123456u && n.textColor == 0; }},
      {"KeyColor=0XFE00FE", [](const SkinNode& n) { return n.keyColor == 0xFE00FEu; }},
      {"TextPos=0x2", [](const SkinNode& n) { return n.textPos == 2; }},
      {"TextID=57", [](const SkinNode& n) { return n.textId == 57; }},
      {"TTTextID=12", [](const SkinNode& n) { return n.toolTipTextId == 12 && n.toolTipText.empty(); }},
      {"TTText=Play it", [](const SkinNode& n) { return n.toolTipText == u"Play it"; }},
      // A key name as prefix counts: "Xpos" is X, with the value "os=5".
      {"X=3\r\nXpos=5", [](const SkinNode& n) { return n.x == 0; }},
      {"X:17", [](const SkinNode& n) { return n.x == 17; }},  // the separator is not examined
      {"Y=-4", [](const SkinNode& n) { return n.y == -4; }},
      {"Width=abc", [](const SkinNode& n) { return n.width == 0; }},
      {"Horizon=0", [](const SkinNode& n) { return n.horizontal == 0; }},
      {"Region=5", [](const SkinNode& n) { return n.region == 1; }},
      {"ShowWindow=-1", [](const SkinNode& n) { return n.showWindow == 0; }},
      {"ImageFile=vp_play_4f.bmp", [](const SkinNode& n) { return n.imageFile == u"vp_play_4f.bmp"; }},
      {"FontName=Tahoma ", [](const SkinNode& n) { return n.fontName == u"Tahoma "; }},
      {"NodeType=1", [](const SkinNode& n) { return n.nodeType == 1; }},
      {"BitmapCount=6", [](const SkinNode& n) { return n.bitmapCount == 6; }},
      {"Unknown=1", [](const SkinNode& n) { return n.x == 0 && n.width == 0; }},
      {"X=99999999999", [](const SkinNode& n) { return n.x == INT32_MAX; }},
  };
  // A fresh node per case keeps one line's value out of the next check.
  for (const Case& c : cases) EXPECT_TRUE(c.check(Parse(std::string(c.line) + "\r\n"))) << c.line;
}

TEST(SkinFileTest, LineRules) {
  CSkinFile file;
  file.LoadText(
      "X=1\r\n"  // before the first node: ignored
      "; comment\r\n"
      "[ButtonClose]\r\n"
      "\\X=2\r\n"  // comment
      "X=3\r\n"
      "Y\r\n"  // too short
      "[ButtonClose]\r\n"
      "X=4\r\n"
      "[StaticTime] ; clock\r\n"
      "Width=5\r\n"
      "[Lone]\r\nFontName=a\rb\r\n"  // a lone CR is an ordinary character
      "[Last]\r\n"
      "X=6");  // no line end: not read
  // ButtonClose twice, StaticTime, Lone and Last: a repeated name makes a node of its own instead
  // of merging.
  ASSERT_EQ(file.GetCount(), 5);
  ASSERT_NE(file.FindNode(u"ButtonClose"), nullptr);
  EXPECT_EQ(file.FindNode(u"ButtonClose")->x, 3);  // the first of two
  // Text after the closing bracket stays in the name, so the lookup by the bare name misses.
  EXPECT_EQ(file.FindNode(u"StaticTime"), nullptr);
  EXPECT_EQ(file.GetNode(2)->name, u"[StaticTime] ; clock");
  EXPECT_EQ(file.FindNode(u"Lone")->fontName, u"a\rb");
  EXPECT_EQ(file.FindNode(u"Last")->x, 0);
  EXPECT_EQ(StripNodeBrackets(u"[[Name]]"), u"Name");
  // Over 1026 characters: cut there, the rest of the line skipped.
  CSkinFile longLines;
  longLines.LoadText("[N]\r\nFontName=" + std::string(1100, 'f') + "\r\nX=7\r\n");
  ASSERT_EQ(longLines.GetCount(), 1);
  // The limit counts the whole line: "FontName=" takes 9 of the 1026 characters, which leaves 1017
  // of the 1100.
  EXPECT_EQ(longLines.GetNode(0)->fontName.size(), 1026u - 9);
  EXPECT_EQ(longLines.GetNode(0)->x, 7);
}

TEST(SkinFileTest, LoadReplacesNodesAndAFailedLoadKeepsThem) {
  PlayerDevice dev;
  dev.Write("ShellDisk/VideoPlayer/Skin/SkinVP.txt", "[ButtonPlay]\r\nX=403\r\nY=200\r\n");
  dev.Write("ShellDisk/VideoPlayer/Skin/SkinME.txt", "[ButtonBack]\r\n[ButtonUp]\r\n");
  dev.Run([] {
    CSkinFile file;
    ASSERT_TRUE(file.Load(u"\\ShellDisk\\VideoPlayer\\Skin\\SkinVP.txt"));
    EXPECT_EQ(file.FindNode(u"ButtonPlay")->x, 403);
    EXPECT_FALSE(file.Load(u"\\ShellDisk\\VideoPlayer\\Skin\\Missing.txt"));
    EXPECT_EQ(file.GetCount(), 1);
    ASSERT_TRUE(file.Load(u"\\ShellDisk\\VideoPlayer\\Skin\\SkinME.txt"));
    // Two nodes, not three: a successful load drops the earlier ones.
    EXPECT_EQ(file.GetCount(), 2);
    EXPECT_EQ(file.FindNode(u"ButtonPlay"), nullptr);
  });
}

TEST(KeyMapFileTest, KeysAreHexadecimalAndTriedInOrder) {
  CKeyMapFile map;
  // Codes are hexadecimal with or without 0x: 71 is read as 0x71. Mode2 begins with Mode and
  // PrevLine with Prev, so the longer name has to be recognised first, or its line would land in
  // the shorter key's field.
  map.LoadText(
      "[VideoPlayer]\r\n"
      "Mode2=0x72\r\n"
      "Enter=0D\r\n"
      "Close=0x1B\r\n"
      "[MediaExplore]\r\n"
      "Mode=71\r\n"
      "PrevLine=0x26\r\n"
      "Prev=25\r\n"
      "NextLine=0x28\r\n");
  const KeyMapNode* player = map.FindNode(u"VideoPlayer");
  ASSERT_NE(player, nullptr);
  EXPECT_EQ(player->mode2, 0x72);
  EXPECT_EQ(player->mode, 0);
  EXPECT_EQ(player->enter, 0x0D);
  EXPECT_EQ(player->close, 0x1B);
  const KeyMapNode* explore = map.FindNode(u"MediaExplore");
  ASSERT_NE(explore, nullptr);
  EXPECT_EQ(explore->mode, 0x71);
  EXPECT_EQ(explore->mode2, 0);
  EXPECT_EQ(explore->prevLine, 0x26);
  EXPECT_EQ(explore->prev, 0x25);
  EXPECT_EQ(explore->nextLine, 0x28);
  // NextLine must not be taken for Next.
  EXPECT_EQ(explore->next, 0);
}

}  // namespace
}  // namespace kinolet
