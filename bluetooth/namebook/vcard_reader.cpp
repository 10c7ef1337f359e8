/*
 * Turns the lines of one card into contact fields. Apply takes a line apart, decodes its bytes to
 * UTF-16 and stores phone, company, mail and address values in the contact at once, while the
 * values of N and FN are only kept for Finish to settle the name. A VERSION line switches the
 * character set and the backslash escapes for the lines after it, so lines must arrive in card
 * order and Finish must come last.
 */
#include "bluetooth/namebook/vcard_reader.h"

#include <array>
#include <vector>

#include "bluetooth/namebook/vcard_text.h"
#include "ce/code_page_text.h"

namespace {

// Phone types a TEL line may carry.
enum TelType : unsigned {
  kTelHome = 1u << 0,
  kTelWork = 1u << 1,
  kTelCell = 1u << 2,
  kTelFaxOrPager = 1u << 3,
  kTelPref = 1u << 4,
};

constexpr size_t kAddressParts = 7;  // post office box, extended, street, city, state, zip, country

// One content line taken apart: "group.NAME;PARAM;KEY=A,B:value".
struct ContentLine {
  std::string name;                // upper case, group removed
  std::vector<std::string> types;  // upper case: bare parameters and TYPE= values
  std::string charset;             // upper case
  std::string encoding;            // upper case
  // Points into the line given to Parse, so it must not outlive that line's bytes.
  std::string_view value;          // raw bytes after the first ':'
};

// Changes ASCII letters only, so the bytes of multi-byte characters pass through untouched and the
// result does not depend on a locale.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperText(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = Upper(c);
  return out;
}

std::string Unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return UpperText(s);
}

// Cuts the line at its first ":" and then the head at each ";".
// "item1.TEL;CELL;TYPE=home,pref:123" gives name "TEL", types CELL, HOME and PREF, and value
// "123". False for a line without ":".
bool Parse(std::string_view line, ContentLine& p) {
  if (line.empty() || line[0] == ' ' || line[0] == '\t') return false;  // a folded continuation
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view head = line.substr(0, colon);
  p.value = line.substr(colon + 1);
  size_t semi = head.find(';');
  // Without parameters semi is npos; substr then takes the whole head and the loop below does not
  // run.
  std::string_view name = head.substr(0, semi);
  const size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(dot + 1);
  p.name = UpperText(name);
  while (semi != std::string_view::npos) {
    const size_t next = head.find(';', semi + 1);
    const std::string_view param = head.substr(semi + 1, next == std::string_view::npos ? next : next - semi - 1);
    semi = next;
    const size_t eq = param.find('=');
    if (eq == std::string_view::npos) {
      const std::string bare = UpperText(param);
      // vCard 2.1 allows the encoding without its "ENCODING=" key, so these two words must not
      // land among the types.
      if (bare == "QUOTED-PRINTABLE" || bare == "BASE64") {
        p.encoding = bare;
      } else {
        p.types.push_back(bare);
      }
      continue;
    }
    const std::string key = UpperText(param.substr(0, eq));
    const std::string_view v = param.substr(eq + 1);
    if (key == "CHARSET") {
      p.charset = Unquote(v);
    } else if (key == "ENCODING") {
      p.encoding = Unquote(v);
    } else if (key == "TYPE") {
      // The "<=" lets an empty value or a trailing comma add one empty type, which matches no type
      // name; the loop ends once at passes the size, so substr never starts out of range.
      for (size_t at = 0; at <= v.size();) {
        size_t comma = v.find(',', at);
        if (comma == std::string_view::npos) comma = v.size();
        p.types.push_back(Unquote(v.substr(at, comma - at)));
        at = comma + 1;
      }
    }
  }
  return true;
}

