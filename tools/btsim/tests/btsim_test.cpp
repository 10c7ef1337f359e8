// The simulated module's own parts: command framing with the protocol's exceptions, the
// scenario and fault files.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tools/btsim/bt_commands.h"
#include "tools/btsim/bt_faults.h"
#include "tools/btsim/bt_scenario.h"

namespace {

using namespace btsim;

// Feeds the bytes to one parser in pieces of `chunk` and gathers what comes out. The parser lives
// across the pieces, so a command split between two feeds comes out right only if the parser keeps
// its unfinished part. The last piece is cut to what is left: 8 bytes in chunks of 3 go in as 3, 3
// and 2.
std::vector<std::string> Cut(const std::string& bytes, size_t chunk = 1) {
  CommandParser p;
  std::vector<std::string> out;
  for (size_t i = 0; i < bytes.size(); i += chunk) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data() + i);
    for (auto& c : p.Feed({b, std::min(chunk, bytes.size() - i)})) out.push_back(c);
  }
  return out;
}

TEST(BtsimCommands, ProtocolExceptions) {
  // The lengths are spelled out because the text holds zero bytes, at which a plain C string would
  // end. The literal is split before "a" since "\x00a" would be read as one hexadecimal escape.
  const std::string l3 = std::string("(L3") +
                         std::string(
                             "\x00)\x00"
                             "a",
                             4) +
                         ")";  // ")" inside a unit
  // The expected commands come without their outer brackets. Zero bytes between commands and text
  // ahead of a "(" yield nothing, while the MD0011 command runs past its first ")" to the one
  // after the byte 1A.
  const struct {
    std::string bytes;
    std::vector<std::string> commands;
  } cases[] = {
      {"(sz)(a)", {"sz", "a"}},
      {std::string("(L1)\0(L2)\0(L6)\0(h)", 18), {"L1", "L2", "L6", "h"}},
      {"(MD0011)22\x1A)", {"MD0011)22\x1A"}},
      {l3,
       {std::string("L3\x00)\x00"
                    "a",
                    6)}},
      {"junk(h)", {"h"}},
  };
  // Chunk 1 puts a feed boundary between any two bytes; 64 is longer than the longest case (18
  // bytes), so the whole input arrives at once.
  for (const auto& c : cases)
    for (size_t chunk : {1u, 3u, 64u}) EXPECT_EQ(Cut(c.bytes, chunk), c.commands) << Printable(c.bytes);
}

TEST(BtsimScenario, BuiltInAndErrors) {
  std::string error;
  auto s = ParseScenario(BuiltInScenarioText(), &error);
  ASSERT_TRUE(s) << error;
  ASSERT_EQ(s->phones.size(), 2u);
  EXPECT_EQ(s->phones[0].stores.at(1).contacts.size(), 2u);
  EXPECT_TRUE(s->phones[0].Accepts(5));
  EXPECT_FALSE(s->phones[1].Accepts(5));
  const struct {
    const char* text;
    const char* error;
  } bad[] = {
      {"phone address=0011 name=x", "line 1: phone address must be 12 upper-case hexadecimal digits"},
      {"phone address=00112233AABB\nstore phone=00112233AABB store=3", "line 2: store is 1 or 2"},
      {"contact phone=00112233AABB name=x", "line 1: unknown phone"},
      {"phone address=00112233AABB name=\"open", "line 1: malformed field"},
      {"phone address=00112233AABB\nring phone=00112233AABB at=-3", "line 2: bad time"},
      {"phone address=00112233AABB\nstore phone=00112233AABB drop_after=two", "line 2: bad drop_after"},
      {"teleport x=1", "line 1: unknown phone"},
  };
  for (const auto& b : bad) {
    EXPECT_FALSE(ParseScenario(b.text, &error)) << b.text;
    EXPECT_EQ(error, b.error);
  }
  // No phone line precedes these two, yet they parse and are kept as records, unlike the contact
  // line above, which is refused for its unknown phone.
  auto records =
      ParseScenario("modem phone=00112233AABB operator=\"Net\"\nfolder phone=00112233AABB path=Photos", &error);
  ASSERT_TRUE(records) << error;
  EXPECT_EQ(records->records.size(), 2u);
}

