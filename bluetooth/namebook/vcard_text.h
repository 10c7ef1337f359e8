// vCard 2.1 text of one contact in the fixed form: building the card, splitting a byte stream
// into lines, and the quoted-printable form of addresses (the reader is vcard_reader.h).
// Card text is in the device's ANSI code page; lines end with CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "bluetooth/namebook/pim_contact.h"

inline constexpr size_t kVCardLineBytes = 1024;      // bytes of a line that are kept
inline constexpr size_t kVCardLineLimit = 10241;     // bytes consumed for one line at most
inline constexpr size_t kVCardAddressChars = 768;    // address buffers, terminator included
inline constexpr size_t kVCardEncodeInputMax = 769;  // address characters the encoder reads

// The whole card of the contact, ANSI bytes.
std::string BuildVCard(const CPimContact& contact);
// The address value with CR and LF escaped and soft line breaks every 76 characters.
std::u16string EncodeAddressQuotedPrintable(std::u16string_view value);
// Decoded bytes of a quoted-printable value (up to the first CR LF), at most 767.
std::string DecodeQuotedPrintable(std::string_view value);

// Splits bytes into card lines: a line ends after CR LF, except a quoted-printable soft break
// ("=" CR LF); only the first 1024 bytes of a line are kept.
class VCardLineReader {
 public:
  // Next byte of the input; false at its end.
  using ByteSource = std::function<bool(uint8_t* byte)>;
  explicit VCardLineReader(ByteSource source) : source_(std::move(source)) {}
  // False when the input has ended and no byte was left for a line.
  bool Next(std::string* line);

 private:
  ByteSource source_;
};
