/*
 * Turns scenario text into a Scenario and answers the simulator's questions about its phones.
 * ParseScenario goes line by line, lets SplitFields separate the record kind from its fields, and
 * then fills the module, a phone or one of a phone's scripts. Store, contact, ring and dial lines
 * look their phone up among those read so far, so the phone line must come first. The first bad
 * line ends the parse with no scenario at all.
 */
#include "tools/btsim/bt_scenario.h"

#include <cstdlib>

namespace btsim {

namespace {

// Splits `key=value key="quoted value"` into a map; false on an unclosed quote or a bare word.
bool SplitFields(std::string_view line, std::string* kind, std::map<std::string, std::string>* out) {
  // A key given twice keeps its last value. An empty `key=` is valid and stores an empty string.
  size_t i = 0;
  auto skip = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  skip();
  const size_t k0 = i;
  while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  *kind = std::string(line.substr(k0, i - k0));
  for (;;) {
    skip();
    if (i >= line.size()) return true;
    // The search runs past blanks, so a bare word ends up inside the key: `foo bar=1` gives the
    // key "foo bar", which the blank check below refuses.
    const size_t eq = line.find('=', i);
    if (eq == std::string_view::npos) return false;
    const std::string key(line.substr(i, eq - i));
    if (key.empty() || key.find_first_of(" \t") != std::string::npos) return false;
    i = eq + 1;
    std::string value;
    if (i < line.size() && line[i] == '"') {
      // There is no escape character: the next quote ends the value.
      const size_t close = line.find('"', i + 1);
      if (close == std::string_view::npos) return false;
      value = std::string(line.substr(i + 1, close - i - 1));
      i = close + 1;
    } else {
      const size_t v0 = i;
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
      value = std::string(line.substr(v0, i - v0));
    }
    (*out)[key] = value;
  }
}

// A missing key is a success and leaves *out as it was, so callers put the default there first.
// Negative numbers are refused, so a default of -1 ("never") can only stay by leaving the field
// out.
bool Number(const std::map<std::string, std::string>& f, const char* key, double* out) {
  auto it = f.find(key);
  if (it == f.end()) return true;
  char* end = nullptr;
  const double v = std::strtod(it->second.c_str(), &end);
  if (end == it->second.c_str() || *end != 0 || v < 0 || v > 1e6) return false;
  *out = v;
  return true;
}

// The fallback stands in for a missing key only; a field that is present but empty gives the empty
// string.
std::string Get(const std::map<std::string, std::string>& f, const char* key, std::string fallback = {}) {
  auto it = f.find(key);
  return it == f.end() ? fallback : it->second;
}

// Lower-case digits are refused because phones are found by comparing address text exactly.
bool IsAddress(const std::string& a) {
  if (a.size() != 12) return false;
  for (char c : a)
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

}  // namespace

bool Phone::Accepts(int profile) const {
  const std::string id = std::to_string(profile);
  size_t pos = 0;
  // Whole list items are compared, so profile 2 does not match "12". At the last item `comma`
  // becomes the list's length, which moves `pos` past the end and stops the loop.
  while (pos <= accept.size()) {
    size_t comma = accept.find(',', pos);
    if (comma == std::string::npos) comma = accept.size();
    if (accept.substr(pos, comma - pos) == id) return true;
    pos = comma + 1;
  }
  return false;
}

// The pointer leads into `phones` and may dangle once another phone is added; ParseScenario uses
// it only within the same line.
Phone* Scenario::Find(std::string_view address) {
  for (Phone& p : phones)
    if (p.address == address) return &p;
  return nullptr;
}
const Phone* Scenario::Find(std::string_view address) const {
  for (const Phone& p : phones)
    if (p.address == address) return &p;
  return nullptr;
}

std::optional<Scenario> ParseScenario(std::string_view text, std::string* error) {
  Scenario s;
  int lineNo = 0;
  size_t pos = 0;
  // With `<=`, a last line without a newline is read as well; a final newline only adds an empty
  // line, which is skipped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Blank and comment lines count too, so the number in an error is the line's place in the
    // file.
    ++lineNo;
    // The cut comes before quotes are looked at, so a value cannot hold a '#'.
    const size_t hash = line.find('#');
    if (hash != std::string_view::npos) line = line.substr(0, hash);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
    std::string kind;
    std::map<std::string, std::string> f;
    auto fail = [&](const std::string& why) {
      if (error != nullptr) *error = "line " + std::to_string(lineNo) + ": " + why;
      return std::nullopt;
    };
    if (!SplitFields(line, &kind, &f)) return fail("malformed field");
    if (kind == "module") {
      // Fields that the line leaves out keep their present values, at first the defaults of
      // Scenario.
      s.moduleName = Get(f, "name", s.moduleName);
      s.moduleAddress = Get(f, "address", s.moduleAddress);
      s.firmware = Get(f, "firmware", s.firmware);
      if (!IsAddress(s.moduleAddress)) return fail("module address must be 12 upper-case hexadecimal digits");
      continue;
    }
    if (kind == "phone") {
      Phone p;
      p.address = Get(f, "address");
      if (!IsAddress(p.address)) return fail("phone address must be 12 upper-case hexadecimal digits");
      // Find returns the first match, so a second phone with the same address could not be
      // reached.
      if (s.Find(p.address) != nullptr) return fail("phone listed twice");
      p.name = Get(f, "name", p.address);
      p.accept = Get(f, "accept", p.accept);
      p.profileChars = Get(f, "profile_chars", p.profileChars);
      if (p.profileChars.size() != 2) return fail("profile_chars takes two characters");
      s.phones.push_back(std::move(p));
      continue;
    }
    // Kept before the phone lookup: these records may name a phone that is listed later or not at
    // all.
    if (kind == "message" || kind == "modem" || kind == "folder") {
      s.records.push_back({kind, f});
      continue;
    }
    Phone* phone = s.Find(Get(f, "phone"));
    if (phone == nullptr) return fail("unknown phone");
    if (kind == "store" || kind == "contact") {
      const std::string id = Get(f, "store", "1");
      if (id != "1" && id != "2") return fail("store is 1 or 2");
      // The first store or contact line creates the store with its defaults, so the two may come
      // in either order.
      Store& st = phone->stores[id[0] - '0'];
      if (kind == "store") {
        // A store line sets all of its settings anew, those it leaves out to their defaults;
        // contacts already read stay.
        const std::string format = Get(f, "format", "1");
        if (format != "1" && format != "2" && format != "3") return fail("format is 1, 2 or 3");
        st.format = format[0] - '0';
        st.refusal = Get(f, "answer");
        if (!st.refusal.empty() && st.refusal != "Z2" && st.refusal != "Z6") return fail("answer is Z2 or Z6");
        // -1 remains when drop_after is missing. A fraction is cut off, 2.9 to 2.
        double drop = -1;
        if (!Number(f, "drop_after", &drop)) return fail("bad drop_after");
        st.dropAfter = static_cast<int>(drop);
        const std::string end = Get(f, "end", "report");
        if (end != "report" && end != "none") return fail("end is report or none");
        st.endReport = end == "report";
      } else {
        st.contacts.push_back({Get(f, "name"), Get(f, "number")});
      }
    } else if (kind == "ring") {
      RingScript r;
      r.caller = Get(f, "caller");
      if (!Number(f, "at", &r.at) || !Number(f, "answer_after", &r.answerAfter) ||
          !Number(f, "hangup_after", &r.hangupAfter) || !Number(f, "ring_for", &r.ringFor))
        return fail("bad time");
      phone->rings.push_back(r);
    } else if (kind == "dial") {
      // Written straight into the phone's script, so a later dial line changes just the times it
      // names.
      if (!Number(f, "answer_after", &phone->dial.answerAfter) || !Number(f, "hangup_after", &phone->dial.hangupAfter))
        return fail("bad time");
    } else {
      return fail("unknown record '" + kind + "'");
    }
  }
  return s;
}

// The phone lines come before the lines that name them, as ParseScenario needs.
const char* BuiltInScenarioText() {
  return R"(# Built-in scenario: two phones in range.
module name="Navigator" address=0018E4000001 firmware="BTM 2.1"
phone address=00112233AABB name="Anna's phone" accept=2,3,5 profile_chars=21
phone address=0022446688CC name="Office" accept=2
store phone=00112233AABB store=1 format=1
contact phone=00112233AABB store=1 name="Bob Smith" number=0123456789
contact phone=00112233AABB store=1 name="Carol" number=+49301234567
store phone=00112233AABB store=2 format=2
contact phone=00112233AABB store=2 name="Dave" number=0987654321
dial phone=00112233AABB answer_after=3 hangup_after=8
ring phone=00112233AABB at=60 caller=0456789 ring_for=10
)";
}

}  // namespace btsim
