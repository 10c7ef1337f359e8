#include "tools/btsim/bt_faults.h"

#include <cstdlib>
#include <map>

namespace btsim {

namespace {

bool ParseUint(const std::string& s, uint64_t max, uint64_t* out) {
  if (s.empty() || s.size() > 12 || s.find_first_not_of("0123456789") != std::string::npos) return false;
  const uint64_t v = std::strtoull(s.c_str(), nullptr, 10);
  if (v > max) return false;
  *out = v;
  return true;
}

}  // namespace

std::optional<std::vector<Fault>> ParseFaults(std::string_view text, std::string* error) {
  std::vector<Fault> faults;
  int lineNo = 0;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    ++lineNo;
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
      while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
      const size_t w0 = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
      if (i > w0) words.emplace_back(line.substr(w0, i - w0));
    }
    if (words.empty()) continue;
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    Fault f;
    static const std::map<std::string, FaultKind> kKinds = {
        {"delay-ack", FaultKind::DelayAck}, {"withhold-ack", FaultKind::WithholdAck}, {"refuse", FaultKind::Refuse},
        {"drop", FaultKind::Drop},          {"corrupt", FaultKind::Corrupt},          {"restart", FaultKind::Restart}};
    auto k = kKinds.find(words[0]);
    if (k == kKinds.end()) return fail("unknown fault '" + words[0] + "'");
    f.kind = k->second;
    for (size_t w = 1; w < words.size(); ++w) {
      const size_t eq = words[w].find('=');
      if (eq == std::string::npos) return fail("expected key=value");
      const std::string key = words[w].substr(0, eq), value = words[w].substr(eq + 1);
      uint64_t n = 0;
      if (key == "cmd") {
        if (value.empty()) return fail("empty cmd");
        f.command = value;
      } else if (key == "code") {
        if (value.size() != 1) return fail("code is one character");
        f.code = value;
      } else if (key == "nth" && ParseUint(value, 1000000, &n)) {
        f.nth = static_cast<uint32_t>(n);
      } else if (key == "ms" && ParseUint(value, 86400000, &n)) {
        f.ms = n;
      } else if (key == "at" && ParseUint(value, 864000000, &n)) {
        f.atMs = n;
      } else if (key == "count" && ParseUint(value, 1000000, &n)) {
        f.count = static_cast<uint32_t>(n);
      } else {
        return fail("bad field '" + words[w] + "'");
      }
    }
    const bool ackFault =
        f.kind == FaultKind::DelayAck || f.kind == FaultKind::WithholdAck || f.kind == FaultKind::Refuse;
    if (ackFault && f.command.empty()) return fail("an acknowledgement fault needs cmd=");
    faults.push_back(f);
  }
  return faults;
}

}  // namespace btsim
