// One phone-book entry of the "L" response: format character, lengths and fields.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace pairlink {

struct PhonebookEntry {
  std::u16string name;    // at most 50 characters
  std::u16string number;  // at most 20 characters
};

// `text` is the response after the letter "L". Nothing when the entry is dropped (unknown
// format, empty name or number, name over 50 characters, broken hexadecimal text, a number
// that is not one).
std::optional<PhonebookEntry> ParsePhonebookEntry(std::string_view text);

// Whether the text is a phone number as phones write them: digits, "+", "*", "#", the pause and
// wait letters and the separators ",.-() ". A byte bent on its way makes most numbers fail this.
bool IsPhoneNumber(std::string_view text);
bool IsPhoneNumber(std::u16string_view text);

}  // namespace pairlink
