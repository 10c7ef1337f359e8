// The applets' arithmetic against hand-worked cases: dial and knob angles, the key pad's
// entry rules and bands, the zone table and its offset texts, the language wheel, the
// information page's texts and rows.
#include <gtest/gtest.h>

#include <cmath>

#include "app_shell/systemsetting/brightness_knob.h"
#include "app_shell/systemsetting/fm_entry.h"
#include "app_shell/systemsetting/information_lines.h"
#include "app_shell/systemsetting/information_text.h"
#include "app_shell/systemsetting/language_wheel.h"
#include "app_shell/systemsetting/page_geometry.h"
#include "app_shell/systemsetting/volume_dial.h"
#include "app_shell/systemsetting/zone_table.h"

namespace applets {
namespace {

// ---- Volume dial ----------------------------------------------------------------------------

TEST(VolumeDial, LevelsStartAtTheirAnglesAndAnglesGiveLevels) {
  EXPECT_EQ(DialAngleOfLevel(0), 0);
  EXPECT_EQ(DialAngleOfLevel(1), 10);
  EXPECT_EQ(DialAngleOfLevel(5), 90);
  EXPECT_EQ(DialAngleOfLevel(9), 170);
  EXPECT_EQ(DialAngleOfLevel(10), 180);
  struct Case {
    double angle, step, wantAngle;
    int wantLevel;
  };
  const Case cases[] = {
      {90, 100, 180, 10},  // past 180: pinned
      {90, 90, 180, 10},   // exactly 180
      {10, -9, 0, 0},      // 1 degree: pinned at 0
      {10, -8.5, 1.5, 0},  // just above 1: level floor(1.5 / 18) = 0
      {90, 0, 90, 5},     {35, 1, 36, 2}, {179, 0.5, 179.5, 9},
  };
  for (const Case& c : cases) {
    const DialTurn t = TurnDial(c.angle, c.step);
    EXPECT_DOUBLE_EQ(t.angle, c.wantAngle) << c.angle << "+" << c.step;
    EXPECT_EQ(t.level, c.wantLevel) << c.angle << "+" << c.step;
  }
}

TEST(VolumeDial, DotFollowsTheTrackWithItsWiderEnds) {
  const ce::POINT centre{237, 254};
  // Left end: radius 80 + 7 = 87, straight left.
  EXPECT_EQ(DialDotPosition(0, centre, 80).x, 237 - 87);
  EXPECT_EQ(DialDotPosition(0, centre, 80).y, 254);
  // Top: b = 0, dx = 0, dy = 80.
  EXPECT_EQ(DialDotPosition(90, centre, 80).x, 237);
  EXPECT_EQ(DialDotPosition(90, centre, 80).y, 254 - 80);
  // Right end: radius 87, straight right (cos 90 may be a hair above 0).
  const ce::POINT right = DialDotPosition(180, centre, 80);
  EXPECT_EQ(right.x, 237 + 87);
  EXPECT_LE(std::abs(right.y - 254), 1);
  // 45 degrees on the plain radius: floor(80 cos 45) = 56.
  EXPECT_EQ(DialDotPosition(45, centre, 80).x, 237 - 56);
  EXPECT_EQ(DialDotPosition(45, centre, 80).y, 254 - 56);
}

TEST(VolumeDial, StepIsTheSignedAngleSeenFromTheCentre) {
  const ce::POINT c{237, 254};
  EXPECT_NEAR(DialStep(c, {137, 254}, {237, 154}), 90, 1e-6);   // left to top: clockwise, positive
  EXPECT_NEAR(DialStep(c, {237, 154}, {137, 254}), -90, 1e-6);  // back: negative
  EXPECT_EQ(DialStep(c, c, {237, 154}), 0);                     // not a number counts as 0
}

// ---- FM key pad ------------------------------------------------------------------------------

FmEntry Typed(const std::u16string& keys, int start = -1) {
  FmEntry e;
  if (start >= 0) FmEntryLoad(e, start);
  for (char16_t k : keys) k == u'<' ? static_cast<void>(FmEntryDelete(e)) : static_cast<void>(FmEntryKey(e, k));
  return e;
}

TEST(FmKeyPad, EntryRulesByLength) {
  struct Case {
    const char16_t* keys;
    int start;
    const char16_t* text;
    int frequency;
  };
  const Case cases[] = {
      {u"1079", -1, u"1079", 10790},                                     // no point: refused later by every band
      {u".8.8.2", -1, u"88.2", 882},                                     // a point first or second is ignored
      {u"88.29", -1, u"88.2", 882},                                      // complete at four
      {u"107.9", -1, u"107.9", 1079},                                    // complete at five
      {u"107.95", -1, u"107.9", 1079},    {u"88..2", -1, u"88.2", 882},  // a second point is refused
      {u"", 882, u"88.2", 882},                                          // opens with the stored frequency
      {u"1", 882, u"88.2", 882},                                         // ... which takes no further digit
      {u"<<<<1079", 882, u"1079", 10790},                                // deleted, then typed
      {u"<<<<<<", 882, u"", 0},                                          // deleting an empty entry keeps it empty
      {u"<<<107.9", 882, u"8107", 81070},                                // "8" left: "8107" takes no point at four
  };
  for (const Case& c : cases) {
    const FmEntry e = Typed(c.keys, c.start);
    EXPECT_EQ(e.Text(), std::u16string(c.text))
        << std::string(c.keys, c.keys + std::char_traits<char16_t>::length(c.keys));
    EXPECT_EQ(e.frequency, c.frequency);
  }
}

TEST(FmKeyPad, BandsInOrderWithTheirBounds) {
  struct Case {
    bool customize, japan;
    int ap;
    int low, high;
    std::u16string message;
  };
  const Case cases[] = {
      {true, true, 1, 875, 1080, u"ERROR_FM_TRANS_FREQ_CUSTOMIZE"},
      {false, true, 1, 760, 900, u"ERROR_FM_TRANS_FREQ"},
      {false, false, 1, 882, 1078, u"ERROR_FM_TRANS_FREQ_USA"},
      {false, false, 2, 879, 1079, u"ERROR_FM_TRANS_FREQ_EU"},
  };
  for (const Case& c : cases) {
    const FmBand b = FmBandFor(c.customize, c.japan, c.ap);
    EXPECT_EQ(std::u16string(b.message), c.message);
    EXPECT_TRUE(b.Holds(c.low) && b.Holds(c.high));  // bounds inclusive
    EXPECT_FALSE(b.Holds(c.low - 1) || b.Holds(c.high + 1));
  }
  EXPECT_FALSE(FmBandFor(false, false, 2).Holds(10790));  // "1079" typed without a point
  EXPECT_TRUE(FmBandFor(false, false, 2).Holds(1079));
}

// ---- Meridian ------------------------------------------------------------------------------

TEST(MeridianZones, OffsetTexts) {
  EXPECT_EQ(ZoneOffsetText(210), u"GMT-03:30");
  EXPECT_EQ(ZoneOffsetText(-345), u"GMT+05:45");
  EXPECT_EQ(ZoneOffsetText(0), u"GMT+00:00");
  EXPECT_EQ(ZoneOffsetText(60), u"GMT-01:00");
  EXPECT_EQ(ZoneOffsetText(720), u"GMT-12:00");
  EXPECT_EQ(ZoneOffsetText(-780), u"GMT+13:00");
  EXPECT_EQ(ZoneOffsetText(-570), u"GMT+09:30");
}

TEST(MeridianZones, OffsetsSelectZonesAndWrap) {
  EXPECT_EQ(kZoneBiases[ZoneIndexOfOffset(12, 12)], 60);  // one step right of GMT
  for (int offset = 408; offset <= 429; ++offset) EXPECT_EQ(ZoneIndexOfOffset(offset, 12), 33) << offset;
  for (int offset = 306; offset <= 319; ++offset) EXPECT_EQ(ZoneIndexOfOffset(offset, 9), 33) << offset;
  EXPECT_EQ(ZoneIndexOfOffset(407, 12), 33);
  EXPECT_EQ(ZoneIndexOfOffset(395, 12), 32);
  // Left from GMT wraps to the end of the map: the eastern zones.
  EXPECT_EQ(WrapMapOffset(0, -12, 430), 418);
  EXPECT_EQ(kZoneBiases[ZoneIndexOfOffset(WrapMapOffset(0, -40, 430), 12)], -120);
  EXPECT_EQ(WrapMapOffset(420, 20, 430), 10);
  EXPECT_EQ(ZoneIndexOfBias(-345), 25);
  EXPECT_EQ(ZoneIndexOfBias(17), 0);  // not in the table: GMT
}

// ---- Brightness ------------------------------------------------------------------------------

TEST(BrightnessKnob, TouchPointsGiveLevels) {
  const ce::POINT z{214, 113}, a{79, 113};
  struct Case {
    ce::POINT p;
    int level;
  };
  const Case cases[] = {
      {{60, 120}, 0},                    // far left of the lower half (left of the reference: negative, clamped)
      {{90, 140}, 0},  {{214, 230}, 3},  // straight below: 90 degrees
      {{350, 130}, 6},                   // far right: past 156
      {{300, 240}, 4},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(KnobLevel(ClampKnobAngle(KnobAngle(z, a, c.p))), c.level) << c.p.x << "," << c.p.y;
  }
  EXPECT_NEAR(KnobAngle(z, a, {214, 230}), 90, 1e-6);
  EXPECT_EQ(KnobLevel(KnobAngleOfLevel(6)), 6);
  EXPECT_EQ(KnobAngleOfLevel(0), 0);
  EXPECT_EQ(ClampKnobAngle(std::nan("")), 0);
}

// ---- Language wheel --------------------------------------------------------------------------

TEST(LanguageWheel, SettleIndexMatchesThePaintedRowForOneToSevenLanguages) {
  const int h = 38;
  for (int n = 1; n <= 7; ++n) {
    for (int s = 0; s < n; ++s) {
      const int offset = WheelPaintOffset(n, s, h);
      EXPECT_GE(offset, 0);
      EXPECT_LT(offset, n * h);
      EXPECT_EQ(WheelSettleIndex(n, offset, h), s) << "n=" << n << " s=" << s;
      // The strip drawn at the offset (wrapped, from the shifted top) shows WheelRows' picture.
      const auto rows = WheelRows(n, s);
      const int shift = WheelRowShift(n);
      for (int r = shift; r < 6 && r - shift < n; ++r) {
        const int stripRow = (((r - shift) * h - offset) % (n * h) + n * h) % (n * h) / h;
        EXPECT_EQ(rows[static_cast<size_t>(r)], stripRow) << "n=" << n << " s=" << s << " row " << r;
      }
    }
  }
}

TEST(LanguageWheel, RowsShownForFewLanguages) {
  using R = std::array<int, 6>;
  EXPECT_EQ(WheelRows(1, 0), (R{-1, -1, 0, -1, -1, -1}));
  EXPECT_EQ(WheelRows(2, 1), (R{-1, -1, 1, 0, -1, -1}));
  EXPECT_EQ(WheelRows(3, 0), (R{-1, 2, 0, 1, -1, -1}));
  EXPECT_EQ(WheelRows(4, 0), (R{-1, 3, 0, 1, 2, -1}));
  EXPECT_EQ(WheelRows(5, 0), (R{3, 4, 0, 1, 2, -1}));
  EXPECT_EQ(WheelRows(7, 1), (R{6, 0, 1, 2, 3, 4}));
}

TEST(LanguageWheel, GlideEndsOnARowAndOneLanguageNeverMoves) {
  const int n = 6, h = 38;
  for (int start : {1, 5, 18, 19, 20, 37, 100, 227}) {
    int offset = start;
    int steps = 0;
    for (;; ++steps) {
      ASSERT_LT(steps, 200) << start;
      const GlideStep g = WheelGlide(n, offset, h);
      if (g.settled) {
        EXPECT_EQ(offset % h, 0);
        break;
      }
      offset = WheelScroll(n, g.offset, g.direction, h);  // the drawing thread's pixel
    }
  }
  EXPECT_EQ(WheelScroll(1, 0, 25, 38), 0);
  EXPECT_EQ(WheelIndexOfCode({0, 2, 5}, 5), 2);
  EXPECT_EQ(WheelIndexOfCode({0, 2, 5}, 9), 0);
}

// ---- Information -----------------------------------------------------------------------------

TEST(InformationTexts, UuidStylesBootLoaderAndVersionLine) {
  const std::array<uint8_t, 16> id = {0x78, 0x56, 0x34, 0x12, 0xBC, 0x9A, 0xF0, 0xDE,
                                      0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(UuidText(id, 1), u"12345678-9ABC-DEF0-0123-456789ABCDEF");
  EXPECT_EQ(UuidText(id, 2), u"78563412BC9AF0DE0123456789ABCDEF");
  EXPECT_EQ(UuidText(id, 3), u"");
  EXPECT_EQ(BootLoaderText({4, 3, 2, 1}), u"1.2.3.4");
  const std::string line = "HKCU,Software\\Kestova\\corvelStudio\\Setting,Version,0x00010001,";
  EXPECT_EQ(VideoVersionFromReg("x\r\n" + line + "1234\r\n"), "1234");
  EXPECT_EQ(VideoVersionFromReg(line + "12"), "12");  // the text ends: no read past it
  EXPECT_EQ(VideoVersionFromReg(line), "");
  EXPECT_EQ(VideoVersionFromReg("HKCU,Software"), "");
  const char serial[] = "ABCDEFGHIJKLMNOPQRST";
  EXPECT_EQ(SerialText(serial, 36), u"ABCDEFGHIJKLMNOP");
  EXPECT_EQ(SerialText("", 36), u"");
}

// Eight pixels a character at height 20, as a stand-in for the page's font.
int Width8(const std::u16string& text, int height = 20) { return static_cast<int>(text.size()) * 8 * height / 20; }

TEST(InformationTexts, StandardRowsInOrderAndIndentWithoutIdentifier) {
  InfoFacts f;
  f.uuidStyle = 1;
  f.bluetooth = u"1.0";
  std::vector<InfoLine> lines = InformationLines(f, Width8);
  ASSERT_EQ(lines.size(), 8u);
  const auto rows = InformationRows(false, true);
  for (size_t i = 0; i < 8; ++i) EXPECT_EQ(lines[i].rect.top, rows[i].top) << i;
  EXPECT_EQ(lines[7].text.rfind(u"UUID : ", 0), 0u);
  f.uuidStyle = 0;
  f.bluetooth.reset();
  lines = InformationLines(f, Width8);
  ASSERT_EQ(lines.size(), 6u);
  for (const InfoLine& l : lines) EXPECT_EQ(l.rect.left, 65 + 24);
  EXPECT_EQ(lines[4].text, u" : ");  // an empty serial number
}

// The wide layout: two lines of one row stand side by side, from the middle when the first
// leaves room; when they cannot both be read whole, the lines from that row down each get a
// row of their own. No line overlaps another, none is cut, and the table's order holds.
TEST(InformationTexts, WideLinesNeitherOverlapNorAreCut) {
  struct Case {
    int uuidStyle;
    bool sku1;
    const char16_t* serial;
    const char16_t* bluetooth;  // null: no line
    const char16_t* dtv;
    int serialTop, btLeft, btTop;  // btLeft -1: not checked
  };
  const Case cases[] = {
      // Without DTV its row stays empty: the rows below it move up one.
      {2, true, u"", u"2.1", nullptr, 182, 240, 182},                              // short texts: the halves
      {1, true, u"SN000000000001", u"", nullptr, 182, 276, 182},                   // the serial past the half
      {1, true, u"SN000000000001", u"BlueCore4-ROM 1234", nullptr, 182, 24, 209},  // too long: a row each
      {0, true, u"SN000000000001", u"BlueCore4-ROM 1234", nullptr, 182, 48, 209},  // no identifier: indented
      {0, false, u"SN000000000001", nullptr, u"No version.ini", 182, -1, -1},      // after DTV in R6: a row each
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.uuidStyle << " " << c.sku1 << " " << (c.bluetooth != nullptr));
    InfoFacts f;
    f.wideLayout = true;
    f.uuidStyle = c.uuidStyle;
    f.uuid = u"12345678-9ABC-DEF0-0123-456789ABCDEF";
    f.modelLabel = u"Model";
    f.serialLabel = u"Serial number";
    f.serial = c.serial;
    f.serialWithBluetoothRow = c.sku1;
    if (c.bluetooth) f.bluetooth = c.bluetooth;
    if (c.dtv) f.dtv = c.dtv;
    const std::vector<InfoLine> lines = InformationLines(f, Width8);
    const InfoLine* serial = nullptr;
    const InfoLine* bt = nullptr;
    for (const InfoLine& l : lines) {
      if (l.text.rfind(u"Serial number", 0) == 0) serial = &l;
      if (l.text.rfind(u"BT Version", 0) == 0) bt = &l;
      EXPECT_GE(l.rect.right - l.rect.left, Width8(l.text)) << "cut: " << std::string(l.text.begin(), l.text.end());
      EXPECT_LE(l.rect.bottom, 265);
      for (const InfoLine& o : lines) {
        if (&o == &l) continue;
        const bool apart = o.rect.right <= l.rect.left || l.rect.right <= o.rect.left || o.rect.bottom <= l.rect.top ||
                           l.rect.bottom <= o.rect.top;
        EXPECT_TRUE(apart) << std::string(l.text.begin(), l.text.end()) << " / "
                           << std::string(o.text.begin(), o.text.end());
      }
    }
    ASSERT_TRUE(serial != nullptr);
    EXPECT_EQ(serial->rect.top, c.serialTop);
    ASSERT_EQ(bt != nullptr, c.bluetooth != nullptr);
    if (bt) {
      EXPECT_EQ(bt->rect.top, c.btTop);
      if (c.btLeft >= 0) {
        EXPECT_EQ(bt->rect.left, c.btLeft);
      }
    }
    EXPECT_EQ(lines[0].text, u"Model : ");
    EXPECT_EQ(lines[0].flags, 5u);
    EXPECT_EQ(lines[0].rect.left, 24);  // R0 of the wide layout keeps its edge: the panel's
  }
}

// Two lines of one band stand apart by a gap even when the first fills its half of the row to
// the last pixel (a translated label: "Versión de software : 1.0.0", then "VideoPlayer : 2001").
TEST(InformationTexts, LinesOfOneBandKeepAGap) {
  InfoFacts f;
  f.wideLayout = true;
  f.uuidStyle = 1;
  f.shellLabel = u"Versi\u00F3n de software";
  f.shell = u"1.0.0";
  f.videoPlayer = u"2001";
  const std::vector<InfoLine> lines = InformationLines(f, Width8);
  const InfoLine* shell = nullptr;
  const InfoLine* player = nullptr;
  for (const InfoLine& l : lines) {
    if (l.text.rfind(f.shellLabel, 0) == 0) shell = &l;
    if (l.text.rfind(u"VideoPlayer", 0) == 0) player = &l;
  }
  ASSERT_TRUE(shell && player);
  ASSERT_EQ(Width8(shell->text), 216);  // the whole of its half of the row
  ASSERT_EQ(shell->rect.top, player->rect.top);
  EXPECT_GE(player->rect.left - shell->rect.right, 12);
  EXPECT_LE(Width8(shell->text, shell->height), shell->rect.right - shell->rect.left);
}

// Every line of both layouts at both sizes stays inside the page's panel (the frame of its
// image), apart from the others and whole: a long identifier takes the room to its right,
// then a smaller height.
TEST(InformationTexts, EveryLineFitsAtBothSizes) {
  for (bool wide : {true, false}) {
    for (bool large : {true, false}) {
      SCOPED_TRACE(testing::Message() << wide << large);
      InfoFacts f;
      f.wideLayout = wide;
      f.largeScreen = large;
      f.uuidStyle = 1;
      f.uuid = u"12345678-9ABC-DEF0-0123-456789ABCDEF";
      f.modelLabel = u"Model";
      f.serialLabel = u"Serial number";
      f.serial = u"SN000000000001";
      f.videoPlayer = u"2001";
      f.bluetooth = u"BlueCore4-ROM 1234";
      f.dtv = u"No version.ini";
      const ce::RECT panel = large ? ce::RECT{20, 45, 460, 265} : ce::RECT{10, 40, 310, 230};
      const std::vector<InfoLine> lines = InformationLines(f, Width8);
      EXPECT_EQ(lines.size(), wide ? 11u : 8u);
      for (const InfoLine& l : lines) {
        const std::string text(l.text.begin(), l.text.end());
        EXPECT_LE(Width8(l.text, l.height), l.rect.right - l.rect.left) << "cut: " << text;
        EXPECT_GE(l.height, large ? 14 : 11) << text;
        EXPECT_GT(l.rect.left, panel.left) << text;
        EXPECT_LT(l.rect.right, panel.right) << text;
        EXPECT_GE(l.rect.top, panel.top) << text;
        EXPECT_LE(l.rect.bottom, panel.bottom) << text;
        for (const InfoLine& o : lines) {
          const bool apart = &o == &l || o.rect.right <= l.rect.left || l.rect.right <= o.rect.left ||
                             o.rect.bottom <= l.rect.top || l.rect.bottom <= o.rect.top;
          EXPECT_TRUE(apart) << text << " / " << std::string(o.text.begin(), o.text.end());
        }
      }
    }
  }
}

TEST(PageGeometry, SkinVariantOnlyAt480ForProject5Sku1) {
  EXPECT_TRUE(MakePageGeometry(480, 272, 5, 1).zq8);
  EXPECT_FALSE(MakePageGeometry(480, 272, 5, 2).zq8);
  EXPECT_FALSE(MakePageGeometry(320, 240, 5, 1).zq8);
  EXPECT_EQ(MakePageGeometry(480, 272, 5, 1).exitHit.right, 67);
  EXPECT_EQ(MakePageGeometry(480, 272, 501, 1).exitHit.right, 60);
  EXPECT_EQ(MakePageGeometry(320, 240, 0, 0).caption.left, 45);
  int total = 0;
  for (int s : kSlideSteps) total += s;
  EXPECT_EQ(total, 320);
}

}  // namespace
}  // namespace applets
