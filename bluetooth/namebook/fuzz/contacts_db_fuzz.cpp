// Fuzz target: the "Contacts.db" record reader on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "bluetooth/namebook/contacts_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MemoryRecordInput input(std::string_view(reinterpret_cast<const char*>(data), size));
  const auto contacts = ReadContactRecords(input);
  // A trap ends the run as a crash, so the fuzzer keeps the input. The limits, 400 contacts and
  // 127 characters per field, hold whatever the bytes are.
  if (contacts.size() > static_cast<size_t>(kContactsMax)) __builtin_trap();
  for (const auto& c : contacts) {
    for (const mfc::CString& field : c->m_field) {
      if (field.GetLength() > kPimFieldMaxLength) __builtin_trap();
    }
  }
  return 0;
}
