/*
 * Turns manifest text into a list of assets and answers lookups on it. ParseManifest cuts a line
 * into tokens, takes the first two as kind and path and the rest as keys, and looks the path up
 * among the earlier assets before storing it. Paths are compared through NormalisePath and Lower,
 * so case and the style of separators don't matter. Parsing stops at the first bad line.
 */
#include "tools/imagegen/src/manifest.h"

#include <cctype>
#include <sstream>

namespace imagegen {

// The fallback is for an absent key only: a key written as "key=" returns its empty value.
std::string Asset::Get(const std::string& key, const std::string& fallback) const {
  auto it = keys.find(key);
  return it == keys.end() ? fallback : it->second;
}

bool Asset::InProfile(const std::string& profile) const {
  auto it = keys.find("profile");
  return it == keys.end() || it->second == profile;
}

std::string Lower(std::string s) {
  // tolower needs an unsigned char value; a negative char would be undefined behaviour.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Slashes are turned before runs are collapsed, so "\SDMMC//a\" gives "\SDMMC\a"; a lone "\"
// stays.
std::string NormalisePath(const std::string& devicePath) {
  std::string out;
  for (char c : devicePath) {
    if (c == '/') c = '\\';
    if (c == '\\' && !out.empty() && out.back() == '\\') continue;
    out.push_back(c);
  }
  if (out.size() > 1 && out.back() == '\\') out.pop_back();
  return out;
}

std::string BaseName(const std::string& devicePath) {
  const size_t slash = devicePath.find_last_of("\\/");
  return slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
}

// Returns the first match. The pointer leads into assets and may dangle once that vector grows.
const Asset* Manifest::Find(const std::string& devicePath) const {
  const std::string wanted = Lower(NormalisePath(devicePath));
  for (const Asset& a : assets) {
    if (Lower(NormalisePath(a.path)) == wanted) return &a;
  }
  return nullptr;
}

// Empty parts are kept: "a||b" gives three parts and "a|" two.
std::vector<std::string> SplitList(const std::string& text, char sep) {
  std::vector<std::string> out;
  if (text.empty()) return out;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(sep, start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

bool ParseSize(const std::string& text, int* width, int* height) {
  const size_t x = text.find('x');
  if (x == std::string::npos) return false;
  try {
    size_t used = 0;
    *width = std::stoi(text.substr(0, x), &used);
    if (used != x) return false;
    *height = std::stoi(text.substr(x + 1), &used);
    // stoi stops at the first non-digit, so the used count must cover the whole part: "480x272px"
    // fails with 3 of 5 characters used.
    if (used != text.size() - x - 1) return false;
  } catch (const std::exception&) {
    return false;
  }
  return *width > 0 && *height > 0 && *width <= 4096 && *height <= 4096;
}

namespace {

// Splits a line into blank-separated tokens; "..." keeps blanks inside a token.
bool Tokens(const std::string& line, std::vector<std::string>* out) {
  std::string current;
  // any marks a started token, so a quoted empty string still counts as one.
  bool quoted = false, any = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
      any = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (any) out->push_back(current);
      current.clear();
      any = false;
    } else {
      current.push_back(c);
      any = true;
    }
  }
  if (quoted) return false;
  if (any) out->push_back(current);
  return true;
}

}  // namespace

std::optional<Manifest> ParseManifest(const std::string& text, std::string* error) {
  Manifest m;
  std::istringstream in(text);
  std::string line;
  int number = 0;
  auto fail = [&](const std::string& why) -> std::optional<Manifest> {
    if (error != nullptr) *error = "line " + std::to_string(number) + ": " + why;
    return std::nullopt;
  };
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    std::vector<std::string> tokens;
    if (!Tokens(line, &tokens)) return fail("unclosed quote");
    if (tokens.size() < 2) return fail("expected KIND PATH [key=value ...]");
    Asset a;
    a.kind = tokens[0];
    a.path = tokens[1];
    a.line = number;
    for (size_t i = 2; i < tokens.size(); ++i) {
      // The first "=" splits, so a value may hold more of them; an empty key is refused.
      const size_t eq = tokens[i].find('=');
      if (eq == std::string::npos || eq == 0) return fail("expected key=value, got \"" + tokens[i] + "\"");
      const std::string key = tokens[i].substr(0, eq);
      if (a.keys.count(key) != 0) return fail("key " + key + " given twice");
      a.keys[key] = tokens[i].substr(eq + 1);
    }
    // A part shares the path of its PNG, so parts and folders may repeat a path. Otherwise a fresh
    // and a configured asset can share one, but an asset without a profile clashes with either.
    if (m.Find(a.path) != nullptr && a.kind != "dir" && a.kind != "part") {
      const Asset* other = m.Find(a.path);
      // One path may appear once per profile.
      if (!a.Has("profile") || !other->Has("profile") || other->Get("profile") == a.Get("profile")) {
        return fail("path listed twice: " + a.path);
      }
    }
    m.assets.push_back(std::move(a));
  }
  return m;
}

}  // namespace imagegen
