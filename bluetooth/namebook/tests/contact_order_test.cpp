// Sort order, phone search and first-letter search as tables.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bluetooth/namebook/contact_order.h"

namespace {

struct Name {
  std::u16string first;
  std::u16string last;
};

// Owns the contacts in owned_ and hands out list_, a separate array of plain pointers that the
// code under test may reorder without touching ownership.
class Book {
 public:
  explicit Book(const std::vector<Name>& names) {
    for (const Name& n : names) {
      auto c = std::make_unique<CPimContact>();
      c->m_field[kPimFirstName] = mfc::CString(n.first);
      c->m_field[kPimLastName] = mfc::CString(n.last);
      owned_.push_back(std::move(c));
      // Growing owned_ moves the unique_ptrs but not the contacts, so these pointers stay valid.
      list_.push_back(owned_.back().get());
    }
  }
  CPimContact** List() { return list_.data(); }
  int Count() const { return static_cast<int>(list_.size()); }
  std::vector<std::u16string> Keys(int field) const {
    std::vector<std::u16string> out;
    for (const CPimContact* c : list_) out.push_back(c->m_field[field].str());
    return out;
  }
  // The slash keeps the two names apart: a last name alone shows as "/smith", a first name alone
  // as "Bea/".
  std::vector<std::u16string> Full() const {
    std::vector<std::u16string> out;
    for (const CPimContact* c : list_)
      out.push_back(c->m_field[kPimFirstName].str() + u"/" + c->m_field[kPimLastName].str());
    return out;
  }

 private:
  std::vector<std::unique_ptr<CPimContact>> owned_;
  std::vector<CPimContact*> list_;
};

struct SortCase {
  const char* name;
  ce::DWORD order;
  std::vector<Name> in;
  std::vector<std::u16string> out;  // "first/last" in sorted order
};

TEST(ContactOrder, SortTable) {
  // Every row's input differs from its expected order, so a sort that does nothing fails. In the
  // first row Smith precedes smith: keys equal without case fall back to character codes, S (0x53)
  // before s (0x73). In the Latin-1 row, l before m decides once the accented letters fold; by
  // plain codes U+00C9 would come first.
  const std::vector<SortCase> cases = {
      {"case ties: lower case before upper only when equal without case",
       1,
       {{u"", u"smith"}, {u"", u"Smith"}, {u"", u"adams"}},
       {u"/adams", u"/Smith", u"/smith"}},
      {"secondary key decides among equal last names", 1, {{u"bo", u"Lee"}, {u"Al", u"Lee"}}, {u"Al/Lee", u"bo/Lee"}},
      {"secondary key exact tie-break", 1, {{u"al", u"Lee"}, {u"Al", u"Lee"}}, {u"Al/Lee", u"al/Lee"}},
      {"empty keys first, the rest ordered",
       0,
       {{u"", u"Zed"}, {u"carl", u""}, {u"", u"Abe"}, {u"Bea", u""}, {u"alf", u"x"}},
       {u"/Abe", u"/Zed", u"alf/x", u"Bea/", u"carl/"}},
      {"first-name order ignores last names until a tie",
       0,
       {{u"Eve", u"Adams"}, {u"dan", u"Zorn"}, {u"Dan", u"Young"}},
       {u"Dan/Young", u"dan/Zorn", u"Eve/Adams"}},
      {"any order type but 1 sorts by first name", 7, {{u"b", u"a"}, {u"a", u"b"}}, {u"a/b", u"b/a"}},
      {"shorter text first", 0, {{u"Anna", u""}, {u"Ann", u""}}, {u"Ann/", u"Anna/"}},
      {"Latin-1 letters fold", 0, {{u"\u00C9mile", u""}, {u"\u00E9lise", u""}}, {u"\u00E9lise/", u"\u00C9mile/"}},
  };
  for (const SortCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book book(c.in);
    SortContacts(book.List(), book.Count(), c.order);
    EXPECT_EQ(book.Full(), c.out);
  }
}

struct PhoneCase {
  const char* name;
  int field;
  std::u16string stored;
  std::u16string asked;
  bool found;
};

TEST(ContactOrder, PhoneSearchTable) {
  // The stored number is reduced to its digits and plus sign, while the asked number is compared
  // as given. "0171 - 555 12-34" becomes "01715551234", so that text finds it, but "0171555 1234"
  // with its blank does not.
  const std::vector<PhoneCase> cases = {
      {"dashes and blanks in the mobile", kPimMobilePhone, u"0171 - 555 12-34", u"0171555 1234", false},
      {"digits only asked", kPimMobilePhone, u"0171 - 555 12-34", u"01715551234", true},
      {"country prefix not matched", kPimMobilePhone, u"0171-5551234", u"+4901715551234", false},
      {"plus kept", kPimWorkPhone, u"+49 (171) 555", u"+49171555", true},
      {"home phone", kPimHomePhone, u"12", u"12", true},
      {"other phone", kPimOtherPhone, u"9.9", u"99", true},
      {"e-mail is no phone", kPimEmail, u"12", u"12", false},
  };
  for (const PhoneCase& c : cases) {
    SCOPED_TRACE(c.name);
    Book book({{u"a", u""}, {u"b", u""}});
    // The number goes to the second contact, so a hit must return 1 and cannot be confused with a
    // default of 0.
    book.List()[1]->m_field[c.field] = mfc::CString(c.stored);
    EXPECT_EQ(FindContactByPhone(book.List(), book.Count(), c.asked), c.found ? 1 : -1);
  }
}

struct LetterCase {
  const char* name;
  ce::DWORD order;
  std::vector<Name> sorted;
  std::u16string group;
  int index;
};

TEST(ContactOrder, FirstLetterTable) {
  // The rows expect the first match in list order, and the last names here are deliberately
  // unsorted: zz, ya, Xu, abel. Group "abc" by first name skips the empty key and stops at Ben,
  // index 1; "x" by last name stops at Xu, index 2. Unlike the sort, where only order 1 means last
  // name, here every order but 0 does.
  const std::vector<Name> book = {{u"", u"zz"}, {u"Ben", u"ya"}, {u"carl", u"Xu"}, {u"dora", u"abel"}};
  const std::vector<LetterCase> cases = {
      {"either case, first of the group", 0, book, u"abc", 1},
      {"lower-case key against the group", 0, book, u"c", 2},
      {"by last name for order 1", 1, book, u"x", 2},
      {"any order but 0 is by last name", 5, book, u"a", 3},
      {"no match", 0, book, u"q", -1},
      {"hash gives 0", 0, book, u"#", 0},
      {"hash on an empty book gives -1", 0, {}, u"#", -1},
      {"empty key never matches", 0, book, std::u16string(1, u'\0'), -1},
  };
  for (const LetterCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Nothing is sorted here: the search gets the contacts exactly as the row lists them.
    Book b(c.sorted);
    EXPECT_EQ(FindFirstLetter(b.List(), b.Count(), c.order, c.group), c.index);
  }
}

}  // namespace
