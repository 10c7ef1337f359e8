// The XML text parser: structure, texts, entities, CDATA, skipped nodes, cursor moves and the
// error texts.
#include <gtest/gtest.h>

#include <string>

#include "app_shell/shellcommon/xml_text_parser.h"

namespace {

TEST(XmlTextParser, WalksChildrenInOrder) {
  CXmlTextParser p;
  ASSERT_TRUE(p.ParseDocument(u"<a><b>x</b><c/></a>"));
  ASSERT_TRUE(p.FindChildElement(u"b"));  // finds the root a first
  EXPECT_EQ(p.GetTagName(p.GetCurrent()), u"a");
  EXPECT_EQ(p.GetChildText(), u"x");
  ASSERT_TRUE(p.FindChildElement(u"c"));
  EXPECT_EQ(p.GetChildText(), u"");
  EXPECT_FALSE(p.FindChildElement(u"b"));       // b lies before c
  EXPECT_EQ(p.GetTagName(p.GetChild()), u"c");  // a failed search leaves the cursor

  // A fresh parser can jump straight over b to c, but b is then behind the cursor: searches run
  // forward along the sibling links and do not wrap round.
  CXmlTextParser q;
  ASSERT_TRUE(q.ParseDocument(u"<a><b>x</b><c/></a>"));
  ASSERT_TRUE(q.FindChildElement(u"c"));
  EXPECT_FALSE(q.FindChildElement(u"b"));
}

TEST(XmlTextParser, EntersAndLeavesElements) {
  CXmlTextParser p;
  ASSERT_TRUE(p.ParseDocument(u"<r><x><y>1</y><y>2</y></x><z>3</z></r>"));
  // Entering needs both a current element and a chosen child, and ParseDocument sets neither.
  EXPECT_FALSE(p.EnterElement());  // no current element yet
  ASSERT_TRUE(p.FindChildElement(u"x"));
  ASSERT_TRUE(p.EnterElement());
  EXPECT_EQ(p.GetTagName(p.GetCurrent()), u"x");
  ASSERT_TRUE(p.FindChildElement(u"y"));
  EXPECT_EQ(p.GetChildText(), u"1");
  ASSERT_TRUE(p.FindChildElement(u"y"));
  EXPECT_EQ(p.GetChildText(), u"2");
  EXPECT_FALSE(p.FindChildElement(u"y"));
  // Leaving x makes it the current child of r again, so the next child search continues behind x
  // instead of starting over.
  ASSERT_TRUE(p.LeaveElement());
  EXPECT_EQ(p.GetTagName(p.GetCurrent()), u"r");
  ASSERT_TRUE(p.FindChildElement(u"z"));  // searched after x
  EXPECT_EQ(p.GetChildText(), u"3");
  EXPECT_FALSE(p.LeaveElement());     // at the top
  EXPECT_FALSE(p.FindElement(u"r"));  // the root has no sibling
}

// Each document is reduced to the text of its root. The rows cover the five named entities,
// unknown and numeric ones that stay as written, CDATA, and markup that must be stepped over
// before the root or inside its start tag.
TEST(XmlTextParser, Texts) {
  const struct {
    std::u16string doc, text;
  } cases[] = {
      {u"<a>1 &lt; 2 &amp;&amp; x</a>", u"1 < 2 && x"},
      {u"<a>&unknown;</a>", u"&unknown;"},
      {u"<a>&#65;&quot;&apos;&gt;</a>", u"&#65;\"'>"},
      {u"<a>&amp</a>", u"&amp"},              // an entity must fit before the end tag
      {u"<a> <![CDATA[<b>]]> </a>", u"<b>"},  // no decoding, blanks around dropped
      {u"<a><![CDATA[&lt;]]></a>", u"&lt;"},
      {u"<a> two  words </a>", u" two  words "},
      {u"<?xml version=\"1.0\"?><!-- note --><a/>", u""},
      {u"<!DOCTYPE a [<!ENTITY e \"v\">]><a>t</a>", u"t"},
      {u"<a x=\"1>\">t</a>", u"t"},  // a '>' inside a quoted value does not end the tag
      {u"<a x='>' y=\"/>\"/>", u""},
      {u"<a x=\"1\"/>", u""},
  };
  for (const auto& c : cases) {
    CXmlTextParser p;
    ASSERT_TRUE(p.ParseDocument(c.doc)) << std::string(c.doc.begin(), c.doc.end());
    // A null tag matches any element, so the root is taken whatever it is called.
    ASSERT_TRUE(p.FindElement(nullptr));
    EXPECT_EQ(p.GetElementText(p.GetCurrent()), c.text) << std::string(c.doc.begin(), c.doc.end());
  }
}

// A name must match in full in both directions: ab is not taken for a, nor a for ab. End tags go
// through the same comparison, which the last two documents check.
TEST(XmlTextParser, TagNamesCompareWhole) {
  CXmlTextParser p;
  ASSERT_TRUE(p.ParseDocument(u"<r><ab>1</ab><a>2</a></r>"));
  ASSERT_TRUE(p.FindChildElement(u"a"));
  EXPECT_EQ(p.GetChildText(), u"2");
  CXmlTextParser q;
  ASSERT_TRUE(q.ParseDocument(u"<r><a>1</a></r>"));
  EXPECT_FALSE(q.FindChildElement(u"ab"));
  EXPECT_FALSE(CXmlTextParser().ParseDocument(u"<ab></a>"));
  EXPECT_FALSE(CXmlTextParser().ParseDocument(u"<a></ab>"));
}

TEST(XmlTextParser, ErrorTexts) {
  std::u16string deep;
  // The loop runs 130 times for a limit of 128. The root has depth 0, so the last start tag has
  // depth 129, the first one refused.
  for (int i = 0; i <= CXmlTextParser::kMaxDepth + 1; ++i) deep += u"<e>";
  const struct {
    std::u16string doc, error;
  } cases[] = {
      {u"<a>text", u"Element tag not found"},
      {u"no markup", u"Element tag not found"},
      {u"<a>text<", u"Abrupt end within tag"},
      {u"<\"a\">x</a>", u"Tag starts with quote"},
      {u"<a><!-- open</a>", u"Invalid node"},
      {u"<a><?pi</a>", u"Invalid node"},
      {u"<a", u"End of tag not found"},
      {u"<a><b></a>", u"End tag does not correspond to b"},
      {u"<a></a", u"End tag not completed for element a"},
      {u"<a></", u"End tag not completed for element a"},
      {deep, u"Elements nested too deeply"},
  };
  for (const auto& c : cases) {
    CXmlTextParser p;
    EXPECT_FALSE(p.ParseDocument(c.doc)) << std::string(c.doc.begin(), c.doc.end());
    EXPECT_EQ(p.GetError(), c.error) << std::string(c.doc.begin(), c.doc.end());
    // A failed parse must leave nothing to walk, even if some elements were read before the error.
    EXPECT_FALSE(p.FindElement(nullptr));  // an empty tree
    EXPECT_FALSE(p.FindChildElement(nullptr));
  }
  CXmlTextParser p;
  // Null and empty text both fail.
  EXPECT_FALSE(p.ParseDocument(static_cast<const char16_t*>(nullptr)));
  EXPECT_FALSE(p.ParseDocument(u""));
}

TEST(XmlTextParser, GrowsItsTableForManyElements) {
  // The document has 3 + 500 * 8 + 4 = 4007 characters, so the table starts with 4007 / 64 + 8 =
  // 70 records and must grow several times while the 501 elements are being read.
  std::u16string doc = u"<r>";
  for (int i = 0; i < 500; ++i) doc += u"<i>" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) + u"</i>";
  doc += u"</r>";
  CXmlTextParser p;
  ASSERT_TRUE(p.ParseDocument(doc));
  int n = 0;
  std::u16string last;
  // Each search starts behind the child found last, so the loop visits the children once in
  // document order and ends when no sibling is left.
  while (p.FindChildElement(u"i")) {
    ++n;
    last = p.GetChildText();
  }
  EXPECT_EQ(n, 500);
  EXPECT_EQ(last, u"f");  // 499 % 26 = 5
}

}  // namespace
