// The contact page's editing rules: navigation wraps across the five categories, the 128th
// character and stray line breaks are refused, names of blanks only cannot be saved.
#include "bluetooth/contacts/contact_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace contacts {
namespace {

TEST(ContactEditor, NavigationWalksEveryFieldAndWraps) {
  ContactEditor e(nullptr);
  std::vector<int> fields;
  // Records the field before each step, so the one extra round shows the wrap to field 0.
  for (int i = 0; i < kPimFieldCount + 1; ++i) {
    fields.push_back(e.Field());
    e.NextItem();
  }
  std::vector<int> expected;
  for (int f = 0; f < kPimFieldCount; ++f) expected.push_back(f);
  expected.push_back(0);  // from the e-mail address back to the first name
  EXPECT_EQ(fields, expected);

  // Every case starts at category 0, item 0. Stepping back by item enters category 4 at its last
  // item, 1, while stepping back by category enters it at item 0.
  struct Case {
    const char* name;
    void (ContactEditor::*step)();
    int category, item, field;
    const char16_t* itemCaption;
  } cases[] = {
      {"previous item from the first name", &ContactEditor::PrevItem, 4, 1, kPimEmail, u"CONTACT_ITEM_EMAIL"},
      {"previous category from the names", &ContactEditor::PrevCategory, 4, 0, kPimCompany, u"CONTACT_ITEM_COMPANY"},
      {"next category", &ContactEditor::NextCategory, 1, 0, kPimHomePhone, u"CONTACT_ITEM_PHONE_HOME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContactEditor fresh(nullptr);
    (fresh.*c.step)();
    EXPECT_EQ(fresh.Category(), c.category);
    EXPECT_EQ(fresh.Item(), c.item);
    EXPECT_EQ(fresh.Field(), c.field);
    EXPECT_EQ(std::u16string(fresh.ItemCaption()), c.itemCaption);
  }
  ContactEditor work(nullptr);
  // Three steps from category 0 reach category 3 at its first item, so one item back must cross
  // into category 2.
  for (int i = 0; i < 3; ++i) work.NextCategory();
  EXPECT_EQ(std::u16string(work.CategoryCaption()), u"CONTACT_CATEGORY_WORK_ADDRESS");
  work.PrevItem();  // the last item of the home address
  EXPECT_EQ(work.Field(), kPimHomeCountry);
}

// Moves the editor to a field by stepping through the items.
void GoTo(ContactEditor& e, int field) {
  while (e.Field() != field) e.NextItem();
}

TEST(ContactEditor, TypingKeepsTheLimitAndLineBreaksOnlyInTheStateFields) {
  ContactEditor e(nullptr);
  for (int i = 0; i < 127; ++i) ASSERT_TRUE(e.Type(u'a'));
  EXPECT_FALSE(e.Type(u'b')) << "the 128th character";
  // The size is still 127, so the refused character left no trace in the field.
  EXPECT_EQ(e.FieldText(kPimFirstName).size(), 127u);

  struct Case {
    int field;
    bool lineBreakTaken;
  } cases[] = {
      {kPimHomeState, true}, {kPimWorkState, true}, {kPimHomeStreet, false}, {kPimLastName, false}, {kPimEmail, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ContactEditor f(nullptr);
    // GoTo only steps forward and relies on the wrap; a number that is no field would keep it
    // looping forever.
    GoTo(f, c.field);
    f.Type(u'N');
    // A taken break splits the input into "N" and "R", and the second line alone is shown. A
    // refused one leaves the single line "NR".
    EXPECT_EQ(f.Type(u'\n'), c.lineBreakTaken);
    f.Type(u'R');
    EXPECT_EQ(f.ShownText(), c.lineBreakTaken ? u"R" : u"NR") << "only the last line is shown";
  }

  ContactEditor g(nullptr);
  // Character 8 deletes instead of being stored; with nothing to delete, Type reports no change.
  EXPECT_FALSE(g.Type(8)) << "backspace on an empty field";
  g.Type(u'x');
  g.BackSpace();
  EXPECT_EQ(g.FieldText(kPimFirstName), u"");
}

// One name with a visible character is enough to save. The blank check trims nothing: "  Ann  "
// passes and is still stored with its four blanks.
TEST(ContactEditor, BlankNamesAreRefusedAndTypedBlanksAreKept) {
  struct Case {
    const char16_t* first;
    const char16_t* last;
    bool saves;
  } cases[] = {
      {u"", u"", false}, {u"   ", u"", false}, {u" \t ", u"  ", false}, {u"  Ann  ", u"", true}, {u"", u"Berg", true}};
  for (const Case& c : cases) {
    ContactEditor e(nullptr);
    for (const char16_t* p = c.first; *p; ++p) e.Type(*p);
    e.NextItem();
    for (const char16_t* p = c.last; *p; ++p) e.Type(*p);
    // On failure the message gives only the first name's length, 7 for "  Ann  ".
    EXPECT_EQ(e.CanSave(), c.saves)
        << std::string(c.first, c.first + std::char_traits<char16_t>::length(c.first)).size();
    PimContactFields out;
    // Fill runs for the refused cases too, so it must copy the text whatever CanSave says.
    e.Fill(&out);
    EXPECT_EQ(std::u16string(out.text[kPimFirstName]), c.first) << "stored as typed";
  }
}

TEST(ContactEditor, AStoredContactLosesItsCarriageReturns) {
  PimContactFields in{};
  const std::u16string state = u"Line1\r\nLine2";
  // The array was zeroed above, so the 12 copied characters are already followed by a terminator.
  // Loading drops the carriage return and leaves 11, with the line feed still parting the two
  // lines.
  std::copy(state.begin(), state.end(), in.text[kPimHomeState]);
  ContactEditor e(&in);
  EXPECT_EQ(e.FieldText(kPimHomeState), u"Line1\nLine2");
  GoTo(e, kPimHomeState);
  EXPECT_EQ(e.ShownText(), u"Line2");
}

}  // namespace
}  // namespace contacts
