/*
 * Checks the XML DOM layer: documents are loaded from device files, then queried with XPath or
 * walked through child lists and attributes. The fixture writes raw bytes into the device's Shell
 * directory from the host side, and a test body loads them by device path inside a process, so
 * Put() comes before Run(). Names to look up go into a query as bound variables, apart from the
 * expression text. A failed load leaves an empty document with an error text, and a missing node
 * is a null Node that converts to false.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "platform/src/text/utf.h"
#include "platform/tests/test_device.h"
#include "xmldom/xmldom.h"

namespace xmldom {
namespace {

// One document of the string-table shape; names hold quotes and apostrophes.
constexpr const char* kStrings =
    "<?xml version=\"1.0\"?>\n"
    "<StringTable>\n"
    "  <String name=\"IDS_OK\"><ENG>OK</ENG><DEU>Gr\xC3\xB6\xC3\x9F"
    "e</DEU></String>\n"
    "  <String name=\"it&apos;s\"><ENG>apostrophe</ENG></String>\n"
    "  <String name=\"say &quot;hi&quot;\"><ENG>quotes</ENG></String>\n"
    "  <String name=\"both &apos; and &quot;\"><ENG>both</ENG></String>\n"
    "  <String name=\"']|//String[@name='IDS_OK\"><ENG>literal</ENG></String>\n"
    "  <x:Item xmlns:x=\"urn:x\" id=\"7\" point=\"1,2\">a<b>b<c>c</c></b>d</x:Item>\n"
    "</StringTable>\n";

class XmlDomTest : public ::testing::Test {
 protected:
  XmlDomTest() : device_(ce::test::Options(dir_)) {
    std::filesystem::create_directories(device_.FileSystemRoot() / "ShellDisk" / "Shell");
  }
  void Put(const std::string& name, const std::string& bytes) {
    // The stream is a temporary that closes at the end of this statement, so the bytes are in the
    // file before load() opens it. Binary mode keeps line ends and UTF-16 bytes unchanged.
    std::ofstream(device_.FileSystemRoot() / "ShellDisk" / "Shell" / name, std::ios::binary) << bytes;
  }
  void Run(std::function<void()> fn) { device_.NewProcess(u"p")->Run(std::move(fn)); }

  ce::test::TempDir dir_;
  ce::sim::Device device_;
};

// Encodes UTF-8 text as UTF-16 bytes with a byte order mark in front. A character beyond U+FFFF
// arrives as two units, written one after the other: U+1F600 is D83D DE00, which becomes 3D D8 00
// DE in little-endian order.
std::string Utf16(const std::string& utf8, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t c : ce::text::ToUtf16(utf8)) {
    const char hi = static_cast<char>(c >> 8), lo = static_cast<char>(c & 0xFF);
    // Built from two chars and not from a C string, because the high byte of an ASCII character is
    // zero and would end the text.
    out += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
  }
  return out;
}

struct NameCase {
  const char16_t* name;
  const char16_t* english;  // null: no node of that name exists
};

TEST_F(XmlDomTest, BoundNameFindsExactlyItsOwnNode) {
  Put("StringTable.xml", kStrings);
  // Some of these names would change the query if they were pasted between quotes: x' or '1'='1
  // would then match all String nodes. Bound as $name they are compared as plain text. A name with
  // both kinds of quote could not even be written as one XPath 1.0 literal.
  const NameCase cases[] = {
      {u"IDS_OK", u"OK"},
      {u"it's", u"apostrophe"},
      {u"say \"hi\"", u"quotes"},
      {u"both ' and \"", u"both"},
      {u"']|//String[@name='IDS_OK", u"literal"},
      {u"x' or '1'='1", nullptr},
      {u"IDS_OK' or name()='String", nullptr},
      {u"", nullptr},
  };
  Run([&] {
    Document doc;
    ASSERT_TRUE(doc.load(u"\\ShellDisk\\Shell\\StringTable.xml")) << doc.lastError();
    for (const NameCase& c : cases) {
      SCOPED_TRACE(ce::text::ToUtf8(c.name));
      const Node found = doc.selectSingleNode(u"//String[@name = $name]", {{u"name", c.name}});
      // The count catches a query that returns the right node first but matches others as well.
      EXPECT_EQ(doc.selectNodes(u"//String[@name = $name]", {{u"name", c.name}}).length(), c.english ? 1u : 0u);
      if (c.english == nullptr) {
        EXPECT_FALSE(found);
        continue;
      }
      ASSERT_TRUE(found);
      const Node eng = found.selectSingleNode(u"ENG");
      ASSERT_TRUE(eng);
      EXPECT_EQ(eng.text(), c.english);
    }
  });
}

TEST_F(XmlDomTest, ChildListsAttributesTextAndBaseName) {
  Put("t.xml", kStrings);
  Run([] {
    Document doc;
    // The file was stored as t.xml under ShellDisk, so this path loads only if device paths ignore
    // case.
    ASSERT_TRUE(doc.load(u"\\shelldisk\\shell\\T.XML"));
    const Node root = doc.selectSingleNode(u"StringTable");
    ASSERT_TRUE(root);
    EXPECT_EQ(doc.documentElement().nodeName(), u"StringTable");
    EXPECT_EQ(root.selectSingleNode(u"String/DEU").text(), u"Gr\u00F6\u00DFe");

    NodeList children = root.childNodes();
    // Whitespace between the elements does not show up as nodes: five String elements and one
    // x:Item make 6.
    EXPECT_EQ(children.length(), 6u);
    std::u16string names;
    for (Node n = children.nextNode(); n; n = children.nextNode()) names += n.baseName() + u";";
    EXPECT_EQ(names, u"String;String;String;String;String;Item;");
    EXPECT_FALSE(children.nextNode());
    // The cursor stays at the end, giving null nodes, until it is set back to the first child.
    children.reset();
    EXPECT_EQ(children.nextNode().attributes().getNamedItem(u"name").text(), u"IDS_OK");

    // Counts from zero and does not depend on the cursor, which has just moved past the first
    // child.
    const Node item = children.item(5);
    EXPECT_EQ(item.nodeName(), u"x:Item");
    EXPECT_EQ(item.text(), u"abcd") << "descendant text joined in document order";
    const NamedNodeMap attributes = item.attributes();
    // The namespace declaration xmlns:x counts as an attribute beside id and point.
    EXPECT_EQ(attributes.length(), 3u);
    EXPECT_EQ(attributes.getNamedItem(u"point").text(), u"1,2");
    EXPECT_FALSE(attributes.getNamedItem(u"size"));
    EXPECT_FALSE(attributes.getNamedItem(u"POINT")) << "attribute names are case-sensitive";
    EXPECT_EQ(item.selectSingleNode(u"@id").text(), u"7");

    // Malformed expressions, unbound variables and the null node find nothing.
    EXPECT_FALSE(doc.selectSingleNode(u"//String[@name = "));
    EXPECT_FALSE(doc.selectSingleNode(u"//String[@name = $missing]"));
    // The expression is valid but yields a number, not a node set, so the list is empty.
    EXPECT_EQ(doc.selectNodes(u"count(//String)").length(), 0u);
    EXPECT_FALSE(Node().selectSingleNode(u"//String"));
    EXPECT_EQ(Node().attributes().length(), 0u);
  });
}

TEST_F(XmlDomTest, Utf8AndUtf16FilesWithByteOrderMarksLoadAlike) {
  // The declaration says UTF-16 in all four files, though two of them hold UTF-8. The byte order
  // mark, or the bytes themselves where there is none, must win over the declared name.
  const std::string body =
      "<?xml version=\"1.0\" encoding=\"UTF-16\"?><T><S n=\"\xE6\x97\xA5\">\xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"
      "</S></T>";
  Put("u8bom.xml", "\xEF\xBB\xBF" + body);
  Put("u8.xml", body);
  Put("u16le.xml", Utf16(body, false));
  Put("u16be.xml", Utf16(body, true));
  Run([] {
    for (const char16_t* path : {u"\\ShellDisk\\Shell\\u8bom.xml", u"\\ShellDisk\\Shell\\u8.xml",
                                 u"\\ShellDisk\\Shell\\u16le.xml", u"\\ShellDisk\\Shell\\u16be.xml"}) {
      SCOPED_TRACE(ce::text::ToUtf8(path));
      Document doc;
      ASSERT_TRUE(doc.load(path)) << doc.lastError();
      const Node s = doc.selectSingleNode(u"/T/S[@n = $n]", {{u"n", u"\u65E5"}});
      ASSERT_TRUE(s);
      EXPECT_EQ(s.text(), u"\u65E5\u672C \U0001F600");
    }
  });
}

TEST_F(XmlDomTest, MissingTruncatedAndMalformedFilesFailCleanly) {
  const std::string whole = kStrings;
  Put("truncated.xml", whole.substr(0, whole.size() / 2));
  Put("truncated16.xml", Utf16(whole, false).substr(0, whole.size() + 1));  // odd cut, mid unit
  Put("empty.xml", "");
  Put("bom_only.xml", "\xFF\xFE");
  Put("two_roots.xml", "<a/><b/>");
  // The length is given because the data ends in two zero bytes; without it the string would stop
  // after 8 bytes.
  Put("binary.xml", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  Run([] {
    for (const char16_t* path :
         {u"\\ShellDisk\\Shell\\none.xml", u"\\NoDisk\\none.xml", u"\\ShellDisk\\Shell\\truncated.xml",
          u"\\ShellDisk\\Shell\\truncated16.xml", u"\\ShellDisk\\Shell\\empty.xml", u"\\ShellDisk\\Shell\\bom_only.xml",
          u"\\ShellDisk\\Shell\\two_roots.xml", u"\\ShellDisk\\Shell\\binary.xml"}) {
      SCOPED_TRACE(ce::text::ToUtf8(path));
      Document doc;
      EXPECT_FALSE(doc.load(path));
      EXPECT_FALSE(doc.lastError().empty());
      EXPECT_FALSE(doc.documentElement());
      EXPECT_FALSE(doc.selectSingleNode(u"//String"));
    }
  });
}

TEST_F(XmlDomTest, NodesKeepTheirDocumentAlive) {
  // Declared outside the process body, so its text is read after both the Document and the run
  // that found the node have ended.
  Node kept;
  Put("t.xml", kStrings);
  Run([&] {
    auto doc = std::make_unique<Document>();
    ASSERT_TRUE(doc->load(u"\\ShellDisk\\Shell\\t.xml"));
    kept = doc->selectSingleNode(u"//String[@name = $n]/ENG", {{u"n", u"it's"}});
    doc.reset();
  });
  EXPECT_EQ(kept.text(), u"apostrophe");
}

}  // namespace
}  // namespace xmldom
