// The contact page's editing state: 18 field texts grouped in five categories, the current
// category and item, typing rules (127 characters, line breaks only in the two state fields)
// and the check before saving.
#pragma once

#include <array>
#include <string>

#include "bluetooth/namebook/pim_contact.h"

namespace contacts {

inline constexpr int kCategoryCount = 5;
inline constexpr int kFieldMaxChars = 127;

class ContactEditor {
 public:
  // Starts in the name category at its first item; null fields: a new, empty contact.
  explicit ContactEditor(const PimContactFields* initial);

  int Category() const { return category_; }
  int Item() const { return item_; }
  int ItemCount() const;
  int Field() const;
  const char16_t* CategoryCaption() const;
  const char16_t* ItemCaption() const;

  void PrevCategory() { ShowCategory((category_ + kCategoryCount - 1) % kCategoryCount, true); }
  void NextCategory() { ShowCategory((category_ + 1) % kCategoryCount, true); }
  void PrevItem();
  void NextItem();

  // A key of the pad: 8 deletes the last character; 10 only in the state fields; false when
  // the key changed nothing.
  bool Type(char16_t key);
  void BackSpace();
  // The current field's text after its last line break.
  std::u16string ShownText() const;

  // False when first and last name are both empty once blanks are trimmed.
  bool CanSave() const;
  // The fields as typed into a cleared block.
  void Fill(PimContactFields* out) const;
  const std::u16string& FieldText(int field) const { return fields_[static_cast<size_t>(field)]; }

 private:
  void ShowCategory(int category, bool firstItem);
  std::array<std::u16string, kPimFieldCount> fields_;
  int category_ = 0;
  int item_ = 0;
};

}  // namespace contacts
