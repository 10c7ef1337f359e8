/*
 * Builds the hexadecimal text of an incoming short message and cuts it into the responses that
 * carry it. MessageResponses asks DeliverPdu for the PDU, which is either the record's own `pdu`
 * or one put together from sender, time and text. The text is tried first in the 7-bit alphabet
 * (Septets, then Pack) and goes to Ucs2 when Septets refuses a character. Nothing is kept between
 * calls, so the same record gives the same parts.
 */
#include "tools/btsim/bt_messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace btsim {

namespace {

// Keeps only the low eight bits, so callers may pass a wider value: Pack passes its whole
// accumulator, Ucs2 a full code unit.
std::string Hex(unsigned byte) {
  char buf[4];
  std::snprintf(buf, sizeof buf, "%02X", byte & 0xFFu);
  return buf;
}

std::string Field(const Record& r, const char* key) {
  auto it = r.fields.find(key);
  return it == r.fields.end() ? std::string() : it->second;
}

// Swapped semi-octets, an odd count padded with 'F'.
std::string SemiOctets(const std::string& digits) {
  std::string out;
  // "49301" becomes "9403F1": each pair is swapped and the lone last digit goes behind the 'F'.
  for (size_t i = 0; i < digits.size(); i += 2) {
    out.push_back(i + 1 < digits.size() ? digits[i + 1] : 'F');
    out.push_back(digits[i]);
  }
  return out;
}

// ASCII to the 7-bit alphabet: the characters whose codes differ, and the escaped ones.
bool Septets(const std::string& text, std::vector<unsigned>* out) {
  // The position in kEscaped is the index into kEscapeCodes, so both must keep the same order and
  // length.
  static const std::string kEscaped = "^{}\\[~]|";
  static const unsigned kEscapeCodes[] = {0x14, 0x28, 0x29, 0x2F, 0x3C, 0x3D, 0x3E, 0x40};
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // The alphabet has no backtick. On false, *out may already hold the septets before the refused
    // character.
    if (c >= 0x80 || c == '`' || (c < 0x20 && c != '\n' && c != '\r')) return false;
    if (const size_t e = kEscaped.find(ch); e != std::string::npos) {
      // An escaped character takes two septets, and the length in the PDU counts both.
      out->push_back(0x1B);
      out->push_back(kEscapeCodes[e]);
    } else if (c == '@') {
      out->push_back(0);
    } else if (c == '$') {
      out->push_back(2);
    } else if (c == '_') {
      out->push_back(0x11);
    } else {
      out->push_back(c);
    }
  }
  return true;
}

std::string Pack(const std::vector<unsigned>& septets) {
  std::string out;
  unsigned acc = 0;
  int bits = 0;
  for (unsigned s : septets) {
    // Each septet is laid above the bits left over, low bits first. "hello" is 35 bits and gives
    // E8329BFD06, the last byte filled up with zero bits.
    acc |= s << bits;
    bits += 7;
    while (bits >= 8) {
      out += Hex(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) out += Hex(acc);
  return out;
}

std::string Ucs2(const std::string& utf8, size_t* units) {
  std::string out;
  *units = 0;
  for (size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    unsigned cp = c;
    size_t n = 1;
    if (c >= 0xF0)
      n = 4, cp = c & 0x07;
    else if (c >= 0xE0)
      n = 3, cp = c & 0x0F;
    else if (c >= 0xC0)
      n = 2, cp = c & 0x1F;
    for (size_t k = 1; k < n && i + k < utf8.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
    i += n;
    // UCS-2 has no code for characters above FFFF. "ä" (C3 A4) comes out as 00E4.
    if (cp > 0xFFFF) cp = '?';
    out += Hex(cp >> 8) + Hex(cp);
    ++*units;
  }
  return out;
}

}  // namespace

std::string DeliverPdu(const Record& message) {
  const std::string raw = Field(message, "pdu");
  if (!raw.empty()) return raw;
  std::string from = Field(message, "from");
  const bool international = !from.empty() && from[0] == '+';
  if (international) from.erase(0, 1);
  std::string time = Field(message, "time");
  if (time.size() != 12) time = "261213120000";
  const std::string text = Field(message, "text");

  std::string pdu =
      "00"
      "04";  // no service centre; SMS-DELIVER
  // The length counts digits without the '+' and without the padding: "+4930123" gives 07, 91,
  // 940321F3.
  pdu += Hex(static_cast<unsigned>(from.size())) + (international ? "91" : "81") + SemiOctets(from);
  std::vector<unsigned> septets;
  if (Septets(text, &septets)) {
    pdu +=
        "00"
        "00" +
        SemiOctets(time + "00") + Hex(static_cast<unsigned>(septets.size())) + Pack(septets);
  } else {
    // Here the length field counts bytes, two for each unit, while the 7-bit branch counts
    // septets.
    size_t units = 0;
    const std::string data = Ucs2(text, &units);
    pdu +=
        "00"
        "08" +
        SemiOctets(time + "00") + Hex(static_cast<unsigned>(units * 2)) + data;
  }
  return pdu;
}

std::vector<std::string> MessageResponses(const Record& message) {
  const std::string pdu = DeliverPdu(message);
  const int parts = std::max(1, std::atoi(Field(message, "parts").c_str()));
  // Rounded up: 100 digits in 3 parts give 34, 34 and 32. A missing or non-numeric `parts` counts
  // as 1.
  const size_t piece = (pdu.size() + static_cast<size_t>(parts) - 1) / static_cast<size_t>(parts);
  std::vector<std::string> out;
  for (size_t at = 0; at < pdu.size() || out.empty(); at += piece) {
    const bool last = at + piece >= pdu.size();
    out.push_back(std::string("<MN") + (last ? '0' : '1') + pdu.substr(at, piece) + ">");
    if (piece == 0) break;
  }
  return out;
}

}  // namespace btsim
