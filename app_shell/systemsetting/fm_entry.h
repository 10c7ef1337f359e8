// The FM key pad's entry: which keys are accepted at which length, the frequency it reads as,
// and the band of the device's region that a frequency must lie in.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace applets {

struct FmEntry {
  std::array<char16_t, 6> text{};  // up to 5 characters and a terminator
  int length = 0;
  int maxLength = 5;
  int frequency = 0;  // units of 0.1 MHz

  std::u16string Text() const { return std::u16string(text.data(), static_cast<size_t>(length)); }
};

// The stored frequency as "%i.%i" (882 -> "88.2").
void FmEntryLoad(FmEntry& e, int frequency);
// A digit '0'..'9' or the point '.'; true when the character was accepted. The frequency is
// parsed again after every key.
bool FmEntryKey(FmEntry& e, char16_t key);
// Removes the last character; true when one was removed.
bool FmEntryDelete(FmEntry& e);
// The integer part of 10 x the decimal text ("107.9" -> 1079, "1079" -> 10790, "" -> 0).
int FmParseFrequency(std::u16string_view text);

struct FmBand {
  int lowest = 0;
  int highest = 0;
  const char16_t* message = nullptr;  // string name shown when a frequency is outside
  bool Holds(int frequency) const { return frequency >= lowest && frequency <= highest; }
};

// Customised band first, then Japan, then the USA setting (1), else Europe.
FmBand FmBandFor(bool customize, bool japan, int apSetting);

}  // namespace applets
