// Every path, string name, text name, template name and picture id that a program names is
// in the generated image. The needs come from tools/imagegen/needs/*.txt and from every
// image_needs.txt beside a program's sources (see needs/README.md); "scan" folders have their
// string literals that name data files checked as well.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>

#include "tools/imagegen/src/manifest.h"
#include "tools/imagegen/src/string_list.h"
#include "tools/imagegen/tests/image_test_support.h"
#include "xmldom/xmldom.h"

namespace imagegen {
namespace {

namespace fs = std::filesystem;
using test::ReadAll;
using test::ReadBytes;

// Collects the names that programs depend on and looks each one up in a freshly built image.
// NeedsLists finds the list files, ReadNeeds turns their lines into Need records, and the main
// test sorts them by kind against sets read back from the image's tables and folders. A "scan"
// need goes on to DataFileLiterals, which pulls file names out of source code. A separate test
// compares the string list with the languages that the shell's configuration offers, without
// building an image.
struct Need {
  // The source is the list's path and line number, carried along so that a failure points to the
  // line that asked for the name.
  std::string kind, name, source;
};

// Gathers the .txt files directly in the needs folder, then walks the whole source tree for files
// called image_needs.txt.
std::vector<fs::path> NeedsLists() {
  const fs::path root(NAV_SOURCE_DIR);
  std::vector<fs::path> lists;
  for (const auto& e : fs::directory_iterator(root / "tools/imagegen/needs")) {
    if (e.path().extension() == ".txt") lists.push_back(e.path());
  }
  // An explicit iterator is used because disable_recursion_pending is a member of it, which a
  // range-based loop would hide.
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    if (it->is_directory() && (name == "build" || name.front() == '.')) {
      // Keeps the walk out of build output and hidden folders. The continue still advances the
      // iterator, but it no longer descends into this folder.
      it.disable_recursion_pending();
      continue;
    }
    if (name == "image_needs.txt") lists.push_back(it->path());
  }
  // Directory order is unspecified, so sorting keeps the order of the failures the same from run
  // to run.
  std::sort(lists.begin(), lists.end());
  return lists;
}

// A line holds one kind and then any number of names split at white space, so a name cannot
// contain a space. "file \a.png \b.wav" gives two needs with the same source.
std::vector<Need> ReadNeeds(const fs::path& list) {
  static const std::set<std::string> kKinds{"file",    "string", "text", "template",
                                            "picture", "player", "scan", "created"};
  std::vector<Need> needs;
  std::istringstream in(ReadAll(list));
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    std::istringstream words(line);
    std::string kind, name;
    // The extraction fails on a blank line, so kind[0] is read just when there is a word.
    if (!(words >> kind) || kind[0] == '#') continue;
    const std::string where = fs::relative(list, NAV_SOURCE_DIR).string() + ":" + std::to_string(number);
    // An unknown kind fails the test but does not stop the reading. Its names are still returned
    // and then match no branch of the main check.
    EXPECT_EQ(kKinds.count(kind), 1u) << where << ": unknown kind " << kind;
    while (words >> name) needs.push_back({kind, name, where});
  }
  return needs;
}

// String literals of a program's sources that end in a data-file extension, as written
// (escapes undone), with the file that holds them.
std::vector<std::pair<std::string, std::string>> DataFileLiterals(const fs::path& folder) {
  // The extension must stand right before the closing quote. A backslash and the character after
  // it are taken as a pair, so an escaped quote does not end the literal. Group 1 is the text
  // without prefix and quotes.
  static const std::regex kLiteral(
      R"re((?:u8|u|L)?"((?:[^"\\\n]|\\.)*\.(?:png|bmp|wav|xml|ini|cfg|fdf|txt|dat|db|bin|inf|reg))")re",
      std::regex::icase);
  std::vector<std::pair<std::string, std::string>> out;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().filename().string();
    // File names in test code are fixtures, not things a program needs from the image.
    if (it->is_directory() && (name == "tests" || name == "fuzz" || name == "testdata")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string ext = it->path().extension().string();
    if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".cc")) continue;
    // The match iterators point into this string, so it has to live as long as the loop below.
    const std::string text = ReadAll(it->path());
    for (std::sregex_iterator m(text.begin(), text.end(), kLiteral), end; m != end; ++m) {
      std::string literal;
      const std::string raw = (*m)[1];
      // Drops each backslash and keeps the character after it, so a doubled backslash in the
      // source becomes one.
      for (size_t i = 0; i < raw.size(); ++i)
        literal.push_back(raw[i] == '\\' && i + 1 < raw.size() ? raw[++i] : raw[i]);
      if (literal.find('%') != std::string::npos) continue;  // a format, filled at run time
      out.emplace_back(literal, fs::relative(it->path(), NAV_SOURCE_DIR).string());
    }
  }
  return out;
}

