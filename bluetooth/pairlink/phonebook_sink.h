// Where the phone-book download puts its contacts: the contacts library in the product, a
// recorder in tests.
#pragma once

#include <string>

namespace pairlink {

class PhonebookSink {
 public:
  virtual ~PhonebookSink() = default;
  // One contact with field 0 = name and field 4 = number; false when refused.
  virtual bool AddContact(const std::u16string& name, const std::u16string& number) = 0;
  // Empties the book in memory for a new download; the stored book stays until SaveDatabase.
  virtual void DeleteAll() = 0;
  virtual bool SaveDatabase() = 0;
  // Drops a download that did not arrive whole: the stored book is back in memory.
  virtual void DiscardDownload() = 0;
};

// The contacts library of the calling process; null when the library is not built in.
PhonebookSink* ContactsLibrarySink();

}  // namespace pairlink