TEST(BtsimFaults, Script) {
  std::string error;
  auto f = ParseFaults(
      "# late\ndelay-ack cmd=(D ms=1200\nrefuse cmd=(a) code=3 nth=2\nrestart t=8000\n"
      "mute tx t=5000 40000\ndrop rx b=120 3\ndisconnect t=9000\nout-of-range t=10000 20000\n",
      &error);
  ASSERT_TRUE(f) << error;
  // Eight lines give seven faults: the "#" line takes no place in the list, so index 0 is the
  // delay-ack.
  ASSERT_EQ(f->size(), 7u);
  EXPECT_EQ((*f)[0].amount, 1200u);
  EXPECT_EQ((*f)[1].text, "3");
  EXPECT_EQ((*f)[1].nth, 2u);
  EXPECT_EQ((*f)[2].at, 8000u);
  EXPECT_EQ((*f)[3].kind, FaultKind::Mute);
  EXPECT_TRUE((*f)[3].tx);
  EXPECT_TRUE((*f)[4].by_byte);
  EXPECT_FALSE((*f)[4].tx);
  EXPECT_EQ((*f)[5].kind, FaultKind::Disconnect);
  EXPECT_EQ((*f)[6].amount, 20000u);
  // Among the refused scripts are an unknown word, a missing command, a two-digit code, a byte
  // position where a time is needed, a missing second number and a direction other than tx or rx.
  for (const char* bad : {"explode", "delay-ack ms=5", "drop count=x", "refuse cmd=(a) code=12", "disconnect b=10",
                          "out-of-range t=5", "mute tx b=10 100", "drop up t=1 1"})
    EXPECT_FALSE(ParseFaults(bad, &error)) << bad;
}

// A garble placed in a line: its first byte, the middle or the last of the line inside the
// response's brackets (or before its CR LF), in the first chunk from the time on, or in the first
// one whose line begins with a text. The chunks before the time and the lines not named pass.
TEST(BtsimFaults, AGarbleStartsWhereItsLineSays) {
  struct Case {
    const char* script;
    std::vector<std::string> chunks;  // leaving at 100, 200, ... ms
    std::vector<std::string> bent;    // the byte bent in each: "" none, else the chunk with '~' there
  } cases[] = {
      {"corrupt tx t=150 1", {"<R>", "<N0456789>"}, {"", "~N0456789>"}},
      {"corrupt tx t=150 1 at=middle", {"<R>", "<N0456789>"}, {"", "<N045~789>"}},
      {"corrupt tx t=150 1 at=end", {"<R>", "<N0456789>"}, {"", "<N045678~>"}},
      {"corrupt tx t=50 1 at=end line=<N", {"<R>", "<N0456789>"}, {"", "<N045678~>"}},
      {"corrupt tx t=50 1 at=end line=<N", {"<R>", "<H5>"}, {"", ""}},
      {"corrupt tx t=50 1 at=end", {"\r\nOK\r\n"}, {"\r\nO~\r\n"}},
      {"corrupt tx t=50 1 at=middle", {"<>"}, {"~>"}},
  };
  std::string error;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    auto faults = ParseFaults(c.script, &error);
    ASSERT_TRUE(faults) << error;
    // Counts the stream's bytes before the current chunk, as the fault code takes a position in
    // the stream as well as a time.
    uint64_t offset = 0;
    for (size_t i = 0; i < c.chunks.size(); ++i) {
      std::vector<uint8_t> bytes(c.chunks[i].begin(), c.chunks[i].end());
      // Chunk i leaves at 100 * (i + 1) ms, so a fault from t=150 passes the first chunk (100) and
      // meets the second (200), while t=50 already covers the first.
      faultscript::ApplyByteFaults(*faults, true, 100 * (i + 1), offset, &bytes);
      offset += bytes.size();
      std::string seen;
      // A bent byte is the complement of the one sent and is shown as '~'. For at=middle,
      // "<N0456789>" has 8 bytes inside its brackets and the one at index 4 of them, '6', is bent,
      // giving "<N045~789>".
      for (size_t k = 0; k < bytes.size(); ++k)
        seen += bytes[k] == static_cast<uint8_t>(~c.chunks[i][k]) ? '~' : static_cast<char>(bytes[k]);
      EXPECT_EQ(seen, c.bent[i].empty() ? c.chunks[i] : c.bent[i]);
    }
  }
  // A place or a line text belongs to a garble that starts by time: `at=` is refused with a byte
  // position, with an unknown word and on a mute, `line=` when empty and on a lose.
  for (const char* bad : {"corrupt tx b=10 1 at=end", "corrupt tx t=10 1 at=start", "mute tx t=10 5 at=end",
                          "drop tx t=10 1 line=", "lose tx t=10 5 line=<L"})
    EXPECT_FALSE(ParseFaults(bad, &error)) << bad;
}

}  // namespace
