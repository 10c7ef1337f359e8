/*
 * Translates between short-message PDUs in hexadecimal text and UTF-16 strings. Decoding walks the
 * PDU front to back through one OctetReader, so the fields must be read in their order in the PDU,
 * and a failed read ends the decoding. The data coding octet picks the 7-bit or the UCS-2 decoder
 * for the user data. Encoding tries the GSM alphabet first, falls back to UCS-2 for the whole
 * text, and builds the header only once the user data is known to fit.
 */
#include "bluetooth/pairlink/sms_pdu.h"

#include <vector>

#include "bluetooth/pairlink/gsm_alphabet.h"
#include "ce/civil_date.h"

namespace pairlink {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

void AppendByte(std::string* out, uint8_t b) {
  out->push_back(kHex[b >> 4]);
  out->push_back(kHex[b & 0x0F]);
}

// Reads octets from the hexadecimal text; every read is checked against its end.
class OctetReader {
 public:
  explicit OctetReader(std::string_view hex) : hex_(hex) {}
  bool Byte(uint8_t* b) {
    if (pos_ + 2 > hex_.size()) return false;
    const int hi = HexValue(hex_[pos_]), lo = HexValue(hex_[pos_ + 1]);
    // On failure pos_ stays where it was.
    if (hi < 0 || lo < 0) return false;
    *b = static_cast<uint8_t>(hi * 16 + lo);
    pos_ += 2;
    return true;
  }
  // Skipped octets are hexadecimal too: a bent one means the text was damaged on its way.
  bool Skip(size_t octets) {
    if (!Hex(octets)) return false;
    pos_ += octets * 2;
    return true;
  }
  // Swapped semi-octets: "2143" -> "1234", cut at `digits` (the filler goes).
  bool SemiOctets(size_t digits, std::string* out) {
    // Rounds up: 11 digits occupy 6 octets, whose 12 characters include one filler.
    const size_t octets = (digits + 1) / 2;
    if (!Hex(octets)) return false;
    for (size_t i = 0; i < octets; ++i) {
      out->push_back(hex_[pos_ + 2 * i + 1]);
      out->push_back(hex_[pos_ + 2 * i]);
    }
    // Cuts the whole string, not just what was added, so `out` has to come in empty.
    out->resize(digits);
    pos_ += octets * 2;
    return true;
  }

 private:
  // Whether the next `octets` octets are there, all hexadecimal.
  bool Hex(size_t octets) const {
    // pos_ never passes the end of the text, so the subtraction cannot wrap.
    if (octets * 2 > hex_.size() - pos_) return false;
    for (size_t i = 0; i < octets * 2; ++i)
      if (HexValue(hex_[pos_ + i]) < 0) return false;
    return true;
  }

  std::string_view hex_;
  size_t pos_ = 0;
};

int TwoDigits(const std::string& s, size_t at) {
  const char a = s[at], b = s[at + 1];
  if (a < '0' || a > '9' || b < '0' || b > '9') return -1;
  return (a - '0') * 10 + (b - '0');
}

// "YYMMDDhhmmss" (already swapped); 0 when a field is not a valid number.
uint32_t TimeValue(const std::string& digits) {
  int f[6];
  for (size_t i = 0; i < 6; ++i)
    if ((f[i] = TwoDigits(digits, 2 * i)) < 0) return 0;
  if (f[1] < 1 || f[1] > 12 || f[2] < 1 || f[2] > 31 || f[3] > 23 || f[4] > 59 || f[5] > 59) return 0;
  // The two-digit year counts from 2000. The stamp's last two digits, the time zone, are not
  // applied.
  const int64_t days = civil::DaysFromCivil(2000 + f[0], f[1], f[2]);
  return static_cast<uint32_t>(days * 86400 + f[3] * 3600 + f[4] * 60 + f[5]);
}

bool DecodeSevenBit(OctetReader& r, size_t septets, std::u16string* text) {
  // 160 septets are exactly 140 octets, the most the user data can hold.
  if (septets > 160) return false;
  const size_t octets = (septets * 7 + 7) / 8;
  std::vector<uint8_t> data(octets);
  for (uint8_t& b : data)
    if (!r.Byte(&b)) return false;
  bool escaped = false;
  for (size_t k = 0; k < septets; ++k) {
    const size_t bit = 7 * k;
    unsigned v = data[bit / 8] >> (bit % 8);
    // A septet that starts at bit 0 or 1 lies within one octet; a later start takes its upper bits
    // from the next. Septet 1 starts at bit 7: one bit comes from octet 0 and six from octet 1.
    if (bit % 8 > 1) v |= static_cast<unsigned>(data[bit / 8 + 1]) << (8 - bit % 8);
    const uint8_t s = static_cast<uint8_t>(v & 0x7F);
    if (escaped) {
      text->push_back(GsmExtensionToLatin1(s));
      escaped = false;
    } else if (s == kGsmEscape) {
      // The escape adds no character itself; it sends the next septet to the extension table. An
      // escape in last place is dropped.
      escaped = true;
    } else {
      text->push_back(GsmDefaultToLatin1(s));
    }
  }
  return true;
}

bool DecodeUcs2(OctetReader& r, size_t octets, std::u16string* text) {
  if (octets > 140) return false;
  for (size_t i = 0; i + 1 < octets; i += 2) {
    uint8_t hi = 0, lo = 0;
    if (!r.Byte(&hi) || !r.Byte(&lo)) return false;
    text->push_back(static_cast<char16_t>(hi << 8 | lo));
  }
  // An odd length leaves an octet without a partner: it must be present and hexadecimal but gives
  // no character.
  return (octets % 2 == 0) || r.Skip(1);
}

}  // namespace

