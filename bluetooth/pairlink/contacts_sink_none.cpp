// Built when the contacts library is not part of the build: downloads go nowhere.
#include "bluetooth/pairlink/phonebook_sink.h"

namespace pairlink {
PhonebookSink* ContactsLibrarySink() { return nullptr; }
}  // namespace pairlink
