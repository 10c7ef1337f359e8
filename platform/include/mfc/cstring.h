// CString: a UTF-16 text with the framework's editing and formatting calls.
#pragma once

#include <algorithm>
#include <compare>
#include <string>
#include <string_view>

#include "ce/types.h"
#include "mfc/format.h"

namespace mfc {

// Text held in one std::u16string that each object owns. Lengths and indexes count 16-bit units,
// so a character outside the basic plane takes two. Construction, assignment, appending and ==
// accept a null pointer as empty text, and the character accessors tolerate bad indexes.
class CString {
 public:
  CString() = default;
  CString(const char16_t* text) : s_(text ? text : u"") {}  // NOLINT: implicit like the framework's
  CString(std::u16string_view text) : s_(text) {}           // NOLINT
  CString(std::u16string text) : s_(std::move(text)) {}     // NOLINT
  // Copies exactly length units, embedded NULs included, so that many must be readable. A negative
  // length gives an empty string.
  CString(const char16_t* text, int length)
      : s_(text ? std::u16string(text, static_cast<size_t>(std::max(length, 0))) : u"") {}
  // CString(u'-', 3) gives "---"; a repeat of 0 or less gives an empty string.
  CString(char16_t c, int repeat = 1) : s_(static_cast<size_t>(std::max(repeat, 0)), c) {}

  // Reading
  int GetLength() const { return static_cast<int>(s_.size()); }
  bool IsEmpty() const { return s_.empty(); }
  const char16_t* GetString() const { return s_.c_str(); }
  // The pointer lasts only until the string changes or goes. One taken from a temporary, as in p =
  // a + b, dangles after that statement.
  operator const char16_t*() const { return s_.c_str(); }  // NOLINT
  operator std::u16string_view() const { return s_; }      // NOLINT
  const std::u16string& str() const { return s_; }
  char16_t GetAt(int index) const { return InRange(index) ? s_[static_cast<size_t>(index)] : u'\0'; }
  // Returns a copy of the unit, not a reference, so change a character with SetAt.
  char16_t operator[](int index) const { return GetAt(index); }

  // Editing
  void Empty() { s_.clear(); }
  // Does nothing for an index out of range, including the one just past the end, so it cannot
  // lengthen the text.
  void SetAt(int index, char16_t c) {
    if (InRange(index)) s_[static_cast<size_t>(index)] = c;
  }
  CString& operator=(std::u16string_view text) {
    s_ = text;
    return *this;
  }
  CString& operator=(const char16_t* text) {
    s_ = text ? text : u"";
    return *this;
  }
  CString& operator+=(std::u16string_view text) {
    s_ += text;
    return *this;
  }
  CString& operator+=(const char16_t* text) { return *this += std::u16string_view(text ? text : u""); }
  CString& operator+=(const CString& text) { return *this += std::u16string_view(text.s_); }
  CString& operator+=(char16_t c) {
    s_ += c;
    return *this;
  }
  // A plain pointer passed here becomes a string_view, which must not be built from null; the null
  // handling of += does not apply.
  int Insert(int index, std::u16string_view text);
  int Insert(int index, char16_t c) { return Insert(index, std::u16string_view(&c, 1)); }
  int Delete(int index, int count = 1);
  int Replace(std::u16string_view from, std::u16string_view to);
  int Replace(char16_t from, char16_t to);
  int Remove(char16_t c);
  CString& MakeUpper();
  CString& MakeLower();
  CString& TrimLeft();
  CString& TrimRight();
  CString& Trim() { return TrimRight().TrimLeft(); }
  CString& TrimLeft(char16_t c);
  CString& TrimRight(char16_t c);

  // A writable buffer of at least minLength units; ReleaseBuffer(-1) cuts at the first NUL.
  char16_t* GetBuffer(int minLength = 0);
  // Call this after writing through GetBuffer's pointer and before any other member: the string
  // cannot know how much was written.
  void ReleaseBuffer(int newLength = -1);

  // Searching and parts
  int Find(char16_t c, int start = 0) const;
  int Find(std::u16string_view text, int start = 0) const;
  int ReverseFind(char16_t c) const;
  int FindOneOf(std::u16string_view chars) const;
  CString Left(int count) const;
  CString Right(int count) const;
  // Asks for the whole length and relies on the other overload to stop at the end: with 6 units
  // and first 4, it asks for 6 where 2 remain.
  CString Mid(int first) const { return Mid(first, GetLength()); }
  CString Mid(int first, int count) const;
  // Reduces the result to -1, 0 or 1. Units are compared by value, so "B" (0x42) sorts before "a"
  // (0x61).
  int Compare(std::u16string_view other) const { return s_.compare(other) < 0 ? -1 : s_.compare(other) > 0 ? 1 : 0; }
  int CompareNoCase(std::u16string_view other) const;

  // The string resource of the current resource module; false (and empty) when it has none.
  bool LoadString(ce::UINT id);

  // Formatting
  template <class... Args>
  void Format(std::u16string_view format, const Args&... args) {
    // The extra empty argument keeps the array from having zero length when no arguments are
    // given. The span leaves it out: two arguments make an array of three and a span of two.
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    // The text is built in full before s_ is replaced, so the string may be one of its own
    // arguments.
    s_ = FormatText(format, std::span<const FormatArg>(list, sizeof...(Args)));
  }
  template <class... Args>
  void AppendFormat(std::u16string_view format, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg()};
    s_ += FormatText(format, std::span<const FormatArg>(list, sizeof...(Args)));
  }

  friend bool operator==(const CString& a, const CString& b) { return a.s_ == b.s_; }
  friend bool operator==(const CString& a, std::u16string_view b) { return a.s_ == b; }
  // This exact match is needed because CString converts to both a pointer and a view; it makes a
  // comparison with a literal compare text, not addresses.
  friend bool operator==(const CString& a, const char16_t* b) { return a.s_ == std::u16string_view(b ? b : u""); }
  friend std::strong_ordering operator<=>(const CString& a, const CString& b) { return a.s_ <=> b.s_; }
  // The left operand is taken by value, so += changes a copy and the caller's string stays as it
  // was.
  friend CString operator+(CString a, std::u16string_view b) { return a += b; }
  friend CString operator+(CString a, const CString& b) { return a += b; }
  friend CString operator+(CString a, const char16_t* b) { return a += b; }
  friend CString operator+(CString a, char16_t b) { return a += b; }
  friend CString operator+(const char16_t* a, const CString& b) { return CString(a) += b; }

 private:
  // The index equal to the size is out of range: with 6 units, 0 to 5 pass.
  bool InRange(int index) const { return index >= 0 && static_cast<size_t>(index) < s_.size(); }
  std::u16string s_;
};

}  // namespace mfc
