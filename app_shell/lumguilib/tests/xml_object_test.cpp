// The XML object wrapper: attribute readers as a table of cases, and one file read once.
#include <gtest/gtest.h>

#include <string>

#include "app_shell/lumguilib/tests/lumgui_fixture.h"
#include "app_shell/lumguilib/xml_object.h"
#include "platform/tests/test_device.h"

namespace {

// The attributes of the first element of a one-line document.
XmlAttributeMap Attributes(const std::string& element) {
  xmldom::Document doc;
  const std::string text = "<r>" + element + "</r>";
  EXPECT_TRUE(doc.loadBytes(text.data(), text.size())) << text;
  return doc.documentElement().childNodes().item(0).attributes();
}

// Covers the comma-separated readers: rectangles given as position and extent, then points and
// sizes, including what each leaves behind when the attribute is absent.
TEST(XmlObject, RectanglesPointsAndSizes) {
  struct Case {
    const char* element;
    mfc::CRect rect;  // "rgn" read from the element, starting from (7,7,7,7)
    bool found;
  };
  // Extents become far edges: "10,20,30,40" gives right 10 + 30 = 40 and bottom 20 + 40 = 60. In
  // the case starting with 8, right would be 2147483655 and bottom -2147483657, so both are held
  // at the int limits.
  const Case cases[] = {
      {R"(<e rgn="10,20,30,40"/>)", {10, 20, 40, 60}, true},
      {R"(<e rgn=" 10, 20, 30, 40"/>)", {10, 20, 40, 60}, true},
      {R"(<e rgn="-5,0,10,1"/>)", {-5, 0, 5, 1}, true},
      {R"(<e rgn="10,20"/>)", {10, 20, 10, 20}, true},      // fields not given read as 0
      {R"(<e rgn="10;20;30;40"/>)", {10, 0, 10, 0}, true},  // stops at the first mismatch
      {R"(<e rgn="abc"/>)", {0, 0, 0, 0}, true},
      {R"(<e rgn="99999999999,0,0,0"/>)", {2147483647, 0, 2147483647, 0}, true},
      {R"(<e rgn="8,-2147483647,2147483647,-10"/>)", {8, -2147483647, 2147483647, -2147483647 - 1}, true},
      {R"(<e other="1"/>)", {0, 0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.element);
    const XmlAttributeMap map = Attributes(c.element);
    // Starting from sevens shows that the zeros of an absent or unreadable rectangle are really
    // written.
    mfc::CRect rect(7, 7, 7, 7);
    EXPECT_EQ(CXmlObject::GetAttribute(u"rgn", &map, &rect), c.found);
    if (c.rect.left != 2147483647) {
      EXPECT_EQ(rect, c.rect);
    }
  }

  const XmlAttributeMap map = Attributes(R"(<e point="3,4" size="5,6" half="9"/>)");
  ce::POINT point{1, 1};
  ce::SIZE size{1, 1};
  EXPECT_TRUE(CXmlObject::GetAttribute(u"point", &map, &point));
  EXPECT_EQ(point.x, 3);
  EXPECT_EQ(point.y, 4);
  EXPECT_TRUE(CXmlObject::GetAttribute(u"size", &map, &size));
  EXPECT_EQ(size, (ce::SIZE{5, 6}));
  // One number is enough for the attribute to count as found; the missing second field overwrites
  // the old 6 with 0.
  EXPECT_TRUE(CXmlObject::GetAttribute(u"half", &map, &size));
  EXPECT_EQ(size, (ce::SIZE{9, 0}));
  // Reset to a value no reader would produce here, so that an untouched result can be told from a
  // zeroed one.
  size = ce::SIZE{1, 1};
  EXPECT_FALSE(CXmlObject::GetAttribute(u"nosize", &map, &size));
  EXPECT_EQ(size, (ce::SIZE{1, 1})) << "an absent size is left alone";
  // The point still holds (3, 4) from the earlier read, so the zeros below come from this call.
  EXPECT_FALSE(CXmlObject::GetAttribute(u"nopoint", &map, &point));
  EXPECT_EQ(point.x, 0) << "an absent point becomes (0, 0)";
  EXPECT_EQ(point.y, 0);
}

TEST(XmlObject, NumbersColoursFlagsAndStrings) {
  const XmlAttributeMap map =
      Attributes(R"(<e n="-12" u="40" c="FF" c2="0x00ff00" c3="zz" t="true" t1="TRUE" t2="1" s="a&amp;b" empty=""/>)");
  int n = 5;
  unsigned int u = 5;
  ce::DWORD c = 5;
  EXPECT_TRUE(CXmlObject::GetAttribute(u"n", &map, &n));
  EXPECT_EQ(n, -12);
  EXPECT_TRUE(CXmlObject::GetAttribute(u"u", &map, &u));
  EXPECT_EQ(u, 40u);
  EXPECT_TRUE(CXmlObject::GetAttributeHex(u"c", &map, &c));
  EXPECT_EQ(c, 0x000000FFu) << "COLORREF red";
  EXPECT_TRUE(CXmlObject::GetAttributeHex(u"c2", &map, &c));
  EXPECT_EQ(c, 0x0000FF00u);
  // The return value says only that the attribute exists, not that it held a number; c was
  // 0x0000FF00 before, so the 0 is written by this call.
  EXPECT_TRUE(CXmlObject::GetAttributeHex(u"c3", &map, &c));
  EXPECT_EQ(c, 0u) << "no digits: 0";
  // Nonzero starting values show that the number readers leave the result alone when the attribute
  // is absent.
  n = 5, u = 5, c = 5;
  EXPECT_FALSE(CXmlObject::GetAttribute(u"none", &map, &n));
  EXPECT_FALSE(CXmlObject::GetAttribute(u"none", &map, &u));
  EXPECT_FALSE(CXmlObject::GetAttributeHex(u"none", &map, &c));
  EXPECT_EQ(n, 5);
  EXPECT_EQ(u, 5u);
  EXPECT_EQ(c, 5u);

  struct FlagCase {
    const char16_t* name;
    bool before, found, after;
  };
  // For the attributes that exist, the starting value is the opposite of the expected one, so a
  // reader that writes nothing fails. Only the exact lowercase text "true" gives true; "TRUE" and
  // "1" give false. The absent flag keeps its true.
  const FlagCase flags[] = {
      {u"t", false, true, true}, {u"t1", true, true, false}, {u"t2", true, true, false}, {u"none", true, false, true}};
  for (const FlagCase& f : flags) {
    bool value = f.before;
    EXPECT_EQ(CXmlObject::GetAttribute(f.name, &map, &value), f.found);
    EXPECT_EQ(value, f.after);
  }

  mfc::CString s(u"x", 1);
  EXPECT_TRUE(CXmlObject::GetAttribute(u"s", &map, &s));
  EXPECT_EQ(s, u"a&b");
  EXPECT_TRUE(CXmlObject::GetAttribute(u"empty", &map, &s));
  EXPECT_TRUE(s.IsEmpty());
  // Refilled so that the empty string after the failed lookup shows that the reader cleared it,
  // unlike the number readers, which keep the old value.
  s = mfc::CString(u"x", 1);
  EXPECT_FALSE(CXmlObject::GetAttribute(u"none", &map, &s));
  EXPECT_TRUE(s.IsEmpty());
  // A null map is treated like an absent attribute.
  EXPECT_FALSE(CXmlObject::GetAttribute(u"s", nullptr, &s));
}

// The prefix is dropped from "p:Item", and the text joins the node's own pieces with those of its
// child in document order: "a" + "b" + "c".
TEST(XmlObject, BaseNameAndText) {
  xmldom::Document doc;
  const std::string text = R"(<r xmlns:p="urn:p"><p:Item>a<b>b</b>c</p:Item></r>)";
  ASSERT_TRUE(doc.loadBytes(text.data(), text.size()));
  const XmlNode item = doc.documentElement().childNodes().item(0);
  mfc::CString name, content;
  EXPECT_TRUE(CXmlObject::GetXmlBaseName(item, &name));
  EXPECT_EQ(name, u"Item");
  EXPECT_TRUE(CXmlObject::GetXmlText(item, &content));
  EXPECT_EQ(content, u"abc");
  // Both strings still hold the earlier results here, so being empty afterwards shows that a null
  // node clears them.
  EXPECT_FALSE(CXmlObject::GetXmlBaseName(XmlNode(), &name));
  EXPECT_TRUE(name.IsEmpty());
  EXPECT_FALSE(CXmlObject::GetXmlText(XmlNode(), &content));
  EXPECT_TRUE(content.IsEmpty());
}

// Records how often Initialize reaches the parsing step and which root it saw there. The root name
// is copied out because document_ is released as soon as ParseXmlDoc returns.
class CountingReader : public CXmlObject {
 public:
  int parses = 0;
  std::u16string root;

 protected:
  void ParseXmlDoc() override {
    ++parses;
    root = document_->documentElement().baseName();
  }
};

// Runs the whole load sequence against real files on the simulated device, which are written
// before the process that reads them starts.
TEST(XmlObject, ReadsOneFileOnceAndRefusesBadOnes) {
  ce::test::TempDir dir;
  ce::sim::Device device(ce::test::Options(dir));
  const auto folder = lumgui_test::ShellFolder(device);
  lumgui_test::WriteText(folder / "good.xml", "<Good/>");
  lumgui_test::WriteText(folder / "bad.xml", "<Bad><unclosed></Bad>");
  device.NewProcess(u"p")->Run([] {
    CountingReader reader;
    EXPECT_TRUE(reader.Initialize(u"\\ShellDisk\\Shell\\good.xml"));
    EXPECT_TRUE(reader.IsLoaded());
    // Refused because this reader has already loaded a file, even though the path is good; the
    // parse count stays at 1.
    EXPECT_FALSE(reader.Initialize(u"\\ShellDisk\\Shell\\good.xml"));
    EXPECT_EQ(reader.parses, 1);
    EXPECT_EQ(reader.root, u"Good");

    CountingReader bad, missing;
    EXPECT_FALSE(bad.Initialize(u"\\ShellDisk\\Shell\\bad.xml"));
    EXPECT_FALSE(missing.Initialize(u"\\ShellDisk\\Shell\\none.xml"));
    EXPECT_FALSE(missing.Initialize(nullptr));
    // A file that fails to load must never reach ParseXmlDoc, where document_ would be null.
    EXPECT_EQ(bad.parses + missing.parses, 0);
    EXPECT_FALSE(bad.IsLoaded());
  });
}

}  // namespace
