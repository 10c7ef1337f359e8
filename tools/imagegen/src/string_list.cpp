/*
 * Parses the text of a string list into entries and picks an entry's text for a language. The
 * parser accepts only tags from AllLanguageTags and gives each entry an ENG text, which TextFor
 * relies on as its fallback. The language tables are matched by position, so their order is part
 * of the data.
 */
#include "tools/imagegen/src/string_list.h"

#include <algorithm>
#include <sstream>

#include "tools/imagegen/src/manifest.h"

namespace imagegen {
namespace {

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return {};
  // The carriage return is stripped only at the end, where std::getline leaves it on lines ending
  // in CRLF.
  const size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

const std::vector<std::string>& AllLanguageTags() {
  // Positions matter: ShellLanguageTags cuts a range by index and PlayerLanguageNames runs
  // parallel, so a new tag needs changes there too.
  static const std::vector<std::string> tags{"ENG", "FRA", "DEU", "ITA", "ESP", "NLD", "PTG", "DAN", "SVE", "NOR",
                                             "FIN", "ELL", "TRK", "CSY", "PLK", "HUN", "RUS", "ARA", "SKY", "SLV",
                                             "HRV", "ROM", "BGR", "PTB", "JPN", "CHT", "CHS", "THA", "MSL", "IND"};
  return tags;
}

const std::vector<std::string>& ShellLanguageTags() {
  static const std::vector<std::string> tags = [] {
    std::vector<std::string> t;
    const auto& all = AllLanguageTags();
    for (size_t i = 0; i < all.size(); ++i) {
      // Leaves out ARA (17) to PTB (23), so 23 of the 30 tags remain and JPN moves from index 24
      // to 17.
      if (i < 17 || i > 23) t.push_back(all[i]);
    }
    return t;
  }();
  return tags;
}

const std::vector<std::string>& PlayerLanguageNames() {
  // Entry i names the tag at index i of AllLanguageTags; "Portuguese - Brazil" and PTB are both at
  // 23.
  static const std::vector<std::string> names{"English",
                                              "French",
                                              "German",
                                              "Italian",
                                              "Spanish",
                                              "Dutch",
                                              "Portuguese",
                                              "Danish",
                                              "Swedish",
                                              "Norwegian",
                                              "Finnish",
                                              "Greek",
                                              "Turkish",
                                              "Czech",
                                              "Polish",
                                              "Hungarian",
                                              "Russian",
                                              "Arabic",
                                              "Slovak",
                                              "Slovenian",
                                              "Croatian",
                                              "Romanian",
                                              "Bulgarian",
                                              "Portuguese - Brazil",
                                              "Japan",
                                              "Chinese - Taiwan",
                                              "Chinese - PRC",
                                              "Thai",
                                              "Malay - Malaysia",
                                              "Indonesia"};
  return names;
}

std::vector<const StringEntry*> StringList::Of(const std::string& table) const {
  // Keeps the list's order. The pointers refer into entries, so they become invalid if the list is
  // destroyed or entries reallocates.
  std::vector<const StringEntry*> out;
  for (const auto& e : entries) {
    if (e.table == table) out.push_back(&e);
  }
  return out;
}

const StringEntry* StringList::Find(const std::string& table, const std::string& name) const {
  for (const auto& e : entries) {
    if (e.table == table && e.name == name) return &e;
  }
  return nullptr;
}

std::optional<std::string> TextFor(const StringEntry& e, const std::string& tag) {
  if (auto it = e.texts.find(tag); it != e.texts.end()) return it->second;
  // An exact entry reports a missing translation instead of showing English in its place.
  if (e.exact) return std::nullopt;
  return e.texts.at("ENG");
}

std::optional<StringList> ParseStringList(const std::string& text, std::string* error) {
  StringList list;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  const auto& tags = AllLanguageTags();
  // The first bad line ends the parse without a partial list. The number counts blank and comment
  // lines too, so it matches an editor's.
  auto fail = [&](const std::string& why) -> std::optional<StringList> {
    if (error != nullptr) *error = "strings line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed[0] == '#') continue;
    std::vector<std::string> fields = SplitList(line, '|');
    if (fields.size() < 2) return fail("expected TABLE NAME | ENG text");
    StringEntry e;
    std::istringstream head(fields[0]);
    head >> e.table >> e.name;
    if (e.table != "shell" && e.table != "gui" && e.table != "player") return fail("unknown table " + e.table);
    if (e.name.empty() || e.name.find('\'') != std::string::npos) return fail("missing or unusable name");
    // Set before the other fields are read, so every entry has the ENG text that TextFor fetches
    // with at(), which throws if the key is absent.
    e.texts["ENG"] = Trim(fields[1]);
    for (size_t i = 2; i < fields.size(); ++i) {
      const std::string f = Trim(fields[i]);
      if (f == "@exact") {
        e.exact = true;
        continue;
      }
      const size_t eq = f.find('=');
      // A field without "=" gets an empty tag, which is not in the list, so it fails below and eq
      // + 1 is never computed from npos. Only the first "=" splits: "FRA=a=b" gives "a=b". A
      // repeated tag replaces the earlier text.
      const std::string tag = eq == std::string::npos ? "" : f.substr(0, eq);
      if (std::find(tags.begin(), tags.end(), tag) == tags.end()) return fail("unknown language tag in \"" + f + "\"");
      e.texts[tag] = f.substr(eq + 1);
    }
    // Runs after all fields are read, so it covers the English text as well. size() counts bytes,
    // so a two-byte UTF-8 letter counts twice.
    for (const auto& [tag, t] : e.texts) {
      if (t.size() > 511) return fail(e.name + ": text longer than 511 characters");
      if (e.table == "player" && (t.find('\t') != std::string::npos || t.empty()))
        return fail(e.name + ": player texts must be one non-empty field");
    }
    // Checked before the entry is added, so it can't match itself. The same name may appear in
    // different tables.
    if (list.Find(e.table, e.name) != nullptr) return fail(e.name + " listed twice in " + e.table);
    list.entries.push_back(std::move(e));
  }
  return list;
}

}  // namespace imagegen
