// Fuzz target: the vCard reader (line splitting and every property) on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "bluetooth/namebook/vcard_reader.h"
#include "bluetooth/namebook/vcard_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  VCardLineReader reader([&](uint8_t* b) {
    if (at >= size) return false;
    *b = data[at++];
    return true;
  });
  CPimContact contact;
  VCardReader card(contact);
  std::string line;
  while (reader.Next(&line)) card.Apply(line);
  card.Finish();
  for (const mfc::CString& field : contact.m_field) {
    if (field.GetLength() > kPimFieldMaxLength) __builtin_trap();
  }
  return 0;
}
