#include "bluetooth/pairlink/phonebook_entry.h"

#include <cstdint>

#include "bluetooth/pairlink/bt_store.h"
#include "ce/code_page_text.h"

namespace pairlink {

namespace {

constexpr size_t kMaxName = 50;
constexpr size_t kMaxNumber = 20;
constexpr std::string_view kNumberCharacters = "0123456789+*#pPwW,.-() ";

template <typename Char>
bool AllNumberCharacters(std::basic_string_view<Char> text) {
  if (text.empty()) return false;
  for (Char c : text)
    if (c > 0x7F || kNumberCharacters.find(static_cast<char>(c)) == std::string_view::npos) return false;
  return true;
}

// Length bytes are signed: 128 and above count as 0.
size_t LengthAt(std::string_view t, size_t pos) {
  if (pos >= t.size()) return 0;
  const auto v = static_cast<int8_t>(t[pos]);
  return v < 0 ? 0 : static_cast<size_t>(v);
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// One UTF-16 unit from 4 hexadecimal digits at pos; false when cut short or not hexadecimal.
bool HexUnit(std::string_view t, size_t pos, char16_t* unit) {
  if (pos + 4 > t.size()) return false;
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) {
    const int h = HexValue(t[pos + i]);
    if (h < 0) return false;
    v = v * 16 + static_cast<uint32_t>(h);
  }
  *unit = static_cast<char16_t>(v);
  return true;
}

// 8-bit field in the device's code page, n bytes from pos, at most max taken, ending early at a 0 byte.
std::u16string AnsiField(std::string_view t, size_t pos, size_t n, size_t max) {
  size_t taken = 0;
  while (taken < n && taken < max && pos + taken < t.size() && t[pos + taken] != 0) ++taken;
  return taken == 0 ? std::u16string() : ce::WidenText(t.substr(pos, taken));
}

// The fields must fill the response exactly: a name whose length byte wrapped (a name of 256
// characters or more) would otherwise read part of the name as the number.
std::optional<PhonebookEntry> ParseAnsi(std::string_view t) {
  PhonebookEntry e;
  const size_t n = LengthAt(t, 1);
  if (n > kMaxName) return std::nullopt;  // runs to the end: the number comes out empty
  e.name = AnsiField(t, 2, n, kMaxName);
  const size_t m = LengthAt(t, 2 + n);
  if (3 + n + m != t.size()) return std::nullopt;
  e.number = AnsiField(t, 3 + n, m, kMaxNumber);
  if (e.name.empty() || !IsPhoneNumber(e.number)) return std::nullopt;
  return e;
}

std::optional<PhonebookEntry> ParseUnicode(std::string_view t) {
  PhonebookEntry e;
  const size_t n = LengthAt(t, 1);
  const size_t chars = n / 4;
  if (chars > kMaxName) return std::nullopt;
  size_t pos = 2;
  for (size_t i = 0; i < chars; ++i, pos += 4) {
    char16_t u = 0;
    if (!HexUnit(t, pos, &u)) return std::nullopt;
    e.name.push_back(u);
  }
  pos = 2 + n + 1;
  const std::string_view number = pos < t.size() ? t.substr(pos) : std::string_view{};
  // The number runs to the end; its length byte must say so, else the name's length wrapped
  // and the fields are shifted.
  if (pos > t.size() || LengthAt(t, 2 + n) != number.size()) return std::nullopt;
  if (number.size() % 4 == 0 && (number.empty() || number[0] != '+')) {
    for (size_t i = 0; i + 4 <= number.size() && e.number.size() < kMaxNumber; i += 4) {
      char16_t u = 0;
      if (!HexUnit(number, i, &u)) return std::nullopt;
      e.number.push_back(u);
    }
  } else {
    for (size_t i = 0; i < number.size() && e.number.size() < kMaxNumber; ++i)
      e.number.push_back(static_cast<char16_t>(static_cast<uint8_t>(number[i])));
  }
  while (!e.name.empty() && e.name.back() == 0) e.name.pop_back();
  while (!e.number.empty() && e.number.back() == 0) e.number.pop_back();
  if (e.name.empty() || !IsPhoneNumber(e.number)) return std::nullopt;
  return e;
}

}  // namespace

bool IsPhoneNumber(std::string_view text) { return AllNumberCharacters(text); }
bool IsPhoneNumber(std::u16string_view text) { return AllNumberCharacters(text); }

std::optional<PhonebookEntry> ParsePhonebookEntry(std::string_view text) {
  if (text.empty()) return std::nullopt;
  switch (text[0]) {
    case '1':
    case '3':
      return ParseAnsi(text);
    case '2':
      return ParseUnicode(text);
    default:
      return std::nullopt;
  }
}

}  // namespace pairlink