bool Has(const ContentLine& p, std::string_view type) {
  for (const std::string& t : p.types)
    if (t == type) return true;
  return false;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

std::u16string TrimRight(std::u16string text) {
  while (!text.empty() && IsSpace(text.back())) text.pop_back();
  return text;
}

std::u16string Trim(std::u16string text) {
  text = TrimRight(std::move(text));
  size_t first = 0;
  while (first < text.size() && IsSpace(text[first])) ++first;
  return text.substr(first);
}

// The limit counts UTF-16 units; longer text loses its end.
mfc::CString Cut(std::u16string text) {
  if (text.size() > static_cast<size_t>(kPimFieldMaxLength)) text.resize(kPimFieldMaxLength);
  return mfc::CString(std::move(text));
}

// UTF-8 text that is not valid UTF-8 is read in the code page instead.
std::u16string Text(std::string_view bytes, bool utf8) {
  if (utf8) {
    const std::u16string wide = ce::WidenText(bytes, ce::CP_UTF8);
    // A U+FFFD in the result is taken as a sign of bad bytes, unless the input itself carries that
    // character as EF BF BD.
    const bool replaced = wide.find(u'\uFFFD') != std::u16string::npos;
    if (!replaced || bytes.find("\xEF\xBF\xBD") != std::string_view::npos) return wide;
  }
  return ce::WidenText(bytes);
}

// Splits at ";" (not at "\;" when escapes apply) into at most `most` parts, the last taking the
// rest; escapes are resolved in each part.
std::vector<std::u16string> Components(std::u16string_view value, bool escapes, size_t most) {
  // Starting with one part means that even an empty value yields an element, so Finish may read
  // parts[0] unchecked.
  std::vector<std::u16string> parts(1);
  for (size_t i = 0; i < value.size(); ++i) {
    const char16_t ch = value[i];
    // The escaped character is added before the ";" test below, so "\;" never splits. A backslash
    // at the very end has nothing to escape and is kept as it is.
    if (escapes && ch == u'\\' && i + 1 < value.size()) {
      const char16_t e = value[++i];
      parts.back() += (e == u'n' || e == u'N') ? std::u16string(u"\r\n") : std::u16string(1, e);
      continue;
    }
    if (ch == u';' && parts.size() < most) {
      parts.emplace_back();
      continue;
    }
    parts.back() += ch;
  }
  return parts;
}

// Follows the escape rules of Components for values that are not split.
std::u16string Unescape(std::u16string_view value, bool escapes) {
  if (!escapes) return std::u16string(value);
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == u'\\' && i + 1 < value.size()) {
      const char16_t e = value[++i];
      out += (e == u'n' || e == u'N') ? std::u16string(u"\r\n") : std::u16string(1, e);
    } else {
      out += value[i];
    }
  }
  return out;
}

unsigned TelTypes(const ContentLine& p) {
  unsigned types = 0;
  for (const std::string& t : p.types) {
    if (t == "HOME") types |= kTelHome;
    if (t == "WORK") types |= kTelWork;
    if (t == "CELL" || t == "MOBILE") types |= kTelCell;
    if (t == "FAX" || t == "PAGER") types |= kTelFaxOrPager;
    if (t == "PREF") types |= kTelPref;
  }
  return types;
}

// The order of the tests settles lines with several types: CELL wins over all others, and a fax or
// pager goes to the other number even when the line also says WORK or HOME, so it does not take
// the voice number's field.
int TelField(unsigned types) {
  if (types & kTelCell) return kPimMobilePhone;
  if (types & kTelFaxOrPager) return kPimOtherPhone;
  if (types & kTelHome) return kPimHomePhone;
  if (types & kTelWork) return kPimWorkPhone;
  return kPimOtherPhone;
}

}  // namespace

