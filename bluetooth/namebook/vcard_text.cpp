#include "bluetooth/namebook/vcard_text.h"

#include <array>

#include "ce/codepage.h"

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

std::u16string AnsiToWide(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int n = static_cast<int>(bytes.size());
  std::u16string out(static_cast<size_t>(ce::MultiByteToWideChar(ce::CP_ACP, 0, bytes.data(), n, nullptr, 0)), u'\0');
  ce::MultiByteToWideChar(ce::CP_ACP, 0, bytes.data(), n, out.data(), static_cast<int>(out.size()));
  return out;
}

// Characters the code page lacks become its default character.
std::string WideToAnsi(std::u16string_view text) {
  if (text.empty()) return {};
  const int n = static_cast<int>(text.size());
  std::string out(
      static_cast<size_t>(ce::WideCharToMultiByte(ce::CP_ACP, 0, text.data(), n, nullptr, 0, nullptr, nullptr)), '\0');
  ce::WideCharToMultiByte(ce::CP_ACP, 0, text.data(), n, out.data(), static_cast<int>(out.size()), nullptr, nullptr);
  return out;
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

mfc::CString Cut(std::u16string text) {
  if (text.size() > static_cast<size_t>(kPimFieldMaxLength)) text.resize(kPimFieldMaxLength);
  return mfc::CString(std::move(text));
}

bool StartsWith(std::string_view line, std::string_view prefix) { return line.substr(0, prefix.size()) == prefix; }

void AppendLine(std::string& card, std::string_view prefix, std::u16string_view value) {
  card += prefix;
  card += WideToAnsi(value);
  card += kCrLf;
}

void AppendAddress(std::string& card, const Address& a, const CPimContact& c) {
  std::u16string value = u";;";
  for (int i = 0; i < 5; ++i) {
    if (i > 0) value += u';';
    value += c.m_field[a.first_field + i].str();
  }
  if (value.size() >= kVCardAddressChars) value.resize(kVCardAddressChars - 1);
  if (value.find_first_of(u"\r\n") != std::u16string::npos) {
    AppendLine(card, a.encoded, EncodeAddressQuotedPrintable(value));
  } else {
    AppendLine(card, a.plain, value);
  }
}

void SplitAddress(std::u16string value, int first, CPimContact& c) {
  value = TrimRight(std::move(value));
  std::array<std::u16string, 5> parts;
  size_t separators = 0;
  size_t part = 0;
  for (const char16_t ch : value) {
    if (ch == u';' && separators < 6) {
      ++separators;
      if (separators >= 3) ++part;
      continue;
    }
    if (separators >= 2) parts[part] += ch;
  }
  for (int i = 0; i < 5; ++i) c.m_field[first + i] = Cut(std::move(parts[static_cast<size_t>(i)]));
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
    if (b == '\n' && i > 0 && v[i - 1] == '\r') break;
    if (b == '=') {
      if (i + 2 >= v.size()) break;
      const auto b1 = static_cast<uint8_t>(v[i + 1]);
      const auto b2 = static_cast<uint8_t>(v[i + 2]);
      const int hi = HexValue(b1);
      const int lo = HexValue(b2);
      if (hi >= 0 && lo >= 0 && (hi | lo) != 0) out.push_back(static_cast<char>(hi * 16 + lo));
      i += 3;  // a soft line break, an escape or an unknown escape: three bytes in every case
      continue;
    }
    out.push_back(static_cast<char>(b));
    ++i;
  }
  return out;
}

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
  return consumed > 0;
}

bool ApplyVCardLine(std::string_view line, CPimContact& c) {
  if (StartsWith(line, "N:")) {
    const std::u16string rest = TrimRight(AnsiToWide(line.substr(2)));
    const size_t semi = rest.find(u';');
    c.m_field[kPimLastName] = semi == std::u16string::npos ? mfc::CString() : Cut(Trim(rest.substr(0, semi)));
    c.m_field[kPimFirstName] = Cut(Trim(semi == std::u16string::npos ? rest : rest.substr(semi + 1)));
    return true;
  }
  const auto single = [&](const Property& p) {
    if (!StartsWith(line, p.prefix)) return false;
    c.m_field[p.field] = Cut(TrimRight(AnsiToWide(line.substr(p.prefix.size()))));
    return true;
  };
  if (single(kOrg)) return false;
  for (const Property& p : kPhones) {
    if (single(p)) return false;
  }
  if (single(kEmail)) return false;
  for (const Address* a : {&kWorkAddress, &kHomeAddress}) {
    if (StartsWith(line, a->plain)) {
      SplitAddress(AnsiToWide(line.substr(a->plain.size())), a->first_field, c);
      return false;
    }
  }
  for (const Address* a : {&kWorkAddress, &kHomeAddress}) {
    if (StartsWith(line, a->encoded)) {
      SplitAddress(AnsiToWide(DecodeQuotedPrintable(line.substr(a->encoded.size()))), a->first_field, c);
      return false;
    }
  }
  return false;
}
