// vCard files: writing a contact as a card file, reading a card file into a contact, and the
// check that a card file can be opened.
#pragma once

#include "bluetooth/namebook/pim_contact.h"

inline constexpr const char16_t* kCardContactsFolder = u"\\SDMMC\\Contacts\\";

// Without a file name: the card goes to "\SDMMC\Contacts\<first><last><time>.vcf", never over
// an earlier card. With one: the name without a trailing ".vcf", then moved to that name + ".bak".
bool WriteVCardFile(const CPimContact& contact, const char16_t* fileName);
// What a read left behind: further cards of the file (not read) and numbers of the card for
// which the contact had no free phone field.
struct VCardReadNotes {
  int moreCards = 0;
  int numbersLeftOut = 0;
};

// Applies every recognised line of the file's first card; false when the file cannot be opened.
bool ReadVCardFile(const char16_t* path, CPimContact& contact, VCardReadNotes* notes = nullptr);
// True when the file can be opened for reading (its lines up to the first "N:" are read).
bool CheckVCardFile(const char16_t* path);
