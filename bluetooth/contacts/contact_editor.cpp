/*
 * Holds the editing state of one contact as a flat array of texts, with a cursor made of a
 * category and an item. The constructor loads the texts, Field turns the cursor into an array
 * index, and typing and display both act on the text at that index. Moving the cursor leaves the
 * texts alone, so edits in several fields add up until Fill copies them out. CanSave looks only at
 * the two names and is a separate question: Fill does not ask it.
 */
#include "bluetooth/contacts/contact_editor.h"

#include <algorithm>

namespace contacts {
namespace {

constexpr int kItemCounts[kCategoryCount] = {2, 4, 5, 5, 2};
// Running sums of kItemCounts: 0, 2, 2+4=6, 6+5=11, 11+5=16. A change to one table needs the same
// change in the other, and the last start plus its count (16+2) must give the 18 fields.
constexpr int kFirstFields[kCategoryCount] = {0, 2, 6, 11, 16};
constexpr const char16_t* kCategoryCaptions[kCategoryCount] = {
    u"CONTACT_CATEGORY_NAME", u"CONTACT_CATEGORY_PHONE", u"CONTACT_CATEGORY_HOME_ADDRESS",
    u"CONTACT_CATEGORY_WORK_ADDRESS", u"CONTACT_CATEGORY_OTHERS"};
constexpr const char16_t* kAddressItems[5] = {u"CONTACT_ITEM_STREET", u"CONTACT_ITEM_CITY", u"CONTACT_ITEM_STATE",
                                              u"CONTACT_ITEM_ZIP", u"CONTACT_ITEM_COUNTRY"};
constexpr const char16_t* kItemCaptions[kCategoryCount][5] = {
    {u"CONTACT_ITEM_FIRST", u"CONTACT_ITEM_LAST"},
    {u"CONTACT_ITEM_PHONE_HOME", u"CONTACT_ITEM_PHONE_WORK", u"CONTACT_ITEM_PHONE_MOBILE", u"CONTACT_ITEM_PHONE_OTHER"},
    {kAddressItems[0], kAddressItems[1], kAddressItems[2], kAddressItems[3], kAddressItems[4]},
    {kAddressItems[0], kAddressItems[1], kAddressItems[2], kAddressItems[3], kAddressItems[4]},
    {u"CONTACT_ITEM_COMPANY", u"CONTACT_ITEM_EMAIL"}};

constexpr char16_t kBackSpaceKey = 8;
constexpr char16_t kLineBreak = 10;

bool Blank(const std::u16string& s) {
  return std::all_of(s.begin(), s.end(), [](char16_t c) { return c == u' ' || (c >= 9 && c <= 13); });
}

}  // namespace

ContactEditor::ContactEditor(const PimContactFields* initial) {
  if (initial == nullptr) return;
  for (int f = 0; f < kPimFieldCount; ++f) {
    const char16_t* text = initial->text[f];
    // The search is bounded, so a text that fills its whole array without a terminator is still
    // read correctly.
    const size_t n = std::find(text, text + kPimFieldChars, u'\0') - text;
    std::u16string s(text, n);
    // Carriage returns are dropped so that character 10 alone marks a line break, as ShownText
    // expects.
    std::erase(s, u'\r');
    fields_[static_cast<size_t>(f)] = std::move(s);
  }
}

int ContactEditor::ItemCount() const { return kItemCounts[category_]; }
int ContactEditor::Field() const { return kFirstFields[category_] + item_; }
const char16_t* ContactEditor::CategoryCaption() const { return kCategoryCaptions[category_]; }
const char16_t* ContactEditor::ItemCaption() const { return kItemCaptions[category_][item_]; }

void ContactEditor::ShowCategory(int category, bool firstItem) {
  category_ = category;
  item_ = firstItem ? 0 : kItemCounts[category] - 1;
}

void ContactEditor::PrevItem() {
  if (item_ > 0) {
    --item_;
  } else {
    // Going back from the first item lands on the last item of the previous category: from
    // category 0, (0+5-1)%5 gives 4, whose last item is 1, field 17.
    ShowCategory((category_ + kCategoryCount - 1) % kCategoryCount, false);
  }
}

void ContactEditor::NextItem() {
  if (item_ + 1 < ItemCount()) {
    ++item_;
  } else {
    NextCategory();
  }
}

bool ContactEditor::Type(char16_t key) {
  std::u16string& text = fields_[static_cast<size_t>(Field())];
  if (key == kBackSpaceKey) {
    // Deleting in an empty field reports no change.
    if (text.empty()) return false;
    text.pop_back();
    return true;
  }
  if (key == kLineBreak && Field() != kPimHomeState && Field() != kPimWorkState) return false;
  if (text.size() >= static_cast<size_t>(kFieldMaxChars)) return false;
  text.push_back(key);
  return true;
}

void ContactEditor::BackSpace() { Type(kBackSpaceKey); }

std::u16string ContactEditor::ShownText() const {
  const std::u16string& text = fields_[static_cast<size_t>(Field())];
  const size_t lf = text.rfind(kLineBreak);
  // Without a line break the whole text is shown; a text ending in one shows as empty.
  return lf == std::u16string::npos ? text : text.substr(lf + 1);
}

bool ContactEditor::CanSave() const { return !(Blank(fields_[kPimFirstName]) && Blank(fields_[kPimLastName])); }

void ContactEditor::Fill(PimContactFields* out) const {
  *out = PimContactFields{};
  for (int f = 0; f < kPimFieldCount; ++f) {
    const std::u16string& s = fields_[static_cast<size_t>(f)];
    std::copy_n(s.begin(), std::min<size_t>(s.size(), kFieldMaxChars), out->text[f]);
  }
}

}  // namespace contacts
