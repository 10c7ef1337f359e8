/*
 * Edits a typed FM frequency one character at a time and parses the text again after each change,
 * so the number follows what is shown. The place of the point decides how long the text may get.
 */
#include "app_shell/systemsetting/fm_entry.h"

namespace applets {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

void Reparse(FmEntry& e) {
  const int n = e.length < 5 ? e.length : 5;
  e.frequency = FmParseFrequency(std::u16string_view(e.text.data(), static_cast<size_t>(n)));
}

}  // namespace

// Only the first digit after the point counts: "88.25" gives 882 and "88." gives 880.
int FmParseFrequency(std::u16string_view text) {
  int whole = 0, tenth = 0;
  size_t i = 0;
  for (; i < text.size() && IsDigit(text[i]); ++i) whole = whole * 10 + (text[i] - u'0');
  if (i < text.size() && text[i] == u'.' && i + 1 < text.size() && IsDigit(text[i + 1])) tenth = text[i + 1] - u'0';
  return whole * 10 + tenth;
}

void FmEntryLoad(FmEntry& e, int frequency) {
  const std::u16string s = [&] {
    std::string a = std::to_string(frequency / 10) + "." + std::to_string(frequency % 10);
    return std::u16string(a.begin(), a.end());
  }();
  e.text.fill(0);
  e.length = 0;
  for (char16_t c : s) {
    // Keeps the text within five characters: 1079 fits as "107.9", while 10790 is cut to "1079.".
    if (e.length >= 5) break;
    e.text[static_cast<size_t>(e.length++)] = c;
  }
  Reparse(e);
}

bool FmEntryKey(FmEntry& e, char16_t key) {
  const bool point = key == u'.';
  if (!point && !IsDigit(key)) return false;
  if (e.length > e.maxLength) {
    e.length = e.maxLength;
    Reparse(e);
    return false;
  }
  bool accept = false;
  switch (e.length) {
    case 0:
    case 1:
      accept = !point;
      break;
    case 2:
      accept = true;
      // A point in third place leaves room for one decimal, as in "88.2".
      if (point) e.maxLength = 4;
      break;
    case 3:
      if (e.text[2] == u'.') {
        accept = !point;
      } else {
        // A point in fourth place allows five characters, as in "107.9".
        if (point) e.maxLength = 5;
        accept = true;
      }
      break;
    case 4:
      // After "107." one digit may follow. "1079" and "88.2" take nothing more, because their
      // fourth character is a digit.
      accept = !point && e.text[3] == u'.';
      break;
    default:
      accept = false;
      break;
  }
  if (accept) {
    e.text[static_cast<size_t>(e.length)] = key;
    ++e.length;
    // A fifth character puts the terminator at index 5, the last of the array.
    e.text[static_cast<size_t>(e.length)] = 0;
  }
  Reparse(e);
  return accept;
}

bool FmEntryDelete(FmEntry& e) {
  if (e.length > e.maxLength) e.length = e.maxLength;
  if (e.length <= 0) {
    e.length = 0;
    Reparse(e);
    return false;
  }
  e.text[static_cast<size_t>(e.length - 1)] = 0;
  --e.length;
  Reparse(e);
  return true;
}

// Limits are in 0.1 MHz and both ends belong to the band: 1079 passes for Europe but not for the
// USA, which ends at 1078.
FmBand FmBandFor(bool customize, bool japan, int apSetting) {
  if (customize) return {875, 1080, u"ERROR_FM_TRANS_FREQ_CUSTOMIZE"};
  if (japan) return {760, 900, u"ERROR_FM_TRANS_FREQ"};
  if (apSetting == 1) return {882, 1078, u"ERROR_FM_TRANS_FREQ_USA"};
  return {879, 1079, u"ERROR_FM_TRANS_FREQ_EU"};
}

}  // namespace applets
