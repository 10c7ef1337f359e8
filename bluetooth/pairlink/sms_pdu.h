// Short-message PDUs in hexadecimal text: SMS-DELIVER decoding and SMS-SUBMIT building.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace pairlink {

// The longest PDU the standard allows: a 12-octet service-centre address and a 164-octet TPDU.
inline constexpr size_t kMaxPduHexChars = 2 * (12 + 164);
inline constexpr size_t kSmsSenderUnits = 64;  // the sender field, terminator included
inline constexpr size_t kSmsTextUnits = 280;   // the text field
inline constexpr size_t kMaxUserDataHexChars = 280;

struct DeliveredSms {
  std::u16string sender;  // "+" and the digits for an international number
  std::u16string text;
  uint32_t timeStamp = 0;  // seconds since 1970 of the service centre's local time
};

// False (and nothing usable) for a PDU that is cut short, not hexadecimal, or whose lengths do
// not fit the PDU or the sender and text fields. Data coding 08 is UCS-2, anything else 7-bit.
bool DecodeDeliverPdu(std::string_view hex, DeliveredSms* out);

// Upper-case hexadecimal SMS-SUBMIT. The number may start with '+' and otherwise holds digits
// only (at most 20). 7-bit through the GSM alphabet, or UCS-2 when a character has bit 7 set or
// no GSM form. False when the number is refused or the user data would pass 140 octets.
bool EncodeSubmitPdu(std::u16string_view number, std::u16string_view text, std::string* pdu);

// Septets packed into octets the way the 7-bit alphabet is carried (septet k at bit 7k).
std::string PackSeptets(const uint8_t* septets, size_t count);  // upper-case hexadecimal

}  // namespace pairlink
