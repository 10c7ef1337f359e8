// "Contacts.db" records read from byte fixtures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bluetooth/namebook/contacts_file.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds images of "Contacts.db" in memory and checks which contacts the reader gets out of them.
// Word writes 16-bit values low byte first, Field and Record stack them into tagged fields between
// the marks 0xA0F0 and 0xA0F1, and Join puts records behind one another. Read hands the bytes to
// ReadContactRecords, and the tests compare what comes back with the expected contacts. Several
// cases set a damaged record beside a whole one, to show that the damage does not spread to its
// neighbour.
void Word(Bytes& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// A field: tag, byte length, UTF-16LE text.
void Field(Bytes& b, uint16_t tag, const std::u16string& text) {
  Word(b, tag);
  Word(b, static_cast<uint16_t>(2 * text.size()));
  for (char16_t c : text) Word(b, c);
}

// With closed false the end mark is left off, which stands for a file that breaks off or for a
// mark the caller replaces with other bytes.
Bytes Record(const std::vector<std::pair<uint16_t, std::u16string>>& fields, bool closed = true) {
  Bytes b;
  Word(b, 0xA0F0);
  for (const auto& [tag, text] : fields) Field(b, tag, text);
  if (closed) Word(b, 0xA0F1);
  return b;
}

Bytes Join(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

std::vector<std::unique_ptr<CPimContact>> Read(const Bytes& bytes) {
  MemoryRecordInput input(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return ReadContactRecords(input);
}

struct FileCase {
  const char* name;
  Bytes bytes;
  // First names of the contacts read, in order ("" for an empty contact).
  std::vector<std::u16string> first_names;
};

TEST(ContactsFile, ByteFixturesGiveTheirContacts) {
  const std::u16string name127(127, u'x');
  const std::u16string name128(128, u'y');
  Bytes tag0005 = Record({{0xA000, u"Ann"}});
  // Offset 2 is just behind the start mark, so the stray tag comes where the first field's tag is
  // expected.
  tag0005.insert(tag0005.begin() + 2, {0x05, 0x00});  // a tag with neither bit 15 nor 13: no field
  Bytes odd;
  Word(odd, 0xA0F0);
  Word(odd, 0xA000);
  // Three bytes are one whole character ('A', 0) and half of a second one.
  Word(odd, 3);
  odd.insert(odd.end(), {'A', 0, 'B'});
  Word(odd, 0xA0F1);
  Bytes odd255;  // 127 characters and an odd byte: the byte would be a 128th character
  Word(odd255, 0xA0F0);
  Word(odd255, 0xA000);
  Word(odd255, 255);
  for (int i = 0; i < 127; ++i) odd255.insert(odd255.end(), {'x', 0});
  odd255.push_back('z');
  Word(odd255, 0xA0F1);
  const std::vector<FileCase> cases = {
      {"empty contact", {0xF0, 0xA0, 0xF1, 0xA0}, {u""}},
      {"empty file", {}, {}},
      {"127 characters read back", Record({{0xA000, name127}}), {name127}},
      {"128 characters refuse the record", Join({Record({{0xA000, u"Bo"}}), Record({{0xA000, name128}})}), {u"Bo"}},
      {"tag 0x0005 leaves the record out", Join({tag0005, Record({{0xA000, u"Bea"}})}), {u"Bea"}},
      {"a bent end mark keeps the record's fields, reading goes on at the record start behind it",
       Join({Record({{0xA000, u"Cy"}}, false), Bytes{0x05, 0x80}, Record({{0xA000, u"Di"}})}),
       {u"Cy", u"Di"}},
      {"a field twice leaves the record out",
       Join({Record({{0xA000, u"Al"}, {0xA000, u"Ex"}}), Record({{0xA000, u"Di"}})}),
       {u"Di"}},
      {"a length past the end mark leaves the record out, not the one behind",
       [] {
         Bytes b = Join({Record({{0xA000, u"Cy"}}), Record({{0xA000, u"Di"}, {0xA001, u"Lu"}})});
         // Offset 4 is the low byte of the first field's length, behind the start mark and the
         // tag. The length goes from 4 to 16, which covers "Cy" (4 bytes), the end mark (2) and
         // the next record up to the end of "Di" (10). A reader that trusted it would go on at the
         // tag 0xA001 and lose the second contact.
         b[4] = 0x10;
         return b;
       }(),
       {u"Di"}},
      {"tag above 0xA011 drops the record", Join({Record({{0xA000, u"Ed"}}), Record({{0xA012, u"zz"}})}), {u"Ed"}},
      {"length 0 drops the record", Join({Record({{0xA000, u"Fa"}}), Record({{0xA000, u""}})}), {u"Fa"}},
      {"an odd length (no save writes one) leaves the record out", Join({odd, Record({{0xA000, u"Bea"}})}), {u"Bea"}},
      {"255 bytes leave the record out", odd255, {}},
      {"end of file inside a record keeps the fields read",
       Record({{0xA000, u"Gus"}, {0xA001, u"Lo"}}, false),
       {u"Gus"}},
      {"end of file inside a field refuses it", Bytes{0xF0, 0xA0, 0x00, 0xA0, 0x08, 0x00, 'H', 0}, {}},
      {"bytes between records are passed over",
       Join({Record({{0xA000, u"Ida"}}), Bytes{0x12, 0x34, 0x56}, Record({{0xA000, u"Jo"}})}),
       {u"Ida", u"Jo"}},
      {"text ends at its first NUL", Record({{0xA000, std::u16string(u"Ka\0ty", 5)}}), {u"Ka"}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto contacts = Read(c.bytes);
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(contacts.size(), c.first_names.size());
    for (size_t i = 0; i < contacts.size(); ++i) EXPECT_EQ(contacts[i]->m_field[kPimFirstName].str(), c.first_names[i]);
  }
}

TEST(ContactsFile, EndOfFileInsideARecordKeepsItsEarlierFields) {
  const auto contacts = Read(Record({{0xA000, u"Gus"}, {0xA011, u"g@x.org"}}, false));
  ASSERT_EQ(contacts.size(), 1u);
  EXPECT_EQ(contacts[0]->m_field[kPimEmail].str(), u"g@x.org");
}

TEST(ContactsFile, FourHundredAndOneRecordsLoadTheFirstFourHundred) {
  Bytes all;
  for (int i = 0; i < 401; ++i) {
    const Bytes r = Record({{0xA000, u"n" + std::u16string(1, static_cast<char16_t>(u'A' + i % 26))}});
    all.insert(all.end(), r.begin(), r.end());
  }
  // The one record too many is dropped without costing the 400 before it.
  EXPECT_EQ(Read(all).size(), 400u);
}

}  // namespace
