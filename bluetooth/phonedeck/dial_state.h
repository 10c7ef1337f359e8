// What the dial page keeps beyond its own life: the typed number, the multi-tap cycle, the
// DTMF queue and the flags that clear the number after an answered call.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "ce/kernel.h"

namespace phonedeck {

inline constexpr char16_t kDialable[] = u"1234567890*#+pw";
inline constexpr char16_t kToneDigits[] = u"0123456789*#";
inline constexpr size_t kMaxDialChars = 31;      // the 32-byte dial buffer
inline constexpr size_t kMaxRegistryChars = 19;  // the 40-byte registry buffer

// The dialable characters of `typed`; nothing when there are more than kMaxDialChars of them
// (a cut number would call someone else).
std::optional<std::string> NumberForDialling(const std::u16string& typed);

// A first-in first-out queue of characters, guarded on every access.
class DtmfQueue {
 public:
  DtmfQueue();
  ~DtmfQueue();
  DtmfQueue(const DtmfQueue&) = delete;
  DtmfQueue& operator=(const DtmfQueue&) = delete;
  void Push(char16_t c);
  std::optional<char16_t> Front();
  void Pop();
  void Clear();
  bool Empty();

 private:
  ce::CRITICAL_SECTION lock_;
  std::deque<char16_t> chars_;
};

struct DialState {
  std::u16string number;
  int multiTapIndex = 1;
  bool dialled = false;
  bool callActive = false;
  DtmfQueue dtmf;
};

}  // namespace phonedeck
