/*
 * Builds the vCard 2.1 text of a contact and handles the quoted-printable and line forms that go
 * with it. BuildVCard writes its lines in a fixed order, empty fields included, and sends
 * addresses that contain line breaks through EncodeAddressQuotedPrintable. On the way back,
 * VCardLineReader::Next keeps such a value together across its soft breaks, and
 * DecodeQuotedPrintable then removes them.
 */
#include "bluetooth/namebook/vcard_text.h"

#include <array>

#include "ce/code_page_text.h"

namespace {

constexpr std::string_view kCrLf = "\r\n";

struct Property {
  std::string_view prefix;
  int field;
};

// Single-value properties, in the order the card carries them after "ORG:".
constexpr std::array<Property, 4> kPhones = {{
    {"TEL;WORK;VOICE:", kPimWorkPhone},
    {"TEL;HOME;VOICE:", kPimHomePhone},
    {"TEL;CELL;VOICE:", kPimMobilePhone},
    {"TEL;OTHER;VOICE:", kPimOtherPhone},
}};
constexpr Property kOrg{"ORG:", kPimCompany};
constexpr Property kEmail{"EMAIL;PREF;INTERNET:", kPimEmail};

struct Address {
  std::string_view plain;
  std::string_view encoded;
  int first_field;
};
constexpr Address kWorkAddress{"ADR;WORK:", "ADR;WORK;ENCODING=QUOTED-PRINTABLE:", kPimWorkStreet};
constexpr Address kHomeAddress{"ADR;HOME:", "ADR;HOME;ENCODING=QUOTED-PRINTABLE:", kPimHomeStreet};

void AppendLine(std::string& card, std::string_view prefix, std::u16string_view value) {
  card += prefix;
  card += ce::NarrowText(value);
  card += kCrLf;
}

void AppendAddress(std::string& card, const Address& a, const CPimContact& c) {
  // The two leading ";" stand for an empty post office box and extended address, which puts the
  // street third, where the reader expects it.
  std::u16string value = u";;";
  for (int i = 0; i < 5; ++i) {
    if (i > 0) value += u';';
    value += c.m_field[a.first_field + i].str();
  }
  // Cut to 767 characters before the form is chosen, so the plain and the encoded form start from
  // the same text.
  if (value.size() >= kVCardAddressChars) value.resize(kVCardAddressChars - 1);
  // A raw CR LF inside the value would end the card line early, so only such addresses need the
  // encoded form.
  if (value.find_first_of(u"\r\n") != std::u16string::npos) {
    AppendLine(card, a.encoded, EncodeAddressQuotedPrintable(value));
  } else {
    AppendLine(card, a.plain, value);
  }
}

int HexValue(uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return -1;
}

}  // namespace

std::string BuildVCard(const CPimContact& c) {
  std::string card;
  AppendLine(card, "BEGIN:VCARD", u"");
  AppendLine(card, "VERSION:2.1", u"");
  AppendLine(card, "N:", c.m_field[kPimLastName].str() + u";" + c.m_field[kPimFirstName].str());
  // VCardReader::Finish compares FN with this exact joining, so a separator added here must be
  // added there too.
  AppendLine(card, "FN:", c.m_field[kPimLastName].str() + c.m_field[kPimFirstName].str());
  AppendLine(card, kOrg.prefix, c.m_field[kOrg.field]);
  for (const Property& p : kPhones) AppendLine(card, p.prefix, c.m_field[p.field]);
  AppendAddress(card, kWorkAddress, c);
  AppendAddress(card, kHomeAddress, c);
  AppendLine(card, kEmail.prefix, c.m_field[kEmail.field]);
  AppendLine(card, "END:VCARD", u"");
  return card;
}

std::u16string EncodeAddressQuotedPrintable(std::u16string_view value) {
  std::u16string out;
  const size_t room = kVCardAddressChars - 1;
  size_t count = 0;
  auto put = [&](std::u16string_view s) {
    for (const char16_t ch : s) {
      if (out.size() < room) out.push_back(ch);
    }
    count += s.size();
  };
  const size_t n = std::min(value.size(), kVCardEncodeInputMax);
  for (size_t i = 0; i < n; ++i) {
    const char16_t ch = value[i];
    if (ch == u'=') {
      put(u"=3D");  // a bare "=" would read back as the start of an escape
    } else if (ch == u'\n') {
      put(u"=0A");
    } else if (ch == u'\r') {
      put(u"=0D");
    } else {
      put(std::u16string_view(&ch, 1));
    }
    // count includes the three characters of each break: after 76 plain characters the break
    // brings it to 79, and the next one falls due at 152, 73 characters later.
    if (count % 76 == 0) put(u"=\r\n");
  }
  return out;
}

std::string DecodeQuotedPrintable(std::string_view v) {
  std::string out;
  const size_t room = kVCardAddressChars - 1;
  size_t i = 0;
  while (i < v.size() && out.size() < room) {
    const auto b = static_cast<uint8_t>(v[i]);
    // The CR is already in the output by now; VCardReader::Apply trims it with the other trailing
    // white space.
    if (b == '\n' && i > 0 && v[i - 1] == '\r') break;
    if (b == '=') {
      if (i + 2 >= v.size()) break;
      const auto b1 = static_cast<uint8_t>(v[i + 1]);
      const auto b2 = static_cast<uint8_t>(v[i + 2]);
      const int hi = HexValue(b1);
      const int lo = HexValue(b2);
      // "=3D" gives 3 * 16 + 13 = 61, the "=" sign. In a soft break CR and LF are no hex digits,
      // so nothing is added, and "=00" is dropped to keep NUL out of the text.
      if (hi >= 0 && lo >= 0 && (hi | lo) != 0) out.push_back(static_cast<char>(hi * 16 + lo));
      i += 3;  // a soft line break, an escape or an unknown escape: three bytes in every case
      continue;
    }
    out.push_back(static_cast<char>(b));
    ++i;
  }
  return out;
}

// Returns the line with its CR LF. Bytes past the first 1024 are consumed but not kept; after
// 10241 consumed bytes the line ends anyway and the remainder starts the next one.
bool VCardLineReader::Next(std::string* line) {
  line->clear();
  size_t consumed = 0;
  uint8_t previous = 0;
  uint8_t byte = 0;
  while (consumed < kVCardLineLimit && source_(&byte)) {
    ++consumed;
    if (line->size() < kVCardLineBytes) {
      line->push_back(static_cast<char>(byte));
      const size_t n = line->size();
      if (byte == '\n' && n >= 2 && (*line)[n - 2] == '\r') {
        if (!(n >= 3 && (*line)[n - 3] == '=')) return true;
      }
    } else if (byte == '\n' && previous == '\r') {
      return true;
    }
    previous = byte;
  }
  // A last line without CR LF still counts as a line.
  return consumed > 0;
}
