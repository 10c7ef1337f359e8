// A damaged "Contacts.db" of two contacts, every byte bent and the file cut at every length:
// the contacts program reads every record that is whole, never a contact made of two or given
// another's fields, and its next save (a contact added) keeps every record before and after the
// damage and the damaged file beside as "Contacts.db.bak".
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app_shell/lumapilib/lumapi.h"
#include "bluetooth/namebook/contacts_file.h"
#include "bluetooth/namebook/tests/namebook_test_device.h"

namespace contacts_damage_test {

namespace fs = std::filesystem;
using namebook::test::Fields;
using namebook::test::FieldText;

constexpr const char16_t* kContactsProgram = u"\\ShellDisk\\Shell\\Contacts.exe";

using Contact = std::array<std::u16string, kPimFieldCount>;

struct Original {
  Contact fields;
  size_t begin = 0;  // the record's bytes in the file
  size_t end = 0;
  // Where each field's text lies in the file.
  std::array<std::pair<size_t, size_t>, kPimFieldCount> text{};
};

void Word(std::string& b, uint16_t v) {
  b.push_back(static_cast<char>(v & 0xFF));
  b.push_back(static_cast<char>(v >> 8));
}

Contact Person(std::u16string first, std::u16string last = {}, std::u16string mobile = {}, std::u16string email = {}) {
  Contact c{};
  c[kPimFirstName] = std::move(first);
  c[kPimLastName] = std::move(last);
  c[kPimMobilePhone] = std::move(mobile);
  c[kPimEmail] = std::move(email);
  return c;
}

// The contacts as a save writes them (BOB, then Hans Meier with his mobile and e-mail).
std::string Book(std::vector<Original>* originals,
                 const std::vector<Contact>& book = {
                     Person(u"BOB"), Person(u"Hans", u"Meier", u"+4930123456", u"hans@meier.example")}) {
  std::string b;
  for (const Contact& c : book) {
    Original o;
    o.fields = c;
    o.begin = b.size();
    Word(b, kContactRecordStart);
    for (int i = 0; i < kPimFieldCount; ++i) {
      const std::u16string& t = c[static_cast<size_t>(i)];
      if (t.empty()) continue;
      Word(b, static_cast<uint16_t>(kContactTagBase + i));
      Word(b, static_cast<uint16_t>(2 * t.size()));
      o.text[static_cast<size_t>(i)] = {b.size(), b.size() + 2 * t.size()};
      for (char16_t ch : t) Word(b, ch);
    }
    Word(b, kContactRecordEnd);
    o.end = b.size();
    originals->push_back(o);
  }
  return b;
}

std::string Show(const Contact& c) {
  std::string out;
  for (const auto& f : c) {
    for (char16_t ch : f) out.push_back(ch >= 0x20 && ch < 0x7F ? static_cast<char>(ch) : '?');
    out += '|';
  }
  return out;
}

// The contacts the program holds.
std::vector<Contact> Held() {
  std::vector<Contact> out;
  for (int i = 0; i < LumPimGetItemCount(); ++i) {
    PimContactFields f{};
    LumPimGetContact(i, &f);
    Contact c{};
    for (int k = 0; k < kPimFieldCount; ++k) c[static_cast<size_t>(k)] = FieldText(f, k);
    out.push_back(c);
  }
  return out;
}

bool Near(const std::u16string& seen, const std::u16string& original) {
  if (seen.size() < original.size()) return original.compare(0, seen.size(), seen) == 0;  // a bent byte made a NUL
  if (seen.size() != original.size()) return false;
  int differ = 0;
  for (size_t i = 0; i < seen.size(); ++i) differ += seen[i] != original[i] ? 1 : 0;
  return differ <= 1;
}

// What may be read of the record that holds the damage: its fields, each whole, in its own
// slot or (a bent tag) another slot of the same record; the field whose text holds the bent
// byte may show it.
bool FromDamagedRecord(const Contact& seen, const Original& o, size_t bent) {
  for (size_t k = 0; k < seen.size(); ++k) {
    if (seen[k].empty()) continue;
    bool found = false;
    for (size_t j = 0; j < o.fields.size() && !found; ++j) {
      if (o.fields[j].empty()) continue;
      const bool holdsBent = bent >= o.text[j].first && bent < o.text[j].second;
      found = seen[k] == o.fields[j] || (holdsBent && j == k && Near(seen[k], o.fields[j]));
    }
    if (!found) return false;
  }
  return true;
}

// The fields of `o` whose text lies wholly before `length`.
Contact WholeBefore(const Original& o, size_t length) {
  Contact c{};
  for (size_t k = 0; k < c.size(); ++k)
    if (!o.fields[k].empty() && o.text[k].second <= length) c[k] = o.fields[k];
  return c;
}

struct Outcome {
  std::vector<Contact> loaded;
  std::vector<Contact> afterSave;
  std::string backup;
  bool backupExists = false;
};

// The contacts program on a device: each row puts its file in place as "Contacts.db", reads it
// (as at the program's start), lists the book, adds ZED and saves.
class ContactsProgram {
 public:
  ContactsProgram() : db_(device_.Host("\\ShellDisk\\Shell\\Contacts.db")) {}

