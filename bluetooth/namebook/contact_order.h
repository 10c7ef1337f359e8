// Sort order and searches over the contacts of a database (entries in sort order).
#pragma once

#include <string>
#include <string_view>

#include "bluetooth/namebook/pim_contact.h"

inline constexpr ce::DWORD kOrderByFirstName = 0;
inline constexpr ce::DWORD kOrderByLastName = 1;

// Case-insensitive and exact comparisons of UTF-16 text (code units as unsigned numbers, a
// shorter text before a longer one that begins with it); <0, 0, >0.
int CompareTextNoCase(std::u16string_view a, std::u16string_view b);
int CompareTextExact(std::u16string_view a, std::u16string_view b);

// Primary key by the order type (1: last name, any other: first name), then the other name;
// each compared without regard to case, ties exactly.
void SortContacts(CPimContact** contacts, int count, ce::DWORD orderType);

// The phone's digits and '+' signs, in order, at most 127 characters.
std::u16string ReducePhoneNumber(std::u16string_view phone);
// Index of the first contact with a home, work, mobile or other phone that reduces to `number`; -1.
int FindContactByPhone(CPimContact* const* contacts, int count, std::u16string_view number);
// Index of the first contact whose key (first name for order 0, else last name), in lower case,
// starts with one of the group's characters; 0 for a group beginning with '#' unless empty; -1.
int FindFirstLetter(CPimContact* const* contacts, int count, ce::DWORD orderType, std::u16string_view group);
