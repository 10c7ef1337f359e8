/*
 * Turns the script text into a TvScript, line by line. A line is cut at '#', split into plain
 * words and key=value pairs, and matched by its first plain word. The branch for that record takes
 * the keys it knows out of the map, so whatever remains is an unknown key. The first bad line ends
 * the parse with a message and no script. Events are appended in script order, not sorted by time.
 */
#include "tools/tvsim/tv_script.h"

#include <charconv>
#include <map>
#include <sstream>

namespace tvsim {
namespace {

// Accepts unsigned decimal digits and nothing else: from_chars takes no sign or leading space and
// reports overflow, and the end check refuses "300ms". In that last case out already holds 300, so
// callers must heed the result.
bool ParseNumber(const std::string& text, uint64_t& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

TvScript DefaultTvScript() {
  TvScript s;
  s.events.push_back({TvEventKind::LinkUp, 300, 1, 0, false});
  return s;
}

std::optional<TvScript> ParseTvScript(std::string_view text, std::string* error) {
  TvScript script;
  std::istringstream lines{std::string(text)};
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) {
    if (error) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(lines, line)) {
    ++number;
    if (const auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string word;
    std::vector<std::string> plain;
    std::map<std::string, std::string> keys;
    while (words >> word) {
      const auto eq = word.find('=');
      if (eq == std::string::npos) {
        plain.push_back(word);
      } else {
        // A repeated key keeps its last value: "at=1 at=2" gives 2.
        keys[word.substr(0, eq)] = word.substr(eq + 1);
      }
    }
    if (plain.empty()) {
      if (!keys.empty()) return fail("no record name");
      continue;
    }
    // A missing optional key leaves out untouched, so the caller puts the default there first. A
    // key that is found is erased even when its number is bad.
    auto number_of = [&](const char* key, uint64_t& out, bool required) {
      const auto it = keys.find(key);
      if (it == keys.end()) return !required;
      const bool ok = ParseNumber(it->second, out);
      keys.erase(it);
      return ok;
    };
    const std::string& name = plain[0];
    TvEvent e;
    uint64_t value = 0;
    if (name == "link" && plain.size() == 2 && (plain[1] == "up" || plain[1] == "down")) {
      e.kind = plain[1] == "up" ? TvEventKind::LinkUp : TvEventKind::LinkDown;
      if (!number_of("at", e.atMs, true)) return fail("link needs at=ms");
      script.events.push_back(e);
    } else if (plain.size() != 1) {
      return fail("unknown record '" + line + "'");
    } else if (name == "suspend") {
      e.kind = TvEventKind::Suspend;
      if (!number_of("at", e.atMs, true)) return fail("suspend needs at=ms");
      script.events.push_back(e);
    } else if (name == "ack-delay") {
      if (!number_of("ms", value, true) || value > 600000) return fail("ack-delay needs ms=0..600000");
      script.ackDelayMs = static_cast<uint32_t>(value);
    } else if (name == "no-ack") {
      // A bare no-ack keeps this preset, the mark for never answering; count=0 answers from the
      // first boot.
      value = UINT32_MAX;
      if (!number_of("count", value, false) || value > UINT32_MAX) return fail("no-ack count is a number");
      script.unansweredBoots = static_cast<uint32_t>(value);
    } else if (name == "crlf") {
      script.crlf = true;
    } else if (name == "extra-byte") {
      script.extraByte = true;
    } else if (name == "drop" || name == "corrupt") {
      e.kind = name == "drop" ? TvEventKind::Drop : TvEventKind::Corrupt;
      value = 1;
      if (!number_of("at", e.atMs, true) || !number_of("count", value, false) || value == 0 || value > 1000000) {
        return fail(name + " needs at=ms and count=1..1000000");
      }
      // The range was checked on the 64-bit value, so the cast cannot wrap.
      e.count = static_cast<uint32_t>(value);
      if (const auto it = keys.find("to"); it != keys.end()) {
        if (it->second != "unit" && it->second != "device") return fail("to= is unit or device");
        e.toUnit = it->second == "unit";
        keys.erase(it);
      }
      script.events.push_back(e);
    } else if (name == "reset") {
      value = 500;
      if (!number_of("at", e.atMs, true) || !number_of("ms", value, false) || value > 600000) {
        return fail("reset needs at=ms and ms=0..600000");
      }
      e.kind = TvEventKind::Reset;
      e.ms = static_cast<uint32_t>(value);
      script.events.push_back(e);
    } else {
      return fail("unknown record '" + name + "'");
    }
    // Checked after the branch, because only then have the known keys been removed; "crlf loud=1"
    // fails here.
    if (!keys.empty()) return fail("unknown key '" + keys.begin()->first + "'");
  }
  return script;
}

}  // namespace tvsim
