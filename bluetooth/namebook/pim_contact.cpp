/*
 * Moves contact text between the CString fields of the object and the flat block's fixed arrays,
 * stopping at a terminator or after 127 characters.
 */
#include "bluetooth/namebook/pim_contact.h"

CPimContact::~CPimContact() = default;

void CPimContact::CopyFrom(const PimContactFields& fields) {
  for (int i = 0; i < kPimFieldCount; ++i) {
    int n = 0;
    while (n < kPimFieldMaxLength && fields.text[i][n] != 0) ++n;
    m_field[i] = mfc::CString(fields.text[i], n);
  }
}

bool CPimContact::CopyTo(PimContactFields* fields) const {
  if (fields == nullptr) return false;
  for (int i = 0; i < kPimFieldCount; ++i) {
    // A longer text is cut to 127 characters so that its terminator fits the array.
    const int n = std::min(m_field[i].GetLength(), kPimFieldMaxLength);
    for (int k = 0; k < n; ++k) fields->text[i][k] = m_field[i][k];
    fields->text[i][n] = 0;
  }
  return true;
}

void CPimContact::CopyFieldsFrom(const CPimContact& other) {
  for (int i = 0; i < kPimFieldCount; ++i) m_field[i] = other.m_field[i];
}