  Outcome LoadAndSave(const std::string& file) {
    std::error_code ec;
    fs::remove(db_.string() + ".bak", ec);
    std::ofstream(db_, std::ios::binary | std::ios::trunc) << file;
    Outcome out;
    auto p = device_.Program(u"contacts", kContactsProgram);
    namebook::test::NamebookDevice::WithNamebook(*p, [&] {
      ASSERT_TRUE(LumPimReadDatabase());
      out.loaded = Held();
      PimContactFields zed = Fields({u"ZED"});
      ASSERT_TRUE(LumPimAddContact(&zed));
      ASSERT_TRUE(LumPimSaveDatabase());
    });
    const std::string saved = namebook::test::ReadHostFile(db_);
    const ContactFileRead reread = ReadContactBytes(saved);
    EXPECT_FALSE(reread.damaged);
    for (const auto& c : reread.contacts) {
      Contact fields{};
      for (int k = 0; k < kPimFieldCount; ++k) fields[static_cast<size_t>(k)] = c->m_field[k].str();
      out.afterSave.push_back(fields);
    }
    out.backupExists = fs::exists(db_.string() + ".bak");
    if (out.backupExists) out.backup = namebook::test::ReadHostFile(db_.string() + ".bak");
    return out;
  }

 private:
  namebook::test::NamebookDevice device_;
  fs::path db_;
};

size_t CountOf(const std::vector<Contact>& list, const Contact& c) { return std::count(list.begin(), list.end(), c); }

struct Damage {
  std::string name;
  std::string file;
  size_t bent = SIZE_MAX;    // the bent byte
  size_t length = SIZE_MAX;  // the file cut to this length
};

// Every contact but the damaged one read exactly, the damaged one left out or read as allowed,
// and the save keeps them all with ZED; a save over a file that lost anything keeps it beside.
void Check(ContactsProgram& program, const Damage& d, const std::vector<Original>& originals) {
  SCOPED_TRACE(d.name);
  const Outcome o = program.LoadAndSave(d.file);
  Contact zed{};
  zed[kPimFirstName] = u"ZED";
  std::vector<Contact> expectedAfter = o.loaded;
  expectedAfter.push_back(zed);
  for (const Original& r : originals) {
    const bool cutInside = d.length != SIZE_MAX && d.length < r.end;
    const bool bentInside = d.bent != SIZE_MAX && d.bent >= r.begin && d.bent < r.end;
    if (!cutInside && !bentInside) {
      EXPECT_EQ(CountOf(o.loaded, r.fields), 1u) << "a record away from the damage is read: " << Show(r.fields);
      EXPECT_EQ(CountOf(o.afterSave, r.fields), 1u) << "and saved: " << Show(r.fields);
    }
    if (cutInside && d.length > r.begin) {
      const Contact whole = WholeBefore(r, d.length);
      if (whole != Contact{}) {
        EXPECT_EQ(CountOf(o.loaded, whole), 1u) << "its whole fields kept: " << Show(whole);
      }
    }
  }
  for (const Contact& c : o.loaded) {
    bool accounted = false;
    for (const Original& r : originals) {
      const bool bentInside = d.bent != SIZE_MAX && d.bent >= r.begin && d.bent < r.end;
      accounted = accounted || c == r.fields || c == WholeBefore(r, d.length) ||
                  (bentInside && FromDamagedRecord(c, r, d.bent));
    }
    EXPECT_TRUE(accounted) << "a contact read is one record's fields: " << Show(c);
  }
  EXPECT_EQ(o.afterSave.size(), expectedAfter.size());
  for (const Contact& c : expectedAfter) EXPECT_EQ(CountOf(o.afterSave, c), CountOf(expectedAfter, c)) << Show(c);
  // A record or field left out (not a bent character inside a text, which no reader can see).
  auto fieldCount = [](const Contact& c) { return c.size() - std::count(c.begin(), c.end(), std::u16string()); };
  size_t fieldsRead = 0;
  size_t fieldsWritten = 0;
  for (const Contact& c : o.loaded) fieldsRead += fieldCount(c);
  for (const Original& r : originals)
    fieldsWritten += r.end <= d.length || d.length == SIZE_MAX ? fieldCount(r.fields) : 0;
  const bool atRecordEnd = d.length == 0 || std::any_of(originals.begin(), originals.end(),
                                                        [&](const Original& r) { return r.end == d.length; });
  const bool lost = d.length != SIZE_MAX ? !atRecordEnd : fieldsRead < fieldsWritten;
  if (lost) {
    EXPECT_TRUE(o.backupExists && o.backup == d.file) << "the damaged file is kept beside";
  }
}

// Damage met in use: BOB's first-name length 0x06 bent to 0x46 (the field ran into Hans),
// Hans's last-name tag bent, BOB's end mark bent, the file cut inside Hans's e-mail.
TEST(ContactsDamage, NamedCases) {
  std::vector<Original> originals;
  const std::string whole = Book(&originals);
  const Original& hans = originals[1];
  auto bend = [&](size_t at, uint8_t mask) {
    std::string f = whole;
    f[at] = static_cast<char>(f[at] ^ mask);
    return f;
  };
  const size_t hansLastTag = hans.text[kPimLastName].first - 4;
  const std::vector<Damage> cases = {
      {"BOB's first-name length 0x06 -> 0x46", bend(4, 0x40), 4, SIZE_MAX},
      {"Hans's last-name tag 0xA001 -> 0xA000", bend(hansLastTag, 0x01), hansLastTag, SIZE_MAX},
      {"BOB's end mark bent", bend(originals[0].end - 2, 0x40), originals[0].end - 2, SIZE_MAX},
      {"cut inside Hans's e-mail", whole.substr(0, hans.text[kPimEmail].first + 6), SIZE_MAX,
       hans.text[kPimEmail].first + 6},
  };
  ContactsProgram program;
  for (const Damage& d : cases) Check(program, d, originals);
  // The bent end mark leaves BOB's fields whole: he is kept.
  EXPECT_EQ(CountOf(program.LoadAndSave(cases[2].file).loaded, originals[0].fields), 1u);
}

// A length bent so that its field runs exactly up to the next record's end mark: the record read
// that way would end where a record should, with the next record inside its text. The next record
// is read, and nothing of it shows in the damaged one.
TEST(ContactsDamage, ALengthBentOntoTheNextRecordsEndMarkSwallowsNoRecord) {
  std::vector<Original> originals;
  // Hans's record is 64 bytes long, so that his end mark stands where BOB's bent length ends.
  const std::string whole = Book(&originals, {Person(u"BOB"), Person(u"Hans", u"Meier", u"+49301234567890")});
  const size_t bobText = originals[0].text[kPimFirstName].first;
  ASSERT_EQ(originals[1].end - 2, bobText + 0x46);
  std::string bent = whole;
  bent[bobText - 2] = 0x46;  // BOB's length 0x06 -> 0x46
  ContactsProgram program;
  Check(program, {"BOB's length onto Hans's end mark", bent, bobText - 2, SIZE_MAX}, originals);
}

TEST(ContactsDamage, EveryByteBentAndEveryLength) {
  std::vector<Original> originals;
  const std::string whole = Book(&originals);
  ContactsProgram program;
  for (size_t at = 0; at < whole.size(); ++at) {
    for (const uint8_t mask : {uint8_t{0x40}, uint8_t{0x01}}) {
      std::string f = whole;
      f[at] = static_cast<char>(f[at] ^ mask);
      Check(program, {"byte " + std::to_string(at) + " ^ " + std::to_string(mask), f, at, SIZE_MAX}, originals);
    }
  }
  for (size_t length = 0; length < whole.size(); ++length) {
    Check(program, {"cut to " + std::to_string(length), whole.substr(0, length), SIZE_MAX, length}, originals);
  }
}

}  // namespace contacts_damage_test
