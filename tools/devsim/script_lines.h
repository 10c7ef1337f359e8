// Script files of devsim's subcommands: one "VERB ARGUMENT" a line; blank lines and lines
// whose first character (after blanks) is # are skipped.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace devsim {

// take(verb, argument, error) handles one line (argument empty when the line has none); when it
// returns false the read stops with error "FILE line N: <its error>".
using ScriptLineTaker = std::function<bool(const std::string& verb, const std::string& argument, std::string& error)>;
bool ReadScriptLines(const std::filesystem::path& file, const ScriptLineTaker& take, std::string& error);

}  // namespace devsim
