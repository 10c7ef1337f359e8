/*
 * Implements the editing, searching and comparing parts of CString over the UTF-16 string s_.
 * Indexes and counts are ints as callers expect, so methods clamp or reject them before converting
 * to size_t, and searches turn npos into -1. Case changes and case-blind comparison share small
 * local helpers that cover ASCII and Latin-1 letters. GetBuffer and ReleaseBuffer work as a pair
 * around code that writes into the string directly.
 */
#include "mfc/cstring.h"

#include <algorithm>

#include "ce/resources.h"
#include "mfc/module_state.h"

namespace mfc {

namespace {

// The range from tab to carriage return also takes in line feed, vertical tab and form feed.
bool IsSpace(char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

char16_t Upper(char16_t c) {
  // Latin-1 letter cases lie 0x20 apart, so 0xE9 becomes 0xC9. 0xF7 is the division sign, not a
  // letter, and 0xFF stays as it is because its capital lies outside Latin-1.
  if ((c >= u'a' && c <= u'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return static_cast<char16_t>(c - 0x20);
  return c;
}

char16_t Lower(char16_t c) {
  if ((c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 0x20);
  return c;
}

}  // namespace

int CString::Insert(int index, std::u16string_view text) {
  const size_t at = static_cast<size_t>(std::clamp(index, 0, GetLength()));
  s_.insert(at, text);
  return GetLength();
}

int CString::Delete(int index, int count) {
  if (index < 0) index = 0;
  // A count that runs past the end is cut there by erase.
  if (count > 0 && index < GetLength()) s_.erase(static_cast<size_t>(index), static_cast<size_t>(count));
  return GetLength();
}

int CString::Replace(std::u16string_view from, std::u16string_view to) {
  // An empty pattern matches at every position, so the loop below would never end.
  if (from.empty()) return 0;
  int count = 0;
  // The search resumes behind the inserted text, so replacements are not scanned again: "a" to
  // "aa" turns "aba" into "aabaa" and returns 2.
  for (size_t at = s_.find(from); at != std::u16string::npos; at = s_.find(from, at + to.size())) {
    s_.replace(at, from.size(), to);
    ++count;
  }
  return count;
}

int CString::Replace(char16_t from, char16_t to) {
  int count = 0;
  for (char16_t& c : s_) {
    if (c == from) {
      c = to;
      ++count;
    }
  }
  return count;
}

int CString::Remove(char16_t c) {
  const size_t before = s_.size();
  std::erase(s_, c);
  return static_cast<int>(before - s_.size());
}

CString& CString::MakeUpper() {
  for (char16_t& c : s_) c = Upper(c);
  return *this;
}

CString& CString::MakeLower() {
  for (char16_t& c : s_) c = Lower(c);
  return *this;
}

CString& CString::TrimLeft() {
  s_.erase(s_.begin(), std::find_if(s_.begin(), s_.end(), [](char16_t c) { return !IsSpace(c); }));
  return *this;
}

CString& CString::TrimRight() {
  // base() turns the reverse hit into the position just after the last non-space; in a string of
  // spaces that is begin(), and everything goes.
  s_.erase(std::find_if(s_.rbegin(), s_.rend(), [](char16_t c) { return !IsSpace(c); }).base(), s_.end());
  return *this;
}

CString& CString::TrimLeft(char16_t t) {
  // If the string holds nothing but t, the search gives npos and min turns it into the full
  // length.
  s_.erase(0, std::min(s_.find_first_not_of(t), s_.size()));
  return *this;
}

CString& CString::TrimRight(char16_t t) {
  const size_t last = s_.find_last_not_of(t);
  s_.erase(last == std::u16string::npos ? 0 : last + 1);
  return *this;
}

// The string really grows to minLength, padded with zero characters, until ReleaseBuffer sets its
// final length. The pointer is good only until the string is next resized.
char16_t* CString::GetBuffer(int minLength) {
  if (minLength > GetLength()) s_.resize(static_cast<size_t>(minLength));
  return s_.data();
}

void CString::ReleaseBuffer(int newLength) {
  if (newLength < 0) {
    // A negative length means the text ends at its first zero character, or fills the whole buffer
    // if there is none.
    s_.resize(std::min(s_.find(u'\0'), s_.size()));
  } else if (static_cast<size_t>(newLength) <= s_.size()) {
    s_.resize(static_cast<size_t>(newLength));
  }
}

int CString::Find(char16_t c, int start) const {
  // A start equal to the length is allowed: an empty text is found there, a character is not.
  if (start < 0 || start > GetLength()) return -1;
  const size_t at = s_.find(c, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::Find(std::u16string_view text, int start) const {
  if (start < 0 || start > GetLength()) return -1;
  const size_t at = s_.find(text, static_cast<size_t>(start));
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(char16_t c) const {
  const size_t at = s_.rfind(c);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(std::u16string_view chars) const {
  const size_t at = s_.find_first_of(chars);
  return at == std::u16string::npos ? -1 : static_cast<int>(at);
}

CString CString::Left(int count) const {
  return CString(s_.substr(0, static_cast<size_t>(std::clamp(count, 0, GetLength()))));
}

CString CString::Right(int count) const {
  const int n = std::clamp(count, 0, GetLength());
  return CString(s_.substr(static_cast<size_t>(GetLength() - n)));
}

CString CString::Mid(int first, int count) const {
  first = std::clamp(first, 0, GetLength());
  // first is clamped beforehand, so this upper bound can't be negative. For "abcdef", Mid(4, 10)
  // reduces the count to 2 and returns "ef".
  count = std::clamp(count, 0, GetLength() - first);
  return CString(s_.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

bool CString::LoadString(ce::UINT id) {
  char16_t buffer[4096];
  const int n = ce::LoadString(AfxGetResourceHandle(), id, buffer, 4096);
  // When nothing is loaded (n is 0), the previous text is replaced by an empty string.
  s_.assign(buffer, static_cast<size_t>(n));
  return n > 0;
}

int CString::CompareNoCase(std::u16string_view other) const {
  const size_t n = std::min(s_.size(), other.size());
  for (size_t i = 0; i < n; ++i) {
    const char16_t a = Lower(s_[i]), b = Lower(other[i]);
    if (a != b) return a < b ? -1 : 1;
  }
  // With equal common parts the shorter string sorts first: "Ab" against "abc" gives -1.
  return s_.size() == other.size() ? 0 : s_.size() < other.size() ? -1 : 1;
}

}  // namespace mfc
