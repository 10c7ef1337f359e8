// The library's pure parts: framing, phone-book entries, call lists, the trusted-list file,
// the settings record.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "bluetooth/pairlink/bt_setting_data.h"
#include "bluetooth/pairlink/call_list.h"
#include "bluetooth/pairlink/phonebook_entry.h"
#include "bluetooth/pairlink/response_reader.h"
#include "bluetooth/pairlink/trust_list.h"

namespace {

using namespace pairlink;

std::vector<std::string> Frames(const std::string& bytes) {
  MemoryByteSource src(bytes);
  std::vector<std::string> out;
  Response r;
  while (ReadResponse(src, &r)) out.emplace_back(r.filePacket ? "f-packet" : std::string(r.Text()));
  return out;
}

TEST(PairlinkFraming, CutsResponses) {
  const std::string over(511, 'a');
  const std::string exactly(510, 'b');
  const struct {
    std::string bytes;
    std::vector<std::string> frames;
  } cases[] = {
      {"junk<H3>more<O>", {"H3", "O"}},
      {"<>", {""}},          // empty: nothing to dispatch
      {"<H1", {}},           // cut short: dropped
      {"<N1<2>", {"N1<2"}},  // a '<' inside is stored
      {std::string("<L2") + '>' + std::string(62, '0') + "\x04" + "0031>",
       {std::string("L2>") + std::string(62, '0') + "\x04" + "0031"}},
      {std::string("<L1\x02"
                   "ab>9>"),
       {std::string("L1\x02"
                    "ab>9")}},  // the second length byte may be '>'
      {std::string("<L1\x03"
                   "a>b\x01"
                   "9>"),
       {std::string("L1\x03"
                    "a")}},          // any other '>' ends it
      {"<" + over + "><O>", {"O"}},  // over 510 bytes: dropped, the next one read
      {"<" + exactly + ">", {exactly}},
      {"<fxyz>", {"f-packet"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Frames(c.bytes), c.frames) << c.bytes.substr(0, 40);
}

// What went before a response that made none: a frame whose '<' was garbled or lost, or one too
// long to keep, is named by its first letter so that a lost phone-book entry can be counted.
TEST(PairlinkFraming, NamesTheResponseLostBeforeOne) {
  const struct {
    std::string bytes;
    char lost;  // of the last response read
  } cases[] = {
      {"<O>", 0},
      {"\r\n<O>", 0},  // line ends are no response
      {"\xC3L1\x03"
       "Bob\x03"
       "123><Be>",
       'L'},  // an entry whose '<' was garbled
      {"L1\x03"
       "Bob\x03"
       "123><L1\x01"
       "A\x01"
       "1>",
       'L'},                                          // its '<' lost
      {"<L1" + std::string(520, 'X') + "><O>", 'L'},  // too long to keep
      {"\xC3H3><O>", 'H'},
  };
  for (const auto& c : cases) {
    MemoryByteSource src(c.bytes);
    Response r, last;
    while (ReadResponse(src, &r)) last = r;
    EXPECT_EQ(last.lostLetter, c.lost) << c.bytes.substr(0, 20);
  }
}

TEST(PairlinkPhonebookEntry, Formats) {
  const std::string hexName = "0041006E006E0061";  // "Anna"
  const struct {
    std::string text;  // after "L"
    bool kept;
    std::u16string name, number;
  } cases[] = {
      {std::string("1\x03") + "Bob" + "\x03" + "123", true, u"Bob", u"123"},
      {std::string("3\x03") + "Bob" + "\x03" + "123", true, u"Bob", u"123"},
      {std::string("1\x03") + "Bob" + "\x00", false, u"", u""},                         // empty number
      {std::string("1\x3C") + std::string(60, 'X') + "\x03" + "123", false, u"", u""},  // 60-byte name
      {std::string("1\x03") + "Bob" + "\x19" + std::string(25, '7'), true, u"Bob", std::u16string(20, u'7')},
      {std::string("1\x05"
                   "Al\0ce\x03",
                   8) +
           "999",
       true, u"Al", u"999"},                                             // a 0 byte ends the field
      {std::string("1\x85") + "Bob" + "\x03" + "123", false, u"", u""},  // length 133 counts as 0
      {"2" + std::string(1, static_cast<char>(hexName.size())) + hexName + "\x08" + "00310032", true, u"Anna", u"12"},
      {"2" + std::string(1, static_cast<char>(hexName.size())) + hexName + "\x04" + "+123", true, u"Anna", u"+123"},
      {"2" + std::string(1, static_cast<char>(hexName.size())) + hexName + "\x03" + "123", true, u"Anna", u"123"},
      {"2\x10" + std::string("0041006E"), false, u"", u""},                 // hexadecimal cut short
      {"2\x08" + std::string("00G1006E") + "\x01" + "1", false, u"", u""},  // not hexadecimal
      {std::string("7\x03") + "Bob" + "\x03" + "123", false, u"", u""},     // unknown format
      // A 300-byte name whose length byte wrapped to 44: never stored with its tail as the number.
      {std::string("1\x2C") + std::string(300, 'X') + "\x07" + "0170999", false, u"", u""},
      {std::string("1\x03") + "Bob" + "\x03" + "1234", false, u"", u""},  // a byte after the number
      // A 70-character name in hexadecimal (280 digits, length byte 24): the same in format 2.
      {"2\x18" +
           [] {
             std::string s;
             for (int i = 0; i < 70; ++i) s += "0058";
             return s;
           }() +
           "\x08" + "00310032",
       false, u"", u""},
      {"2" + std::string(1, static_cast<char>(hexName.size())) + hexName + "\x09" + "00310032", false, u"",
       u""},  // the number's length byte disagrees
      // A number with a byte bent on its way is no number: the entry goes, never a wrong number.
      {std::string("1\x03") + "Bob" + "\x03" + "12\xCC", false, u"", u""},
      {"2" + std::string(1, static_cast<char>(hexName.size())) + hexName + "\x04" +
           "+1\xCD"
           "3",
       false, u"", u""},
      {std::string("1\x03") + "Bob" + "\x0F" + "+49 (30) 12-3#p", true, u"Bob", u"+49 (30) 12-3#p"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    const auto e = ParsePhonebookEntry(c.text);
    ASSERT_EQ(e.has_value(), c.kept) << c.text;
    if (!e) continue;
    EXPECT_EQ(e->name, c.name);
    EXPECT_EQ(e->number, c.number);
  }
}

TEST(PairlinkCallList, MoveToFrontLimitsAndFileText) {
  CCallList list;
  list.ParseText("456\r123\r789\r");
  ASSERT_EQ(list.Count(), 3);
  list.Add("123");
  EXPECT_EQ(list.Count(), 3);
  EXPECT_EQ(list.Item(0), "123");
  EXPECT_EQ(list.Item(1), "456");
  EXPECT_EQ(list.Item(2), "789");
  list.Add("1234567890123456789");  // 19 characters: ignored
  EXPECT_EQ(list.Count(), 3);
  for (int i = 0; i < 12; ++i) list.Add(std::to_string(100 + i));
  EXPECT_EQ(list.Count(), 12);
  EXPECT_EQ(list.Item(0), "111");
  EXPECT_EQ(list.Item(11), "100");
  list.Add("a|b\nc");
  EXPECT_EQ(list.FileText().substr(0, 6), "a b c\r");

  CCallList read;
  read.ParseText("\n\n12345678901234567890123\r\n42\r\nlast-without-end");
  ASSERT_EQ(read.Count(), 2);
  EXPECT_EQ(read.Item(0), "1234567890123456789");  // 19 characters kept
  EXPECT_EQ(read.Item(1), "42");
}

TEST(PairlinkTrustList, FileTextRoundTrip) {
  TrustList list;
  ParseTrustListText("00112233AABB|Anna|21|2\n0022446688CC|Office||8\r\nbroken\n", &list);
  ASSERT_EQ(list.count, 2);  // "broken" is no entry
  EXPECT_STREQ(list.slots[0].name, "Anna");
  EXPECT_STREQ(list.slots[0].profiles, "21");
  EXPECT_EQ(list.slots[0].lastProfile, '2');
  EXPECT_EQ(list.slots[1].lastProfile, '8');
  std::strcpy(list.slots[1].name, "Of|fi\nce");
  list.count = 2;
  EXPECT_EQ(TrustListFileText(list), "00112233AABB|Anna|21|2\n0022446688CC|Of fi ce||8\n");

  std::string many;
  for (int i = 0; i < 14; ++i) many += "0000000000" + std::to_string(10 + i) + "|P||2\n";
  ParseTrustListText(many, &list);
  EXPECT_EQ(list.count, 12);
}

TEST(PairlinkSettings, RecordLayout) {
  _BT_SETTING_DATA_ s;
  EXPECT_EQ(s.autoAnswerTime, 3);
  s.power = 1;
  s.autoReconnect = 1;
  s.autoAnswerTime = 0x01020304;
  s.contactsOrder = -2;
  const auto b = EncodeSettings(s);
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[4], 1);
  EXPECT_EQ(b[8], 0x04);
  EXPECT_EQ(b[11], 0x01);
  EXPECT_EQ(b[12], 0xFE);
  EXPECT_EQ(b[15], 0xFF);
  const _BT_SETTING_DATA_ back = DecodeSettings(b.data());
  EXPECT_EQ(back.autoAnswerTime, 0x01020304);
  EXPECT_EQ(back.contactsOrder, -2);
}

}  // namespace
