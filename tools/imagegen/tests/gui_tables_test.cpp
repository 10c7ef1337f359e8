// The phone/contacts library's tables read through our XML reader as the library reads them:
// every picture sheet exists and holds its items, every image and text a template names
// exists, the limits hold; and the generator refuses descriptions that break them.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "tools/imagegen/src/tables.h"
#include "tools/imagegen/tests/image_test_support.h"
#include "xmldom/xmldom.h"

namespace imagegen {
namespace {

using test::ReadAll;
using test::ReadBytes;
using test::Sources;
using test::TempDir;
namespace fs = std::filesystem;

// Keeps only the low byte of each unit, so it suits the ASCII names and texts compared here and
// not translated text.
std::string Narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

xmldom::Document Load(const fs::path& file) {
  xmldom::Document doc;
  const Bytes b = ReadBytes(file);
  // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a function
  // that returns a document.
  EXPECT_TRUE(doc.loadBytes(b.data(), b.size())) << file << ": " << doc.lastError();
  return doc;
}

// The layout checks below take an empty result to mean that the template does not use the
// attribute.
std::string Attribute(const xmldom::Node& n, const char16_t* name) {
  return Narrow(n.attributes().getNamedItem(name).text());
}

// Builds an image from the real sources and checks its three tables against each other. The image
// ids and text names are collected first, because the walk over the layout at the end looks up its
// references in them.
TEST(GuiTables, ImageLayoutAndTextTablesAgree) {
  TempDir dir("gui");
  ASSERT_EQ(BuildImage(Sources(), kProfileConfigured, dir.path()), "");
  const fs::path resources = HostPathOf(dir.path(), "\\ShellDisk\\Shell\\resources");

  // Image table: every bitmap file decodes and holds each of its items inside it.
  std::set<std::string> items;
  xmldom::Document images = Load(resources / "ImageTable.xml");
  xmldom::NodeList bitmaps = images.documentElement().childNodes();
  for (size_t i = 0; i < bitmaps.length(); ++i) {
    const xmldom::Node bitmap = bitmaps.item(i);
    const std::string src = Attribute(bitmap, u"src");
    // The size on a bitmap is that of one item, not of the whole sheet; the bounds check below
    // adds it to each item's point.
    int w = 0, h = 0;
    ASSERT_EQ(std::sscanf(Attribute(bitmap, u"size").c_str(), "%d,%d", &w, &h), 2) << src;
    std::string error;
    auto png = DecodePng(ReadBytes(resources / src), &error);
    ASSERT_TRUE(png) << src << ": " << error;
    EXPECT_TRUE(png->hasAlpha) << src;
    xmldom::NodeList children = bitmap.childNodes();
    for (size_t k = 0; k < children.length(); ++k) {
      const std::string id = Attribute(children.item(k), u"id");
      // Start values outside the sheet, so a point that was not read could not pass for 0,0.
      int x = -1, y = -1;
      ASSERT_EQ(std::sscanf(Attribute(children.item(k), u"point").c_str(), "%d,%d", &x, &y), 2) << id;
      EXPECT_LT(id.size(), 64u);
      EXPECT_TRUE(x >= 0 && y >= 0 && x + w <= png->canvas.Width() && y + h <= png->canvas.Height()) << id;
      // One set serves all bitmaps, so an id repeated on a different sheet is caught too.
      EXPECT_TRUE(items.insert(id).second) << id << " twice";
    }
  }
  EXPECT_LE(items.size(), kMaxGuiItems);
  // These pages are looked up by name, since the layout walk below notices a missing image only
  // when a template names it.
  for (const char* page : {"BGND_WITH_TITLE", "BGND_WITH_TITLE2", "BGND_WITH_TITLE3", "BGND_WITH_EDIT"}) {
    EXPECT_EQ(items.count(page), 1u) << page;
  }

  // Text table: names, 30 tags, the key pad's six sets exact.
  std::set<std::string> texts;
  xmldom::Document strings = Load(resources / "StringTable2.xml");
  xmldom::NodeList entries = strings.documentElement().childNodes();
  for (size_t i = 0; i < entries.length(); ++i) texts.insert(Attribute(entries.item(i), u"name"));
  EXPECT_LE(texts.size(), kMaxGuiTexts);
  const xmldom::Node keypad = strings.selectSingleNode(u"//Text[@name = $n]", {{u"n", u"KEYPAD_CONTENTS"}});
  ASSERT_TRUE(keypad);
  // An @exact entry keeps just the languages it has, hence six children here and not one per tag.
  EXPECT_EQ(Narrow(keypad.selectSingleNode(u"DEU").text()), "1234567890.");
  EXPECT_EQ(keypad.childNodes().length(), 6u);
  // The opposite case: the PTB element carries the English words, which is the fallback for a
  // language without a translation.
  EXPECT_EQ(Narrow(strings.selectSingleNode(u"//Text[@name = 'BT_BUSY']/PTB").text()), "Bluetooth busy");

  // Layout table: every group named, fonts and rows defined before use, images and texts exist.
  xmldom::Document layout = Load(resources / "LayoutTable.xml");
  // Filled during the walk and not beforehand, so finding a name in them also proves that it was
  // defined earlier in the table, not merely somewhere.
  std::set<std::string> fonts, buttons, templates;
  xmldom::NodeList groups = layout.documentElement().childNodes();
  for (size_t g = 0; g < groups.length(); ++g) {
    EXPECT_FALSE(Attribute(groups.item(g), u"name").empty());
    xmldom::NodeList list = groups.item(g).childNodes();
    for (size_t t = 0; t < list.length(); ++t) {
      const xmldom::Node n = list.item(t);
      const std::string kind = Narrow(n.nodeName()), name = Attribute(n, u"name");
      if (kind == "font") {
        fonts.insert(name);
        // Fonts stay out of `templates`, as in the generator, so the limit below counts the same
        // things.
        continue;
      }
      templates.insert(name);
      if (kind == "button") buttons.insert(name);
      for (const char16_t* key : {u"img", u"img_down", u"img_disable"}) {
        const std::string v = Attribute(n, key);
        if (!v.empty()) {
          EXPECT_EQ(items.count(v), 1u) << name << " names a missing image " << v;
        }
      }
      // An empty img was passed over in the loop above; for a button it is an error, as the
      // generator gives each one a face.
      if (kind == "button") {
        EXPECT_FALSE(Attribute(n, u"img").empty()) << name;
      }
      if (const std::string f = Attribute(n, u"font"); !f.empty()) {
        EXPECT_EQ(fonts.count(f), 1u) << name;
      }
      if (const std::string r = Attribute(n, u"listitem"); !r.empty()) {
        EXPECT_EQ(buttons.count(r), 1u) << name;
      }
      if (const std::string x = Attribute(n, u"text"); !x.empty()) {
        EXPECT_EQ(texts.count(x), 1u) << name;
      }
    }
  }
  EXPECT_LE(templates.size(), kMaxGuiTemplates);
  // The face attribute has no special meaning to the generator, so this shows that ordinary
  // attributes reach the XML unchanged.
  EXPECT_EQ(Narrow(layout.selectSingleNode(u"//font[@name = 'FNT_BTN']/@face").text()), "Tahoma");
  // Controls the programs write into carry no text of their own.
  for (const char16_t* name : {u"KEY_IN_DATA1", u"KEY_IN_DATA2", u"CAPTION_CALL_NUM", u"BTN_PROF_HF",
                               u"BTN_AUTOANS_SEC", u"BTN_DIAL_PAD_ITEM", u"ROW_PHONE", u"CAPTION_CONTACTS_PAGE_INFO"}) {
    const xmldom::Node n = layout.selectSingleNode(u"//*[@name = $n]", {{u"n", name}});
    ASSERT_TRUE(n) << Narrow(name);
    EXPECT_FALSE(n.attributes().getNamedItem(u"text")) << Narrow(name);
  }
}

// Feeds small descriptions to the generator, each breaking one rule, and checks that it refuses
// them with a message naming that rule. No image is built, so a failure here points at the
// generator itself.
TEST(GuiTables, GeneratorRefusesBrokenDescriptions) {
  Fonts fonts;
  std::string error;
  // T is the only text in the gui table, so the layout below that asks for NOPE must fail.
  auto strings = ParseStringList("gui T | text\n", &error);
  ASSERT_TRUE(strings) << error;
  std::string many = "group g\n";
  // Each button adds a normal and a pressed face, and all share one disabled face of their size:
  // 130 + 130 + 1 = 261 items, over 256. The 130 templates stay under their own limit, so the item
  // limit is the one that is hit.
  for (int i = 0; i < 130; ++i) many += "button B" + std::to_string(i) + " rgn=0,0,10,10\n";
  struct Case {
    std::string layout;
    std::string message;
  } cases[] = {
      {"button B rgn=0,0,10,10\n", "outside a group"},
      {"group g\nstatic S rgn=0,0,10,10 font=F\n", "font F is not defined"},
      {"group g\nstatic S rgn=0,0,10,10 text=NOPE\n", "text NOPE is not in the gui string table"},
      {"group g\nlistbox L rgn=0,0,10,10 count=3 listitem=ROW\n", "listitem ROW is not a button"},
      {"group g\nbutton B rgn=0,0,10\n", "needs rgn"},
      {"group g\nbutton B rgn=0,0,10,10\nbutton B rgn=0,0,10,10\n", "defined twice"},
      {"group g\nstatic S rgn=0,0,10,10 img=NONE\n", "image item NONE is not defined"},
      {many, "image items, the library takes 256"},
  };
  for (const Case& c : cases) {
    // Cleared so that the message of the previous case cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(BuildGuiResources(c.layout, *strings, fonts, &error)) << c.layout;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  std::string texts;
  // One more than the limit of 256.
  for (int i = 0; i < 257; ++i) texts += "gui T" + std::to_string(i) + " | x\n";
  auto tooMany = ParseStringList(texts, &error);
  // The parser sets no limit on the count; the refusal has to come from GuiStringTableXml.
  ASSERT_TRUE(tooMany);
  EXPECT_FALSE(GuiStringTableXml(*tooMany, &error));
  EXPECT_NE(error.find("takes 256"), std::string::npos);
}

}  // namespace
}  // namespace imagegen
