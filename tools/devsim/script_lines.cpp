/*
 * Reads a script line by line, splits each into verb and argument and hands them to the caller's
 * function, stopping at the first line that it refuses.
 */
#include "tools/devsim/script_lines.h"

#include <fstream>

namespace devsim {

bool ReadScriptLines(const std::filesystem::path& file, const ScriptLineTaker& take, std::string& error) {
  std::ifstream in(file);
  if (!in) {
    error = "cannot read " + file.string();
    return false;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Skipped lines count too, so an error names the line an editor shows.
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t start = line.find_first_not_of(" \t");
    if (start == std::string::npos || line[start] == '#') continue;
    // Only a space ends the verb, not a tab: "tap   10,20" gives "tap" and "10,20". Blanks after
    // the argument stay in it.
    const size_t space = line.find(' ', start);
    const size_t argument = space == std::string::npos ? space : line.find_first_not_of(' ', space);
    const std::string verb = line.substr(start, space == std::string::npos ? std::string::npos : space - start);
    std::string lineError;
    if (!take(verb, argument == std::string::npos ? std::string() : line.substr(argument), lineError)) {
      error = file.string() + " line " + std::to_string(number) + ": " + lineError;
      return false;
    }
  }
  return true;
}

}  // namespace devsim