// Returns the distinct texts of the nodes that the XPath selects. A table that does not load is
// reported as a failure here.
std::set<std::string> Names(const fs::path& xml, const std::u16string& xpath) {
  xmldom::Document doc;
  const Bytes b = ReadBytes(xml);
  EXPECT_TRUE(doc.loadBytes(b.data(), b.size())) << xml;
  std::set<std::string> out;
  xmldom::NodeList list = doc.selectNodes(xpath);
  for (size_t i = 0; i < list.length(); ++i) {
    const std::u16string v = list.item(i).text();
    // Each UTF-16 unit is narrowed to one char, so ASCII names are the ones that come through
    // unchanged.
    out.insert(std::string(v.begin(), v.end()));
  }
  return out;
}

// Reads the image back into one set per kind of need, then goes through the needs. Missing names
// are reported with EXPECT, so one run shows all of them.
TEST(ManifestCheck, TheImageHoldsEverythingTheProgramsName) {
  test::TempDir dir("check");
  ASSERT_EQ(BuildImage(test::Sources(), kProfileConfigured, dir.path()), "");
  // Device paths of the image, lower case; base names for the literal scan.
  std::set<std::string> paths, baseNames;
  for (const char* top : {"fs", "card"}) {
    for (const auto& e : fs::recursive_directory_iterator(dir.path() / top)) {
      std::string rel = fs::relative(e.path(), dir.path() / top).generic_string();
      std::replace(rel.begin(), rel.end(), '/', '\\');
      paths.insert(Lower((std::string(top) == "card" ? "\\sdmmc\\" : "\\") + rel));
      baseNames.insert(Lower(e.path().filename().string()));
    }
  }
  const fs::path shell = dir.path() / "fs/ShellDisk/Shell";
  const std::set<std::string> strings = Names(shell / "StringTable.xml", u"//String/@name");
  const std::set<std::string> texts = Names(shell / "resources/StringTable2.xml", u"/*/*/@name");
  const std::set<std::string> templates = Names(shell / "resources/LayoutTable.xml", u"/*/*/*[name() != 'font']/@name");
  const std::set<std::string> pictures = Names(shell / "resources/ImageTable.xml", u"/*/*/*/@id");
  std::set<std::string> playerIds;
  {
    const Bytes english = ReadBytes(dir.path() / "fs/ShellDisk/VideoPlayer/Skin/English.txt");
    std::string line;
    // Skips the byte order mark and takes the low byte of each UTF-16 unit, which is enough for
    // ids in ASCII.
    for (size_t i = 2; i + 1 < english.size(); i += 2) {
      const char c = static_cast<char>(english[i]);
      if (c == '\t') playerIds.insert(line);
      // After a tab the line restarts with that tab, so later fields cannot pass for ids. For
      // "12", tab, "Open", tab the set gets "12" and then a tab followed by "Open", which no need
      // can equal because needs hold no white space.
      line = (c == '\n') ? "" : (c == '\t' ? "\t" : line + c);
    }
  }

  std::vector<Need> needs;
  for (const fs::path& list : NeedsLists()) {
    auto more = ReadNeeds(list);
    needs.insert(needs.end(), more.begin(), more.end());
  }
  // Filled before the check starts, so a file that one list declares as created also covers scans
  // asked for by another list.
  std::set<std::string> created;
  for (const Need& n : needs) {
    if (n.kind == "created") created.insert(Lower(n.name));
  }
  int checked = 0;
  for (const Need& n : needs) {
    ++checked;
    if (n.kind == "file") {
      // Both sides are lower case, so a program may spell the path in any case.
      EXPECT_EQ(paths.count(Lower(NormalisePath(n.name))), 1u) << n.source << ": the image lacks " << n.name;
    } else if (n.kind == "string") {
      EXPECT_EQ(strings.count(n.name), 1u) << n.source << ": StringTable.xml lacks " << n.name;
    } else if (n.kind == "text") {
      EXPECT_EQ(texts.count(n.name), 1u) << n.source << ": StringTable2.xml lacks " << n.name;
    } else if (n.kind == "template") {
      EXPECT_EQ(templates.count(n.name), 1u) << n.source << ": LayoutTable.xml lacks " << n.name;
    } else if (n.kind == "picture") {
      EXPECT_EQ(pictures.count(n.name), 1u) << n.source << ": ImageTable.xml lacks " << n.name;
    } else if (n.kind == "player") {
      EXPECT_EQ(playerIds.count(n.name), 1u) << n.source << ": English.txt lacks text " << n.name;
    } else if (n.kind == "scan") {
      const fs::path folder = fs::path(NAV_SOURCE_DIR) / n.name;
      if (!fs::is_directory(folder)) continue;  // the folder moved: its list moves with it
      for (const auto& [literal, file] : DataFileLiterals(folder)) {
        // A scan compares base names without their folders: a literal ending in \Click_08.wav
        // looks for click_08.wav. Names listed as created therefore have to be bare file names
        // too.
        const std::string base = Lower(BaseName(literal));
        EXPECT_TRUE(baseNames.count(base) == 1 || created.count(base) == 1)
            << file << " names \"" << literal << "\", which the image lacks (add it to the manifest, or list it as "
            << "created in " << n.source << ")";
      }
    }
  }
  // Guards against a check that passes because few or no lists were found.
  EXPECT_GT(checked, 300);
}

