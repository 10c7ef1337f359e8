// CPimContact: one contact of 18 text fields, and PimContactFields, the flat form in which a
// contact crosses the library's interface.
#pragma once

#include <array>
#include <cstdint>

#include "ce/types.h"
#include "mfc/cfile.h"
#include "mfc/cstring.h"

inline constexpr int kPimFieldCount = 18;
inline constexpr int kPimFieldChars = 128;      // per field in PimContactFields, terminator included
inline constexpr int kPimFieldMaxLength = 127;  // characters a field holds

// Field indexes: also the tags of "Contacts.db" and the positions in PimContactFields.
enum PimField : int {
  kPimFirstName = 0,
  kPimLastName = 1,
  kPimHomePhone = 2,
  kPimWorkPhone = 3,
  kPimMobilePhone = 4,
  kPimOtherPhone = 5,
  kPimHomeStreet = 6,
  kPimHomeCity = 7,
  kPimHomeState = 8,
  kPimHomeZip = 9,
  kPimHomeCountry = 10,
  kPimWorkStreet = 11,
  kPimWorkCity = 12,
  kPimWorkState = 13,
  kPimWorkZip = 14,
  kPimWorkCountry = 15,
  kPimCompany = 16,
  kPimEmail = 17,
};

struct PimContactFields {
  char16_t text[kPimFieldCount][kPimFieldChars];
};
static_assert(sizeof(PimContactFields) == 4608);

class CPimContact {
 public:
  CPimContact() = default;
  virtual ~CPimContact();
  CPimContact(const CPimContact&) = delete;
  CPimContact& operator=(const CPimContact&) = delete;

  // Fields from the block: the text up to its terminator (at most 127 characters).
  void CopyFrom(const PimContactFields& fields);
  // Each field and its terminator into the block; the rest of each array is left as it was.
  bool CopyTo(PimContactFields* fields) const;
  // The 18 fields of `other`; unique id and vCard file stay.
  void CopyFieldsFrom(const CPimContact& other);

  mfc::CString m_field[kPimFieldCount];
  ce::LONG m_nUniqueId = -1;
  mfc::CFile* m_pVCardFile = nullptr;
};
