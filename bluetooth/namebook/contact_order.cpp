/*
 * Orders an array of contact pointers by name and searches it front to back by phone number or
 * first letter. Sorting moves only the pointers in the caller's array, and both searches return
 * positions in it, so a found index holds only until the array is sorted again or changed.
 */
#include "bluetooth/namebook/contact_order.h"

#include <algorithm>

namespace {

// The platform's lower case of one character.
char16_t LowerChar(char16_t c) {
  mfc::CString one(c);
  return one.MakeLower()[0];
}

int Sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int CompareTextNoCase(std::u16string_view a, std::u16string_view b) { return mfc::CString(a).CompareNoCase(b); }

int CompareTextExact(std::u16string_view a, std::u16string_view b) { return Sign(a.compare(b)); }

void SortContacts(CPimContact** contacts, int count, ce::DWORD orderType) {
  if (contacts == nullptr || count < 2) return;
  const int primary = orderType == kOrderByLastName ? kPimLastName : kPimFirstName;
  const int secondary = primary == kPimLastName ? kPimFirstName : kPimLastName;
  // The exact comparison separates names that differ only in case: "Anna" precedes "anna" because
  // 'A' (0x41) is below 'a' (0x61). Contacts equal in both names keep their earlier order.
  std::stable_sort(contacts, contacts + count, [&](const CPimContact* x, const CPimContact* y) {
    const std::u16string_view px = x->m_field[primary].str(), py = y->m_field[primary].str();
    const std::u16string_view sx = x->m_field[secondary].str(), sy = y->m_field[secondary].str();
    if (int d = CompareTextNoCase(px, py)) return d < 0;
    if (int d = CompareTextExact(px, py)) return d < 0;
    if (int d = CompareTextNoCase(sx, sy)) return d < 0;
    return CompareTextExact(sx, sy) < 0;
  });
}

std::u16string ReducePhoneNumber(std::u16string_view phone) {
  std::u16string out;
  for (const char16_t c : phone) {
    if (out.size() >= static_cast<size_t>(kPimFieldMaxLength)) break;
    if ((c >= u'0' && c <= u'9') || c == u'+') out.push_back(c);
  }
  return out;
}

// The number is compared as given, so it must already be reduced: "03012" can match, "030-12"
// cannot.
int FindContactByPhone(CPimContact* const* contacts, int count, std::u16string_view number) {
  for (int i = 0; i < count; ++i) {
    for (const int f : {kPimHomePhone, kPimWorkPhone, kPimMobilePhone, kPimOtherPhone}) {
      if (ReducePhoneNumber(contacts[i]->m_field[f].str()) == number) return i;
    }
  }
  return -1;
}

int FindFirstLetter(CPimContact* const* contacts, int count, ce::DWORD orderType, std::u16string_view group) {
  const int keyField = orderType == kOrderByFirstName ? kPimFirstName : kPimLastName;
  for (int i = 0; i < count; ++i) {
    // Tested inside the loop so that an empty list gives -1, not 0.
    if (!group.empty() && group.front() == u'#') return 0;
    const mfc::CString& key = contacts[i]->m_field[keyField];
    if (key.IsEmpty()) continue;
    const char16_t first = LowerChar(key[0]);
    // Only the key is lowered, so the group must be lower case: "abc" finds "Bob", "ABC" does not.
    if (group.find(first) != std::u16string_view::npos) return i;
  }
  return -1;
}
