// The resume file "ksStatus.bin" of the application folder: the path of the file that was
// playing and the position it had (little-endian):
//   0      4  n, the path's byte length (2 x UTF-16 units, no terminator)
//   4      n  the path, UTF-16
//   4 + n  8  position in 100-ns units, signed; -1 when none was known
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kinolet {

struct ResumeRecord {
  std::u16string path;
  int64_t position = -1;
};

class ResumeState {
 public:
  static constexpr const char16_t* kFileName = u"ksStatus.bin";
  // The reader's path buffer holds 259 units and the terminator.
  static constexpr uint32_t kMaxPathBytes = 518;

  static std::vector<uint8_t> Encode(const ResumeRecord& record);
  // None when the record is short, n is odd or above 518, or the bytes end before the position.
  static std::optional<ResumeRecord> Decode(const std::vector<uint8_t>& bytes);

  // Writes the record beside a temporary name and renames it over the file, which is left
  // read-only and system. False when the path is empty or nothing could be written.
  static bool Save(const std::u16string& file, const ResumeRecord& record);
  // The record of the file, when it is whole.
  static std::optional<ResumeRecord> Load(const std::u16string& file);
  // "<application folder>\ksStatus.bin".
  static std::u16string DefaultPath();
};

}  // namespace kinolet
