// Reading one card's lines into a contact: the device's own form as its writer makes it, and the
// forms other devices write (parameters in any order and case, TYPE= lists, grouped properties,
// vCard 3.0 and 4.0 in UTF-8 with backslash escapes, CHARSET=UTF-8, quoted-printable values).
#pragma once

#include <string>
#include <string_view>

#include "bluetooth/namebook/pim_contact.h"

class VCardReader {
 public:
  explicit VCardReader(CPimContact& contact) : contact_(contact) {}

  // Applies one line of the card; true when it was the name ("N") line.
  bool Apply(std::string_view line);
  // Settles the name once the card's lines are in: the last name and the given name of "N"; the
  // device's own first name with its ";" when "FN" shows the card is the device's; "FN" when
  // "N" gave no name.
  void Finish();
  // Numbers of the card for which no phone field was free.
  int NumbersLeftOut() const { return numbersLeftOut_; }

 private:
  void ApplyNumber(unsigned types, std::u16string number);

  CPimContact& contact_;
  bool utf8_ = false;     // vCard 3.0 and later: UTF-8 text
  bool escapes_ = false;  // vCard 3.0 and later: "\;", "\,", "\\" and "\n" in values
  bool hasName_ = false;
  bool nameEscaped_ = false;
  std::u16string name_;       // the value of "N", trailing white space removed
  std::u16string formatted_;  // the value of "FN", trailing white space removed
  int numbersLeftOut_ = 0;
};
