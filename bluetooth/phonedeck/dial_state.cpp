/*
 * Filters typed text down to what can be dialled, and queues characters under a critical section.
 * Front and Pop lock separately, so the queue can change between the two calls.
 */
#include "bluetooth/phonedeck/dial_state.h"

namespace phonedeck {

std::optional<std::string> NumberForDialling(const std::u16string& typed) {
  std::string out;
  for (char16_t c : typed) {
    if (std::u16string_view(kDialable).find(c) == std::u16string_view::npos) continue;
    out.push_back(static_cast<char>(c));
  }
  // Counted after filtering: 31 digits typed with 4 spaces pass, 32 digits give nothing. Text
  // without dialable characters yields an empty string, not nullopt.
  if (out.size() > kMaxDialChars) return std::nullopt;
  return out;
}

DtmfQueue::DtmfQueue() { ce::InitializeCriticalSection(&lock_); }
DtmfQueue::~DtmfQueue() { ce::DeleteCriticalSection(&lock_); }

void DtmfQueue::Push(char16_t c) {
  ce::EnterCriticalSection(&lock_);
  chars_.push_back(c);
  ce::LeaveCriticalSection(&lock_);
}

// Returns a copy and leaves the character queued until Pop.
std::optional<char16_t> DtmfQueue::Front() {
  ce::EnterCriticalSection(&lock_);
  std::optional<char16_t> c;
  if (!chars_.empty()) c = chars_.front();
  ce::LeaveCriticalSection(&lock_);
  return c;
}

void DtmfQueue::Pop() {
  ce::EnterCriticalSection(&lock_);
  if (!chars_.empty()) chars_.pop_front();
  ce::LeaveCriticalSection(&lock_);
}

void DtmfQueue::Clear() {
  ce::EnterCriticalSection(&lock_);
  chars_.clear();
  ce::LeaveCriticalSection(&lock_);
}

bool DtmfQueue::Empty() {
  ce::EnterCriticalSection(&lock_);
  const bool empty = chars_.empty();
  ce::LeaveCriticalSection(&lock_);
  return empty;
}

}  // namespace phonedeck
