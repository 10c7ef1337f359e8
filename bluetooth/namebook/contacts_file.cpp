#include "bluetooth/namebook/contacts_file.h"

#include <algorithm>
#include <cstring>

namespace {

void WriteWord(CDatabaseFile& file, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  file.WriteBuffered(bytes, 2);
}

bool ReadWord(ContactRecordInput& input, uint16_t* value) {
  uint8_t bytes[2] = {};
  if (input.Read(bytes, 2) != 2) return false;
  *value = static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
  return true;
}

}  // namespace

ce::UINT MemoryRecordInput::Read(void* destination, ce::UINT count) {
  const size_t k = std::min<size_t>(count, bytes_.size() - position_);
  if (k > 0) std::memcpy(destination, bytes_.data() + position_, k);
  position_ += k;
  return static_cast<ce::UINT>(k);
}

void WriteContactRecord(CDatabaseFile& file, const CPimContact& contact) {
  WriteWord(file, kContactRecordStart);
  uint8_t text[2 * kPimFieldMaxLength];
  for (int i = 0; i < kPimFieldCount; ++i) {
    const int n = std::min(contact.m_field[i].GetLength(), kPimFieldMaxLength);
    if (n == 0) continue;
    for (int k = 0; k < n; ++k) {
      const char16_t c = contact.m_field[i][k];
      text[2 * k] = static_cast<uint8_t>(c & 0xFF);
      text[2 * k + 1] = static_cast<uint8_t>(c >> 8);
    }
    WriteWord(file, static_cast<uint16_t>(kContactTagBase + i));
    WriteWord(file, static_cast<uint16_t>(2 * n));
    file.WriteBuffered(text, static_cast<ce::UINT>(2 * n));
  }
  WriteWord(file, kContactRecordEnd);
}

bool ReadContactRecord(ContactRecordInput& input, CPimContact& contact) {
  for (;;) {
    uint16_t tag = 0;
    if (!ReadWord(input, &tag)) return true;  // cut off by the end: keeps what was read
    if ((tag & 0xA000) == 0) continue;
    if (tag == kContactRecordEnd) return true;
    if (tag < kContactTagBase || tag > kContactTagBase + kPimFieldCount - 1) return false;
    const int index = tag & ~0xA000;
    uint16_t length = 0;
    if (!ReadWord(input, &length) || length == 0 || length > kContactFieldMaxBytes) return false;
    uint8_t buffer[512] = {};
    if (input.Read(buffer, length) != length) return false;
    std::u16string text;
    // An odd last byte is a character of its own; a field holds at most kPimFieldMaxLength.
    for (int k = 0; k + 1 < 512 && static_cast<int>(text.size()) < kPimFieldMaxLength; k += 2) {
      const auto c = static_cast<char16_t>(buffer[k] | (buffer[k + 1] << 8));
      if (c == 0) break;
      text.push_back(c);
    }
    contact.m_field[index] = mfc::CString(std::move(text));
  }
}

std::vector<std::unique_ptr<CPimContact>> ReadContactRecords(ContactRecordInput& input) {
  std::vector<std::unique_ptr<CPimContact>> contacts;
  while (contacts.size() < static_cast<size_t>(kContactsMax)) {
    uint16_t mark = 0;
    if (!ReadWord(input, &mark) || mark != kContactRecordStart) break;
    auto contact = std::make_unique<CPimContact>();
    if (ReadContactRecord(input, *contact)) contacts.push_back(std::move(contact));
  }
  return contacts;
}
