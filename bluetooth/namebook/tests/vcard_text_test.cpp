// vCard text: the golden card, the reader's line rules, quoted-printable addresses, and cards in
// the forms other devices write.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bluetooth/namebook/vcard_reader.h"
#include "bluetooth/namebook/vcard_text.h"

namespace {

// Reads all lines of `bytes` into a fresh contact.
struct Parsed {
  // Kept as the line reader returns them, line ends included, so that tests can check where lines
  // were cut.
  std::vector<std::string> lines;
  CPimContact contact;
  int leftOut = 0;
};

// Runs the same chain as the file import, but from memory: bytes to lines, lines to fields. Unlike
// the import it does not stop at END:VCARD, so a test card needs neither a BEGIN nor an END line.
void ParseCard(const std::string& bytes, Parsed& p) {
  size_t at = 0;
  // Returning false tells the line reader that the input is over; a last line without CR LF must
  // still come out after that.
  VCardLineReader reader([&](uint8_t* b) {
    if (at >= bytes.size()) return false;
    *b = static_cast<uint8_t>(bytes[at++]);
    return true;
  });
  VCardReader card(p.contact);
  std::string line;
  while (reader.Next(&line)) {
    p.lines.push_back(line);
    card.Apply(line);
  }
  // Must follow the last line and come before the results are read, in the same order as in the
  // file import.
  card.Finish();
  p.leftOut = card.NumbersLeftOut();
}

// The position in the list is the field number, so empty strings hold the places of skipped
// fields. Fields past the end of the list stay as they were, and a list longer than the contact's
// field array would write beyond it.
void Fill(CPimContact& c, const std::vector<std::u16string>& fields) {
  for (size_t i = 0; i < fields.size(); ++i) c.m_field[i] = mfc::CString(fields[i]);
}

// Fixes the order and the exact form of the lines. Empty fields still show: TEL;OTHER has no
// number, and the work address with only a city keeps its six separators. FN is the last name
// directly followed by the first, without a space.
TEST(VCardText, GoldenCardByteForByte) {
  CPimContact c;
  Fill(c, {u"Ming", u"Wang", u"010-1", u"010-2", u"139 1", u"", u"1 Long St", u"Beijing", u"BJ", u"100000", u"China",
           u"", u"Work City", u"", u"", u"", u"Acme", u"ming@example.com"});
  const std::string expected =
      "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Wang;Ming\r\nFN:WangMing\r\nORG:Acme\r\n"
      "TEL;WORK;VOICE:010-2\r\nTEL;HOME;VOICE:010-1\r\nTEL;CELL;VOICE:139 1\r\nTEL;OTHER;VOICE:\r\n"
      "ADR;WORK:;;;Work City;;;\r\nADR;HOME:;;1 Long St;Beijing;BJ;100000;China\r\n"
      "EMAIL;PREF;INTERNET:ming@example.com\r\nEND:VCARD\r\n";
  EXPECT_EQ(BuildVCard(c), expected);
}

TEST(VCardText, AnsiCodePageBothWays) {
  CPimContact c;
  // One character of each kind: the u-umlaut is the single byte FC, the euro sign is 80, and the
  // Chinese character has no byte in the code page.
  Fill(c, {u"J\u00FCrgen", u"M\u00FCller \u20AC", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"", u"",
           u"\u4E2D"});
  const std::string card = BuildVCard(c);
  EXPECT_NE(card.find("N:M\xFCller \x80;J\xFCrgen\r\n"), std::string::npos);
  EXPECT_NE(card.find("ORG:?\r\n"), std::string::npos);  // outside the code page: its default character
  Parsed p;
  // The card names no character set and is version 2.1, so the reader takes the same code page
  // back.
  ParseCard(card, p);
  EXPECT_EQ(p.contact.m_field[kPimFirstName].str(), u"J\u00FCrgen");
  EXPECT_EQ(p.contact.m_field[kPimLastName].str(), u"M\u00FCller \u20AC");
}

struct LineCase {
  const char* name;
  std::string card;
  // The single field this row checks; the same card appears in several rows when more than one
  // field matters.
  int field;
  std::u16string value;
};

TEST(VCardText, ReaderTable) {
  // Longer than the reader keeps of a line, and far longer than a field.
  const std::string long_value(2000, 'x');
  // Each row feeds a card to a fresh contact. In "N:Smith;John;Jr" the third part is normally
  // dropped, giving "John"; with "FN:SmithJohn;Jr", which is last name plus "John;Jr", the ";"
  // belongs to the first name and is kept. Escapes are turned into bytes before the code page is
  // applied, so "=E9" gives the accented e and "=80" the euro sign. Values stop at 127 characters,
  // as the 200 letters of the e-mail row show.
  const std::vector<LineCase> cases = {
      {"N without ';': first name only", "N:Smith\r\n", kPimFirstName, u"Smith"},
      {"N without ';': no last name", "N:Smith\r\n", kPimLastName, u""},
      {"N with two ';': last name", "N:Smith;John;Jr\r\n", kPimLastName, u"Smith"},
      {"N with two ';': the given name", "N:Smith;John;Jr\r\n", kPimFirstName, u"John"},
      {"the device's own first name with ';' (its FN shows it)", "N:Smith;John;Jr\r\nFN:SmithJohn;Jr\r\n",
       kPimFirstName, u"John;Jr"},
      {"N names trimmed", "N:  Doe ;  Jane  \r\n", kPimFirstName, u"Jane"},
      {"N with a character set", "N;CHARSET=UTF-8:Smith;John\r\n", kPimFirstName, u"John"},
      {"lower-case tel", "tel;cell;voice:123\r\n", kPimMobilePhone, u"123"},
      {"parameters in another order", "TEL;VOICE;CELL:123\r\n", kPimMobilePhone, u"123"},
      {"only TEL;CELL;VOICE: fills the mobile", "TEL;CELL;VOICE:0171 555\r\n", kPimMobilePhone, u"0171 555"},
      {"trailing white space removed", "ORG:Acme \t \r\n", kPimCompany, u"Acme"},
      {"value cut to 127", "EMAIL;PREF;INTERNET:" + std::string(200, 'e') + "\r\n", kPimEmail,
       std::u16string(127, u'e')},
      {"later line overwrites", "ORG:A\r\nORG:B\r\n", kPimCompany, u"B"},
      {"=41 is A", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;=41b;c;d;e;f\r\n", kPimHomeStreet, u"Ab"},
      {"lower-case hex digits", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;=4a\r\n", kPimHomeStreet, u"J"},
      {"= with one digit ends the value", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;ab=4\r\n", kPimHomeStreet, u"ab"},
      {"=00 gives nothing", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;a=00b\r\n", kPimHomeStreet, u"ab"},
      {"=zz gives nothing", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;a=zzb\r\n", kPimHomeStreet, u"ab"},
      {"escaped byte 0xE9 through the code page", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;Caf=E9\r\n", kPimHomeStreet,
       u"Caf\u00E9"},
      {"escaped byte 0x80 through the code page", "ADR;WORK;ENCODING=QUOTED-PRINTABLE:;;=80\r\n", kPimWorkStreet,
       u"\u20AC"},
      {"soft line break joins lines", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;ab=\r\ncd;x\r\n", kPimHomeStreet, u"abcd"},
      {"work country takes the rest", "ADR;WORK:;;s;c;st;z;co;un;try\r\n", kPimWorkCountry, u"co;un;try"},
      {"address with too few parts", "ADR;WORK:;;s;c\r\n", kPimWorkState, u""},
      {"address without separators", "ADR;WORK:street\r\n", kPimWorkStreet, u""},
      {"a 2000-byte line keeps its start", "ORG:" + long_value + "\r\nEMAIL;PREF;INTERNET:next\r\n", kPimCompany,
       std::u16string(127, u'x')},
      {"the line after a 2000-byte line", "ORG:" + long_value + "\r\nEMAIL;PREF;INTERNET:next\r\n", kPimEmail, u"next"},
      {"a last line without CR LF", "ORG:end", kPimCompany, u"end"},
      {"a bare LF does not end a line", "ORG:a\nEMAIL;PREF;INTERNET:b\r\n", kPimCompany, u"a\nEMAIL;PREF;INTERNET:b"},
  };
  for (const LineCase& c : cases) {
    // Puts the row's name into a failure message, since the rows share one check.
    SCOPED_TRACE(c.name);
    Parsed p;
    ParseCard(c.card, p);
    EXPECT_EQ(p.contact.m_field[c.field].str(), c.value);
  }
}

TEST(VCardText, LongLinesAreSplitAtTheLimits) {
  Parsed p;
  // "ORG:" and 1996 letters are 2000 bytes before the CR LF. The first 1024 are kept and the rest
  // is dropped up to the line end, so the next line comes out whole and not as a leftover piece.
  ParseCard("ORG:" + std::string(1996, 'x') + "\r\nX:1\r\n", p);
  ASSERT_EQ(p.lines.size(), 2u);
  EXPECT_EQ(p.lines[0].size(), 1024u);
  EXPECT_EQ(p.lines[1], "X:1\r\n");
  Parsed q;  // no CR LF at all: 10241 bytes make a line, the rest is the next
  // The first line uses up 10241 bytes and the second the remaining 12000 - 10241 = 1759; both are
  // more than 1024, so both are cut to that length.
  ParseCard(std::string(12000, 'y'), q);
  ASSERT_EQ(q.lines.size(), 2u);
  EXPECT_EQ(q.lines[0].size(), 1024u);
  EXPECT_EQ(q.lines[1].size(), 1024u);
}

TEST(VCardText, StreetWithALineBreakRoundTrips) {
  CPimContact c;
  // Only the home address holds a line break, so only that one goes out quoted-printable. The work
  // street is long but plain, and must be neither encoded nor folded.
  c.m_field[kPimHomeStreet] = mfc::CString(u"Main St 1\r\nBack house");
  c.m_field[kPimHomeCity] = mfc::CString(u"Town");
  c.m_field[kPimWorkStreet] = mfc::CString(std::u16string(80, u's'));
  const std::string card = BuildVCard(c);
  // CR and LF are escaped as separate bytes, and the ";" between the address parts stay unescaped.
  EXPECT_NE(card.find("ADR;HOME;ENCODING=QUOTED-PRINTABLE:;;Main St 1=0D=0ABack house;Town;;;\r\n"), std::string::npos);
  EXPECT_NE(card.find("ADR;WORK:;;" + std::string(80, 's') + ";;;;\r\n"),
            std::string::npos);  // 80 characters, one line
  Parsed p;
  ParseCard(card, p);
  EXPECT_EQ(p.contact.m_field[kPimHomeStreet].str(), u"Main St 1\r\nBack house");
  EXPECT_EQ(p.contact.m_field[kPimHomeCity].str(), u"Town");
  EXPECT_EQ(p.contact.m_field[kPimWorkStreet].str(), std::u16string(80, u's'));
}

// "=" in an address that goes out quoted-printable is escaped, so it reads back as it was,
// before a separator too.
TEST(VCardText, EqualsSignsInAnEncodedAddressRoundTrip) {
  // Each street has a line break, because that is what switches the address to quoted-printable.
  // "=3D" and "=0A" are literal text here and must not be decoded to "=" and a line break; "yard="
  // and "A=" put the sign right before a separator.
  const struct {
    const char16_t* street;
    const char16_t* city;
  } cases[] = {{u"Flat 3=B\r\nBack", u"Town"}, {u"Back\nyard=", u"=3D"}, {u"==\n=0A", u"A="}};
  for (const auto& c : cases) {
    CPimContact contact;
    contact.m_field[kPimHomeStreet] = mfc::CString(c.street);
    contact.m_field[kPimHomeCity] = mfc::CString(c.city);
    // The last part of the address: if a "=" took a separator with it, the country would move to
    // another field.
    contact.m_field[kPimHomeCountry] = mfc::CString(u"Land");
    const std::string card = BuildVCard(contact);
    // Without the encoded form the comparisons below would pass without testing any escape.
    ASSERT_NE(card.find("ADR;HOME;ENCODING=QUOTED-PRINTABLE:"), std::string::npos);
    Parsed p;
    ParseCard(card, p);
    EXPECT_EQ(p.contact.m_field[kPimHomeStreet].str(), std::u16string(c.street));
    EXPECT_EQ(p.contact.m_field[kPimHomeCity].str(), std::u16string(c.city));
    EXPECT_EQ(p.contact.m_field[kPimHomeCountry].str(), u"Land") << "no separator swallowed";
  }
  // Only "=" and the line break change; the ";" is left alone because the reader splits the
  // address at it.
  EXPECT_EQ(EncodeAddressQuotedPrintable(u";;Flat 3=B\n;Town"), u";;Flat 3=3DB=0A;Town");
}

TEST(VCardText, LongEncodedAddressGetsSoftBreaksAndReadsBack) {
  CPimContact c;
  // The line break forces the encoding, and the 100 letters before it make the first output line
  // too long.
  c.m_field[kPimWorkStreet] = mfc::CString(std::u16string(100, u'a') + u"\n" + std::u16string(20, u'b'));
  c.m_field[kPimWorkCountry] = mfc::CString(u"Land");
  // The same address value that the card carries, encoded directly so that the place of the break
  // can be checked.
  const std::u16string encoded = EncodeAddressQuotedPrintable(u";;" + c.m_field[kPimWorkStreet].str() + u";;;;Land");
  // Two ";" and 74 letters fill the first 76 characters, so the break falls inside the street.
  EXPECT_EQ(encoded.substr(76, 3), u"=\r\n");  // a soft break after 76 characters
  Parsed p;
  // Reading back proves that the soft breaks are taken out again and that the country after them
  // keeps its place.
  ParseCard(BuildVCard(c), p);
  EXPECT_EQ(p.contact.m_field[kPimWorkStreet].str(), c.m_field[kPimWorkStreet]);
  EXPECT_EQ(p.contact.m_field[kPimWorkCountry].str(), u"Land");
}

TEST(VCardText, EncoderAndDecoderBoundTheirOutput) {
  // Each break takes three characters when escaped, so the full result would need at least 769 * 3
  // = 2307.
  const std::u16string many_breaks(769, u'\n');
  EXPECT_EQ(EncodeAddressQuotedPrintable(many_breaks).size(), 767u);
  // Plain letters pass through one to one, so the 3000 are cut to the same 767 as the encoder's
  // output.
  EXPECT_EQ(DecodeQuotedPrintable(std::string(3000, 'q')).size(), 767u);
}

TEST(VCardText, PhoneExportGivesExactlyTheFixedFormFields) {
  // Opened as binary, so that the CR LF which ends a line reaches the reader unchanged.
  std::ifstream in(std::string(NAV_SOURCE_DIR) + "/bluetooth/namebook/tests/data/phone_export.vcf", std::ios::binary);
  ASSERT_TRUE(in) << "fixture missing";
  std::ostringstream bytes;
  bytes << in.rdbuf();
  Parsed p;
  ParseCard(bytes.str(), p);
  // The given name alone; the numbers in the order of the card, each to its type's field or
  // else to "other"; two home numbers find no free field.
  const std::vector<std::u16string> expected = {u"J\u00FCrgen",
                                                u"M\u00FCller",
                                                u"030 1234",
                                                u"040 1111",
                                                u"+49 171 5550000",
                                                u"+49 171 5551234",
                                                u"Hauptstra\u00DFe 1\r\nHinterhaus",
                                                u"Berlin",
                                                u"BE",
                                                u"10115",
                                                u"Deutschland",
                                                u"",
                                                u"",
                                                u"",
                                                u"",
                                                u"",
                                                u"Beispiel GmbH",
                                                u"j.mueller@example.org"};
  // Goes through every field, the empty work address included, so a value put into the wrong field
  // fails too. The list above therefore needs an entry for each field number.
  for (int i = 0; i < kPimFieldCount; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(p.contact.m_field[i].str(), expected[static_cast<size_t>(i)]);
  }
  EXPECT_EQ(p.leftOut, 2);
}

// Whole cards as other devices write them, and the device's own: the name, the numbers, and
// how many numbers found no field.
struct CardCase {
  // Shown in a failure message to tell the rows apart.
  const char* name;
  std::string card;
  std::u16string first, last;
  std::array<std::u16string, 4> phones;  // home, work, mobile, other
  // Numbers that found neither their own field nor the "other" field free; a number repeated in
  // the card does not count.
  int leftOut;
  // Rows without a company omit it, and the test then requires the field to be empty.
  std::u16string company = u"";
};

TEST(VCardText, CardsOfOtherDevices) {
  // In the 3.0 card with a fax, the mobile, home and work numbers take their own fields, MAIN goes
  // to "other", and the fax is the one left out. With five mobiles, 1 takes the mobile field, 2
  // takes "other", and 3, 4 and 5 are counted. The photo row has "TEL:" both in the first line and
  // in a continuation line, and neither may become a number. Some literals are split after an
  // escape because a following "d" or "e" would be read as another hex digit.
  const std::vector<CardCase> cases = {
      {"the device's own form",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN:Wang;Ming\r\nFN:WangMing\r\nORG:Acme\r\nTEL;WORK;VOICE:2\r\n"
       "TEL;HOME;VOICE:1\r\nTEL;CELL;VOICE:3\r\nTEL;OTHER;VOICE:\r\nEND:VCARD\r\n",
       u"Ming",
       u"Wang",
       {u"1", u"2", u"3", u""},
       0,
       u"Acme"},
      {"vCard 3.0 with all N parts, TYPE lists, a group and a fax",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Doe;Nat;D;Mr.;\r\nFN:Mr. Nat D Doe\r\n"
       "item1.TEL;type=CELL;type=VOICE;type=pref:+1 555 0100\r\nTEL;TYPE=HOME,VOICE:+1 555 0101\r\n"
       "TEL;type=WORK:+1 555 0102\r\nTEL;type=MAIN:+1 555 0103\r\nTEL;type=HOME;type=FAX:+1 555 0104\r\n"
       "END:VCARD\r\n",
       u"Nat",
       u"Doe",
       {u"+1 555 0101", u"+1 555 0102", u"+1 555 0100", u"+1 555 0103"},
       1},
      {"vCard 3.0 is UTF-8",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:B\xC3\xA4"
       "d;J\xC3\xBCrgen;;;\r\nEND:VCARD\r\n",
       u"J\u00FCrgen",
       u"B\u00E4d",
       {},
       0},
      {"vCard 3.0 that is not UTF-8 falls back to the code page",
       "BEGIN:VCARD\r\nVERSION:3.0\r\nN:M\xFCller;Jo\r\nEND:VCARD\r\n",
       u"Jo",
       u"M\u00FCller",
       {},
       0},
      {"vCard 3.0 escapes",
       "VERSION:3.0\r\nN:O\\;Brien;Se\\,an;;;\r\nORG:Acme\\, Inc.;Sales\r\n",
       u"Se,an",
       u"O;Brien",
       {},
       0,
       u"Acme, Inc., Sales"},
      {"vCard 2.1 with CHARSET=UTF-8",
       "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=UTF-8:Stra\xC3\x9F"
       "e;J\xC3\xB6rg\r\nTEL;CELL:0171\r\nEND:VCARD\r\n",
       u"J\u00F6rg",
       u"Stra\u00DFe",
       {u"", u"", u"0171", u""},
       0},
      {"vCard 2.1 quoted-printable UTF-8",
       "VERSION:2.1\r\nN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:M=C3=BCller;J=C3=B6rg\r\nTEL;HOME:1\r\n",
       u"J\u00F6rg",
       u"M\u00FCller",
       {u"1", u"", u"", u""},
       0},
      {"vCard 4.0 telephone URI",
       "VERSION:4.0\r\nN:Lee;Ann;;;\r\nTEL;VALUE=uri;TYPE=cell:tel:+1-555-0199\r\n",
       u"Ann",
       u"Lee",
       {u"", u"", u"+1-555-0199", u""},
       0},
      {"N of separators only: the formatted name",
       "VERSION:3.0\r\nN:;;;;\r\nFN:Nat Doe\r\nTEL:0301\r\n",
       u"Nat Doe",
       u"",
       {u"", u"", u"", u"0301"},
       0},
      {"N of separators only and no FN",
       "VERSION:2.1\r\nN:;;;\r\nTEL;CELL;VOICE:5\r\n",
       u"",
       u"",
       {u"", u"", u"5", u""},
       0},
      {"no N, only FN", "VERSION:2.1\r\nFN:Solo Person\r\n", u"Solo Person", u"", {}, 0},
      {"the same number twice is one",
       "VERSION:2.1\r\nN:A;B\r\nTEL;CELL:7\r\nTEL;CELL;VOICE:7\r\n",
       u"B",
       u"A",
       {u"", u"", u"7", u""},
       0},
      {"five mobiles: two fields, three left out",
       "VERSION:3.0\r\nN:A;B\r\nTEL;TYPE=CELL:1\r\nTEL;TYPE=CELL:2\r\nTEL;TYPE=CELL:3\r\nTEL;TYPE=CELL:4\r\n"
       "TEL;TYPE=CELL:5\r\n",
       u"B",
       u"A",
       {u"", u"", u"1", u"2"},
       3},
      {"a photo's base64 lines are no numbers",
       "VERSION:2.1\r\nN:A;B\r\nPHOTO;ENCODING=BASE64;TYPE=JPEG:TEL:123\r\n TEL:456\r\n\r\n",
       u"B",
       u"A",
       {},
       0},
  };
  for (const CardCase& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p;
    ParseCard(c.card, p);
    EXPECT_EQ(p.contact.m_field[kPimFirstName].str(), c.first);
    EXPECT_EQ(p.contact.m_field[kPimLastName].str(), c.last);
    // Maps the positions in the row's phone list to field numbers; the order must stay that of
    // CardCase::phones.
    const int phones[] = {kPimHomePhone, kPimWorkPhone, kPimMobilePhone, kPimOtherPhone};
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(p.contact.m_field[phones[i]].str(), c.phones[i]) << i;
    EXPECT_EQ(p.leftOut, c.leftOut);
    EXPECT_EQ(p.contact.m_field[kPimCompany].str(), c.company);
  }
}

// Every contact the device writes reads back field for field, a first name with ";" too (a last
// name with ";" cannot: the form has no escape, and the first ";" ends the last name).
TEST(VCardText, TheDevicesOwnCardsReadBackAsWritten) {
  // "a;b;" has an empty last name and ends in a separator, so the reader has to keep both the
  // inner ";" and the final one.
  const std::vector<std::vector<std::u16string>> contacts = {
      {u"Ming", u"Wang", u"010-1", u"010-2", u"139 1", u"77"},
      {u"John;Jr", u"Smith"},
      {u"a;b;", u""},
      {u"J\u00FCrgen", u"M\u00FCller"},
  };
  for (const auto& fields : contacts) {
    CPimContact c;
    Fill(c, fields);
    Parsed p;
    ParseCard(BuildVCard(c), p);
    // Compared with the contact that was written, not with the short list, so fields that were
    // never filled must come back empty.
    for (int i = 0; i < kPimFieldCount; ++i) EXPECT_EQ(p.contact.m_field[i].str(), c.m_field[i].str()) << i;
  }
}

}  // namespace
