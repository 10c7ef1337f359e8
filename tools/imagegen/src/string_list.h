// The master string list: every text of the shell's table, the phone/contacts table and the
// video player's language files, with the translations that exist.
//
//   TABLE NAME | ENG text | TAG=text | ... [| @exact]
// TABLE is shell, gui or player. Languages without a translation get the English text, as a
// person of that language would rather read it than a marked stand-in; @exact leaves them out
// instead.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace imagegen {

struct StringEntry {
  std::string table;
  std::string name;
  std::map<std::string, std::string> texts;  // tag -> text; "ENG" always present
  bool exact = false;
};

struct StringList {
  std::vector<StringEntry> entries;
  std::vector<const StringEntry*> Of(const std::string& table) const;
  const StringEntry* Find(const std::string& table, const std::string& name) const;
};

std::optional<StringList> ParseStringList(const std::string& text, std::string* error);

// The 30 language tags in index order (the shell's table leaves 17-23 out).
const std::vector<std::string>& AllLanguageTags();
const std::vector<std::string>& ShellLanguageTags();
// The player's language file names (without ".txt") in index order.
const std::vector<std::string>& PlayerLanguageNames();

// The text of an entry in a language: its own, else the English one (or none for an @exact
// entry).
std::optional<std::string> TextFor(const StringEntry& e, const std::string& tag);

}  // namespace imagegen