bool VCardReader::Apply(std::string_view line) {
  ContentLine p;
  if (!Parse(line, p)) return false;
  // These values are binary data, not text for a contact field.
  if (p.encoding == "BASE64" || p.encoding == "B") return false;
  // A CHARSET on the line overrides what VERSION set; a charset other than UTF-8 selects the
  // device code page.
  const bool utf8 = p.charset.empty() ? utf8_ : p.charset == "UTF-8";
  // Quoted-printable must be undone before the character set is applied: "=C3=A9" is two bytes but
  // a single UTF-8 character.
  const std::string bytes = p.encoding == "QUOTED-PRINTABLE" ? DecodeQuotedPrintable(p.value) : std::string(p.value);
  const std::u16string value = TrimRight(Text(bytes, utf8));
  if (p.name == "VERSION") {
    // Both flags start false, so lines before VERSION are read by the 2.1 rules.
    utf8_ = escapes_ = Trim(value) != u"2.1";
    return false;
  }
  if (p.name == "N") {
    hasName_ = true;
    // N is stored with its escapes, since Finish must still tell "\;" from a separating ";". The
    // mode in force now is kept with it.
    nameEscaped_ = escapes_;
    name_ = value;
    return true;
  }
  if (p.name == "FN") {
    formatted_ = Unescape(value, escapes_);
    return false;
  }
  if (p.name == "TEL") {
    std::u16string number = Trim(Unescape(value, escapes_));
    // vCard 4.0 may give the number as a "tel:" URI; the scheme is not part of the number.
    if (number.substr(0, 4) == u"tel:" || number.substr(0, 4) == u"TEL:") number = number.substr(4);
    ApplyNumber(TelTypes(p), std::move(number));
    return false;
  }
  if (p.name == "ORG") {
    std::u16string org;
    // A limit of 1 keeps a 2.1 value whole, so a company name with ";" from the device's own card
    // survives. With escapes on, "Acme;Sales" becomes "Acme, Sales".
    for (std::u16string& part : Components(value, escapes_, escapes_ ? 16 : 1)) {
      if (part.empty()) continue;
      if (!org.empty()) org += u", ";
      org += part;
    }
    contact_.m_field[kPimCompany] = Cut(std::move(org));
    return false;
  }
  if (p.name == "EMAIL") {
    // The preferred address wins; otherwise the first one stays.
    if (contact_.m_field[kPimEmail].IsEmpty() || Has(p, "PREF")) {
      contact_.m_field[kPimEmail] = Cut(Unescape(value, escapes_));
    }
    return false;
  }
  if (p.name == "ADR") {
    const int first = Has(p, "WORK") ? kPimWorkStreet : kPimHomeStreet;
    std::vector<std::u16string> parts = Components(value, escapes_, kAddressParts);
    // A short address gives fewer parts; padding to seven makes the indexes 2 to 6 below valid.
    parts.resize(kAddressParts);
    // Skips post office box and extended address, then fills five consecutive fields from the
    // street on. ";;Main St 1;Bonn" sets street and city and empties the other three, so the order
    // of the field constants matters.
    for (int i = 0; i < 5; ++i) contact_.m_field[first + i] = Cut(std::move(parts[static_cast<size_t>(i) + 2]));
    return false;
  }
  return false;
}

// Stores a number in the field for its types, else in the other-phone field. Of three different
// CELL numbers on an empty contact, the first goes to mobile, the second to other, and the third
// is only counted. Fields filled before the card was read count as taken.
void VCardReader::ApplyNumber(unsigned types, std::u16string number) {
  if (number.empty()) return;
  const int wanted = TelField(types);
  for (const int f : {kPimHomePhone, kPimWorkPhone, kPimMobilePhone, kPimOtherPhone}) {
    if (contact_.m_field[f].str() == number) return;  // the same number twice
  }
  for (const int f : {wanted, static_cast<int>(kPimOtherPhone)}) {
    if (contact_.m_field[f].IsEmpty()) {
      contact_.m_field[f] = Cut(std::move(number));
      return;
    }
  }
  ++numbersLeftOut_;
}

void VCardReader::Finish() {
  std::u16string first;
  std::u16string last;
  if (hasName_) {
    const size_t semi = name_.find(u';');
    if (semi == std::u16string::npos) {
      first = Unescape(name_, nameEscaped_);  // "N:Smith": the first name alone
    } else {
      const std::vector<std::u16string> parts = Components(name_, nameEscaped_, 5);
      last = parts[0];
      // The ";" found above may be an escaped one: "A\;B" yields a single part, hence the size
      // check.
      first = parts.size() > 1 ? parts[1] : std::u16string();
      // The device writes "N:" last ";" first and "FN:" last directly followed by first: a first
      // name of its own that holds ";" reads back whole.
      const std::u16string rest = name_.substr(semi + 1);
      // For last name "Lee" and first name "A;B" the card holds "N:Lee;A;B" and "FN:LeeA;B". The
      // rest after the first ";" is "A;B", and "Lee" + "A;B" equals FN, so the first name becomes
      // "A;B" instead of "A".
      if (!nameEscaped_ && rest.find(u';') != std::u16string::npos && formatted_ == name_.substr(0, semi) + rest) {
        first = rest;
      }
    }
  }
  first = Trim(std::move(first));
  last = Trim(std::move(last));
  if (first.empty() && last.empty()) first = Trim(formatted_);
  // An N line replaces both names even when it is empty; a card with neither N nor FN text leaves
  // the contact's names alone.
  if (hasName_ || !first.empty()) {
    contact_.m_field[kPimFirstName] = Cut(std::move(first));
    contact_.m_field[kPimLastName] = Cut(std::move(last));
  }
}