bool DecodeDeliverPdu(std::string_view hex, DeliveredSms* out) {
  *out = DeliveredSms{};
  if (hex.size() > kMaxPduHexChars) return false;
  OctetReader r(hex);
  uint8_t scLength = 0, firstOctet = 0, digits = 0, type = 0, pid = 0, dcs = 0, udl = 0;
  if (!r.Byte(&scLength) || scLength > 11 || !r.Skip(scLength)) return false;
  if (!r.Byte(&firstOctet) || !r.Byte(&digits) || !r.Byte(&type)) return false;
  if (digits > 20) return false;
  std::string sender;
  if (!r.SemiOctets(digits, &sender)) return false;
  for (char c : sender)
    if (HexValue(c) < 0) return false;
  if (!r.Byte(&pid) || !r.Byte(&dcs)) return false;
  std::string stamp;
  if (!r.SemiOctets(14, &stamp)) return false;
  if (!r.Byte(&udl)) return false;
  // With the top two bits clear, bits 2 and 3 choose the alphabet, so 0x18 also means UCS-2 while
  // 0x10 means 7-bit.
  const bool ucs2 = dcs == 0x08 || ((dcs & 0xC0) == 0 && (dcs & 0x0C) == 0x08);
  std::u16string text;
  if (!(ucs2 ? DecodeUcs2(r, udl, &text) : DecodeSevenBit(r, udl, &text))) return false;
  if (text.size() > kSmsTextUnits) text.resize(kSmsTextUnits);
  // The high half of the type octet is 9 for an international number: 0x91 >> 4 is 9.
  if ((type >> 4) == 9) out->sender.push_back(u'+');
  for (char c : sender) out->sender.push_back(static_cast<char16_t>(c));
  if (out->sender.size() >= kSmsSenderUnits) return false;
  out->text = std::move(text);
  out->timeStamp = TimeValue(stamp);
  return true;
}

std::string PackSeptets(const uint8_t* septets, size_t count) {
  std::vector<uint8_t> octets((count * 7 + 7) / 8, 0);
  for (size_t k = 0; k < count; ++k) {
    const size_t bit = 7 * k;
    const unsigned v = septets[k] & 0x7Fu;
    // The cast drops the bits that pass the octet's end; the next line puts them into the
    // following octet. For 0x68, 0x65 the octets become 0xE8 and 0x32.
    octets[bit / 8] = static_cast<uint8_t>(octets[bit / 8] | (v << (bit % 8)));
    if (bit % 8 > 1) octets[bit / 8 + 1] = static_cast<uint8_t>(octets[bit / 8 + 1] | (v >> (8 - bit % 8)));
  }
  std::string hex;
  for (uint8_t b : octets) AppendByte(&hex, b);
  return hex;
}

bool EncodeSubmitPdu(std::u16string_view number, std::u16string_view text, std::string* pdu) {
  pdu->clear();
  const bool international = !number.empty() && number[0] == u'+';
  if (international) number.remove_prefix(1);
  if (number.empty() || number.size() > 20) return false;
  for (char16_t c : number)
    if (c < u'0' || c > u'9') return false;

  std::vector<uint8_t> septets;
  bool ucs2 = false;
  for (char16_t c : text) {
    uint8_t s[2];
    // Characters from 0x80 up skip the table and count as having no GSM form. Others may take two
    // septets, an escape and its code.
    const int n = c >= 0x80 ? 0 : Latin1ToGsm(c, s);
    if (n == 0) {
      ucs2 = true;
      break;
    }
    septets.insert(septets.end(), s, s + n);
  }
  std::string userData;
  size_t udl = 0;
  if (ucs2) {
    for (char16_t c : text) {
      AppendByte(&userData, static_cast<uint8_t>(c >> 8));
      AppendByte(&userData, static_cast<uint8_t>(c & 0xFF));
    }
    // The length octet counts octets for UCS-2 but septets for the 7-bit alphabet.
    udl = text.size() * 2;
  } else {
    userData = PackSeptets(septets.data(), septets.size());
    udl = septets.size();
  }
  // 280 hexadecimal digits are 140 octets: 160 septets or 70 UTF-16 units pass, 161 septets need
  // 141 octets and are refused. The length therefore always fits its one octet.
  if (userData.size() > kMaxUserDataHexChars) return false;

  std::string out =
      "00"
      "11"
      "00";
  AppendByte(&out, static_cast<uint8_t>(number.size()));
  out += international ? "91" : "81";
  for (size_t i = 0; i < number.size(); i += 2) {
    // Digits go out in swapped pairs and an odd count is filled with F: "123" becomes "21F3".
    out.push_back(i + 1 < number.size() ? static_cast<char>(number[i + 1]) : 'F');
    out.push_back(static_cast<char>(number[i]));
  }
  out += "00";
  out += ucs2 ? "08" : "00";
  out += "A7";
  AppendByte(&out, static_cast<uint8_t>(udl));
  out += userData;
  *pdu = std::move(out);
  return true;
}

}  // namespace pairlink