// The scan finds names the way a program writes them, and a missing name fails the check.
// Each language the device offers (the shell's LanguageN of the default configuration) has a
// text of its own for every text that is not the same in all languages: a person never meets
// English among the words of the language chosen.
TEST(ManifestCheck, EveryOfferedLanguageHasEachText) {
  const fs::path root(NAV_SOURCE_DIR);
  std::string error;
  const auto list = ParseStringList(ReadAll(root / "tools/imagegen/strings.txt"), &error);
  ASSERT_TRUE(list) << error;
  std::istringstream ini(ReadAll(root / "tools/imagegen/files/ZUVovud.ini"));
  std::vector<std::string> offered;
  // getline leaves the CR of a CR LF file on the line, hence the optional \r.
  const std::regex languageLine(R"(^Language[0-9]+=([0-9]+)\r?$)");
  // Runs through the file until the first language line has matched, then ends at the first line
  // that does not begin with "Language", so later sections are not read.
  for (std::string line; std::getline(ini, line) && (offered.empty() || line.rfind("Language", 0) == 0);) {
    std::smatch m;
    // The number is an index into AllLanguageTags, so the order of that list matters. An index
    // past its end makes at() throw, which fails the test.
    if (std::regex_match(line, m, languageLine)) offered.push_back(AllLanguageTags().at(std::stoul(m[1].str())));
  }
  ASSERT_EQ(offered.size(), 8u);
  for (const StringEntry& e : list->entries) {
    // Exact entries are the same in all languages and need no translations.
    if (e.exact) continue;
    for (const std::string& tag : offered) {
      EXPECT_TRUE(e.texts.count(tag) != 0) << e.table << " " << e.name << " has no " << tag << " text";
    }
  }
}

TEST(ManifestCheck, ScanFindsDataFileLiterals) {
  test::TempDir dir("scan");
  // Four literals for the scan: two that it must return, a format that is dropped for its percent
  // sign, and a text without a data-file extension.
  std::ofstream(dir.path() / "prog.cpp") << "auto a = u\"\\\\ShellDisk\\\\Shell\\\\Missing.png\";\n"
                                            "auto b = L\"kor.cfg\"; auto c = \"log%d.txt\"; auto d = \"no data\";\n";
  fs::create_directories(dir.path() / "tests");
  // The same kind of literal inside a tests folder, which the scan must not enter.
  std::ofstream(dir.path() / "tests" / "t.cpp") << "auto e = \"fixture.png\";\n";
  auto found = DataFileLiterals(dir.path());
  ASSERT_EQ(found.size(), 2u);
  // A single file contributes and matches come in text order, so the positions in the result are
  // fixed.
  EXPECT_EQ(found[0].first, "\\ShellDisk\\Shell\\Missing.png");
  EXPECT_EQ(found[1].first, "kor.cfg");
}

}  // namespace
}  // namespace imagegen
