// One call-history list ("missed", "dialed", "answered", "alllist"): 12 numbers, newest first.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pairlink {

class CCallList {
 public:
  static constexpr int kSlots = 12;
  static constexpr size_t kSlotBytes = 22;
  static constexpr size_t kMaxNumber = 18;

  CCallList() = default;
  virtual ~CCallList() = default;

  virtual bool GetItem(int i, char* buffer, int length) const;
  // Builds the path in the settings folder and loads the file.
  virtual void Open(std::string_view name);

  void Load();
  // Numbers longer than 18 characters are ignored; a known number moves to the front.
  void Add(std::string_view number);
  bool Save() const;
  // Count 0, slots zeroed; true when the file was deleted.
  bool Clear();
  int Count() const { return count_; }
  std::string Item(int i) const;

  // The file text of the slots; '|', CR and LF become blanks.
  std::string FileText() const;
  // Slots from file text: lines end at CR or LF after at least one character, at most 19
  // characters are kept, a last line without an ending is not counted.
  void ParseText(std::string_view text);

 private:
  std::u16string path_;
  std::array<std::array<char, kSlotBytes>, kSlots> slots_{};
  int32_t count_ = 0;
};

}  // namespace pairlink
