// "Contacts.db": contact records one after another, 16-bit little-endian integers:
//   F0 A0, then per non-empty field: tag 0xA000 + index, byte length, UTF-16LE text; F1 A0.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "mfc/database_file.h"
#include "bluetooth/namebook/pim_contact.h"

inline constexpr uint16_t kContactRecordStart = 0xA0F0;
inline constexpr uint16_t kContactRecordEnd = 0xA0F1;
inline constexpr uint16_t kContactTagBase = 0xA000;
inline constexpr uint16_t kContactFieldMaxBytes = 255;  // a field's byte length is 1..255
inline constexpr int kContactsMax = 400;

// Where records are read from: the buffered file, or bytes in memory.
class ContactRecordInput {
 public:
  virtual ~ContactRecordInput() = default;
  virtual ce::UINT Read(void* destination, ce::UINT count) = 0;
};

class DatabaseFileInput : public ContactRecordInput {
 public:
  explicit DatabaseFileInput(mfc::CDatabaseFile& file) : file_(file) {}
  ce::UINT Read(void* destination, ce::UINT count) override { return file_.ReadBuffered(destination, count); }

 private:
  mfc::CDatabaseFile& file_;
};

class MemoryRecordInput : public ContactRecordInput {
 public:
  explicit MemoryRecordInput(std::string_view bytes) : bytes_(bytes) {}
  ce::UINT Read(void* destination, ce::UINT count) override;

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

// Writes one record through the buffered writer.
void WriteContactRecord(mfc::CDatabaseFile& file, const CPimContact& contact);

// The contacts of a file and whether it holds bytes that no save writes.
struct ContactFileRead {
  std::vector<std::unique_ptr<CPimContact>> contacts;
  bool damaged = false;
};

// Reads records until the end of the file or 400 accepted records. A field never runs past its
// record's end mark: a record whose fields do not lead to its end mark (a bent tag, length or
// mark, or one that swallows the start of a record behind it) is left out, and reading goes on
// at the next record start. A record cut off by the end of the file keeps its whole fields.
ContactFileRead ReadContactBytes(std::string_view bytes);
ContactFileRead ReadContactFile(ContactRecordInput& input);
std::vector<std::unique_ptr<CPimContact>> ReadContactRecords(ContactRecordInput& input);
