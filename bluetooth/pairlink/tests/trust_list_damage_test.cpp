// A damaged trusted-phone list ("pairedlist"): every byte bent and the file cut at every length.
// Each line that is a whole entry is read (also when a bent or lost line feed ran two lines
// together), a line that is not is left out, and the list written back keeps them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bluetooth/pairlink/trust_list.h"

namespace {

using pairlink::ParseTrustListText;
using pairlink::TrustList;
using pairlink::TrustListFileText;

// Three shapes of entry: a short one, one with a blank in its name and one with both profile
// fields empty. With their line feeds they are 23, 29 and 21 characters long, 73 together.
const std::vector<std::string> kLines = {"00112233AABB|Anna|21|2\n", "0022446688CC|Bob Office|12|8\n",
                                         "001A2B3C4D5E|Carla||\n"};

// Writes out each slot in use through a one-slot list, so that entries can be compared as the file
// lines they would become.
std::vector<std::string> Entries(const TrustList& list) {
  std::vector<std::string> out;
  for (int i = 0; i < list.count; ++i) {
    TrustList one;
    one.slots[0] = list.slots[static_cast<size_t>(i)];
    one.count = 1;
    out.push_back(TrustListFileText(one));
  }
  return out;
}

// Parses the text and returns its entries as lines. On the way it checks that what was read
// survives being written and read once more.
std::vector<std::string> Read(const std::string& text) {
  TrustList list;
  ParseTrustListText(text, &list);
  // Written back and read again: the same entries.
  TrustList again;
  ParseTrustListText(TrustListFileText(list), &again);
  EXPECT_EQ(Entries(again), Entries(list));
  return Entries(list);
}

// Same address, and at most one character other than in `original`.
bool BentCopy(const std::string& seen, const std::string& original) {
  // The address has to match in full, because a bent address digit is no longer hexadecimal ('0'
  // becomes 'p') and its entry is left out rather than read.
  if (seen.size() != original.size() || seen.compare(0, 12, original, 0, 12) != 0) return false;
  int differ = 0;
  for (size_t i = 0; i < seen.size(); ++i) differ += seen[i] != original[i] ? 1 : 0;
  return differ <= 1;
}

TEST(TrustListDamage, NamedCases) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> entries;
  } const cases[] = {
      {"a non-hex digit in an address", "00112233AABB|Anna|21|2\n001Z2233CCDD|Bob|21|2\n", {kLines[0]}},
      {"a lost line feed", "00112233AABB|Anna|21|20022446688CC|Bob Office|12|8\n", {kLines[0], kLines[1]}},
      {"a lost line feed after an empty last profile",
       "001A2B3C4D5E|Carla||00112233AABB|Anna|21|2\n",
       {kLines[2], kLines[0]}},
      {"an address cut short", "00112233AAB|Anna|21|2\n0022446688CC|Bob Office|12|8\n", {kLines[1]}},
      {"a fourth bar", "00112233AABB|An|na|21|2\n0022446688CC|Bob Office|12|8\n", {kLines[1]}},
      {"a name of 64 characters",
       "00112233AABB|" + std::string(64, 'n') + "|21|2\n",
       {"00112233AABB|" + std::string(64, 'n') + "|21|2\n"}},
      {"a name of 65 characters", "00112233AABB|" + std::string(65, 'n') + "|21|2\n", {}},
      {"the last line without its line feed", "00112233AABB|Anna|21|2\n0022446688CC|Bob Office|12|8", {kLines[0]}},
      {"carriage returns and blank lines",
       "\r\n00112233AABB|Anna|21|2\r\n\r\n0022446688CC|Bob Office|12|8\r\n",
       {kLines[0], kLines[1]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Read(c.text), c.entries);
  }
}

TEST(TrustListDamage, EveryByteBentAndEveryLength) {
  std::string whole;
  std::vector<size_t> ends;
  for (const std::string& line : kLines) {
    whole += line;
    ends.push_back(whole.size());
  }
  ASSERT_EQ(Read(whole), kLines);
  for (size_t at = 0; at < whole.size(); ++at) {
    std::string text = whole;
    // Flipping this bit turns a line feed into 'J', which runs two lines together, and '|' into
    // '<', which takes a bar away.
    text[at] = static_cast<char>(text[at] ^ 0x40);
    SCOPED_TRACE("byte " + std::to_string(at) + ": " + text);
    const std::vector<std::string> seen = Read(text);
    size_t next = 0;
    // Walks the original lines and the entries read side by side. A line may be missing or bent
    // only if the changed byte lies inside it, its line feed included; the others must appear
    // unchanged and in order.
    for (size_t i = 0; i < kLines.size(); ++i) {
      const bool damaged = at >= ends[i] - kLines[i].size() && at < ends[i];
      if (next < seen.size() && (seen[next] == kLines[i] || (damaged && BentCopy(seen[next], kLines[i])))) {
        ++next;
      } else {
        EXPECT_TRUE(damaged) << "the entry of line " << i << " is kept";
      }
    }
    EXPECT_EQ(next, seen.size()) << "no entry but the lines' own";
  }
  for (size_t length = 0; length <= whole.size(); ++length) {
    SCOPED_TRACE("cut to " + std::to_string(length));
    std::vector<std::string> expected;
    // A line counts once its line feed is inside the cut: at length 22 the first entry is lost, at
    // 23 it is read.
    for (size_t i = 0; i < kLines.size(); ++i)
      if (ends[i] <= length) expected.push_back(kLines[i]);
    EXPECT_EQ(Read(whole.substr(0, length)), expected);
  }
}

}  // namespace
