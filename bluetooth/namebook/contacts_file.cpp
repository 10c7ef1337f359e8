#include "bluetooth/namebook/contacts_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace {

void WriteWord(mfc::CDatabaseFile& file, uint16_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  file.WriteBuffered(bytes, 2);
}

constexpr size_t kReadChunk = 8192;

uint16_t WordAt(std::string_view bytes, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
}

bool StartsRecord(std::string_view bytes, size_t at) {
  return at + 2 <= bytes.size() && WordAt(bytes, at) == kContactRecordStart;
}

// One record's fields as read from its start mark on.
struct RecordWalk {
  enum class End { Whole, CutByFileEnd, Damaged };
  End end = End::Damaged;
  size_t next = 0;     // just past the record end mark (Whole)
  size_t brokeAt = 0;  // the tag that is no field of the record (Damaged)
  std::array<std::u16string, kPimFieldCount> fields;
  int fieldCount = 0;
};

// The record at `at` read strictly: fields in index order, each whole inside the file, up to
// the end mark. The end of the file inside a field leaves that field out.
RecordWalk WalkRecord(std::string_view bytes, size_t at) {
  RecordWalk walk;
  size_t pos = at + 2;
  int lastIndex = -1;
  for (;;) {
    if (pos + 2 > bytes.size()) {
      walk.end = RecordWalk::End::CutByFileEnd;
      return walk;
    }
    const uint16_t tag = WordAt(bytes, pos);
    walk.brokeAt = pos;
    pos += 2;
    if (tag == kContactRecordEnd) {
      walk.end = RecordWalk::End::Whole;
      walk.next = pos;
      return walk;
    }
    if (tag < kContactTagBase || tag > kContactTagBase + kPimFieldCount - 1) return walk;
    const int index = tag - kContactTagBase;
    if (index <= lastIndex) return walk;  // a save writes each field once, in index order
    if (pos + 2 > bytes.size()) {
      walk.end = RecordWalk::End::CutByFileEnd;
      return walk;
    }
    const uint16_t length = WordAt(bytes, pos);
    pos += 2;
    // A save writes two bytes per character: an odd length is a bent one.
    if (length == 0 || length > kContactFieldMaxBytes || length % 2 != 0) return walk;
    if (pos + length > bytes.size()) {
      walk.end = RecordWalk::End::CutByFileEnd;
      return walk;
    }
    // A field holds at most kPimFieldMaxLength characters, up to its first NUL.
    std::u16string text;
    for (size_t k = 0; k < length && static_cast<int>(text.size()) < kPimFieldMaxLength; k += 2) {
      const auto c =
          static_cast<char16_t>(static_cast<uint8_t>(bytes[pos + k]) | (static_cast<uint8_t>(bytes[pos + k + 1]) << 8));
      if (c == 0) break;
      text.push_back(c);
    }
    walk.fields[static_cast<size_t>(index)] = std::move(text);
    ++walk.fieldCount;
    lastIndex = index;
    pos += length;
  }
}

// A record that can be read starts inside [from, to): the record walked over it is damaged
// (a length that runs past its own end mark into the records after it).
bool HoldsRecordStart(std::string_view bytes, size_t from, size_t to) {
  for (size_t at = from; at + 2 <= to; ++at) {
    if (StartsRecord(bytes, at) && WalkRecord(bytes, at).end != RecordWalk::End::Damaged) return true;
  }
  return false;
}

std::unique_ptr<CPimContact> ContactOf(RecordWalk& walk) {
  auto contact = std::make_unique<CPimContact>();
  for (int i = 0; i < kPimFieldCount; ++i) {
    std::u16string& text = walk.fields[static_cast<size_t>(i)];
    if (!text.empty()) contact->m_field[i] = mfc::CString(std::move(text));
  }
  return contact;
}

}  // namespace

ce::UINT MemoryRecordInput::Read(void* destination, ce::UINT count) {
  const size_t k = std::min<size_t>(count, bytes_.size() - position_);
  if (k > 0) std::memcpy(destination, bytes_.data() + position_, k);
  position_ += k;
  return static_cast<ce::UINT>(k);
}

void WriteContactRecord(mfc::CDatabaseFile& file, const CPimContact& contact) {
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

ContactFileRead ReadContactBytes(std::string_view bytes) {
  ContactFileRead read;
  size_t pos = 0;
  while (pos + 2 <= bytes.size() && read.contacts.size() < static_cast<size_t>(kContactsMax)) {
    if (!StartsRecord(bytes, pos)) {
      // Damage between records: the next record start is looked for byte by byte.
      read.damaged = true;
      ++pos;
      continue;
    }
    RecordWalk walk = WalkRecord(bytes, pos);
    read.damaged = read.damaged || walk.end != RecordWalk::End::Whole;
    if (walk.end == RecordWalk::End::Damaged) {
      // Fields that lead exactly to the next record start (or the file's end) are whole: only
      // the record's end mark is bent.
      const size_t after = walk.brokeAt + 2;
      if (walk.fieldCount > 0 && (after == bytes.size() || StartsRecord(bytes, after)) &&
          !HoldsRecordStart(bytes, pos + 1, after)) {
        read.contacts.push_back(ContactOf(walk));
        pos = after;
        continue;
      }
      ++pos;
      continue;
    }
    const size_t spanEnd = walk.end == RecordWalk::End::Whole ? walk.next : bytes.size();
    if (HoldsRecordStart(bytes, pos + 1, spanEnd)) {
      read.damaged = true;
      ++pos;
      continue;
    }
    if (walk.end == RecordWalk::End::CutByFileEnd) {
      // The fields that were written whole before the end of the file.
      if (walk.fieldCount > 0) read.contacts.push_back(ContactOf(walk));
      return read;
    }
    read.contacts.push_back(ContactOf(walk));
    pos = walk.next;
  }
  if (read.contacts.size() < static_cast<size_t>(kContactsMax) && pos < bytes.size()) read.damaged = true;
  return read;
}

ContactFileRead ReadContactFile(ContactRecordInput& input) {
  std::string bytes;
  char chunk[kReadChunk];
  for (;;) {
    const ce::UINT got = input.Read(chunk, sizeof chunk);
    if (got == 0) break;
    bytes.append(chunk, got);
  }
  return ReadContactBytes(bytes);
}

std::vector<std::unique_ptr<CPimContact>> ReadContactRecords(ContactRecordInput& input) {
  return ReadContactFile(input).contacts;
}
