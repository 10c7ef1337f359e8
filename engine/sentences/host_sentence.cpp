/*
 * Verifies, parses and frames the host's text sentences. Checking and parsing are separate passes:
 * the parser stops at "*" without looking at the checksum digits, so a caller that needs both must
 * call both. Parsed values all become doubles, with the command number deciding whether field text
 * is read as hexadecimal or decimal. Replies are framed with the same exclusive-or that the check
 * computes.
 */
#include "engine/sentences/host_sentence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int UpperHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsDecimalFieldChar(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

bool IsHexChar(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

bool HasHexFields(int command) { return command == 299 || command == 710 || command == 711 || command == 810; }

}  // namespace

uint8_t Host_Sentence_Checksum(const char* body, size_t length) {
  uint8_t x = 0;
  for (size_t i = 0; i < length; ++i) x ^= static_cast<uint8_t>(body[i]);
  return x;
}

std::string Host_Frame_Sentence(const std::string& body) {
  char tail[8];
  // Body "AB" gives 0x41 ^ 0x42 = 0x03, so the tail is "*03" with CR and LF: five characters and
  // the terminator.
  std::snprintf(tail, sizeof tail, "*%02X\r\n", Host_Sentence_Checksum(body.data(), body.size()));
  return "$" + body + tail;
}

// The first character is skipped without being compared with "$". Bytes with the top bit set are
// refused, and so are lower-case checksum digits.
int Host_Check_Sentence(const char* text, size_t length) {
  if (text == nullptr || length < 6) return 0;
  uint8_t x = static_cast<uint8_t>(text[1]);
  if (x & 0x80) return 0;
  for (size_t i = 2; i < length; ++i) {
    const char c = text[i];
    if (c == '*') {
      // Two checksum digits must follow inside the text.
      if (i + 2 >= length) return 0;
      const int hi = UpperHexDigit(text[i + 1]);
      const int lo = UpperHexDigit(text[i + 2]);
      if (hi < 0 || lo < 0) return 0;
      return x == static_cast<uint8_t>(hi * 16 + lo) ? 1 : 0;
    }
    if (static_cast<uint8_t>(c) & 0x80) return 0;
    x ^= static_cast<uint8_t>(c);
  }
  // Reached only when there is no "*"; the exclusive-or of everything after the first character
  // must then be zero.
  return x == 0 ? 1 : 0;
}

int Host_Parse_Sentence(const char* text, size_t length, HostCommand* out) {
  if (out == nullptr) return 0;
  // Fields the sentence leaves out therefore read as 0.
  std::memset(out, 0, sizeof *out);
  if (text == nullptr || length < 8 || std::strncmp(text, "$PNVQ", 5) != 0) return 0;
  int command = 0;
  for (size_t i = 5; i < 8; ++i) {
    if (text[i] < '0' || text[i] > '9') return 0;
    command = command * 10 + (text[i] - '0');
  }
  out->v[0] = command;
  if (length == 8) return 0;
  if (text[8] == '*') return 1;
  if (text[8] != ',') return 0;

  // Field text runs up to the first "*", CR or LF.
  size_t end = 9;
  while (end < length && text[end] != '*' && text[end] != '\r' && text[end] != '\n') ++end;
  const bool hex = HasHexFields(command);

  char field[kHostCommandMaxFieldChars + 1];
  size_t used = 0;
  int k = 1;
  // Needs no bound of its own: at end, c is a terminator and each terminator returns.
  for (size_t i = 9;; ++i) {
    // A terminator is the character at end (or the end of the text itself).
    const char c = i < end ? text[i] : (end < length ? text[end] : '\n');
    if (c == ',' || c == '*') {
      if (k > kHostCommandMaxFields) return 0;
      field[used] = '\0';
      if (hex) {
        // Eight hexadecimal digits are 32 bits, which a double holds exactly. Unlike a decimal
        // field, an empty one is an error.
        if (used < 1 || used > 8) return 0;
        out->v[k] = static_cast<double>(std::strtoul(field, nullptr, 16));
      } else {
        out->v[k] = used == 0 ? 0.0 : std::strtod(field, nullptr);
      }
      ++k;
      used = 0;
      if (c == '*') return 1;
      continue;
    }
    // CR, LF or the end of the text ends the sentence; an unfinished field is not stored.
    if (c == '\r' || c == '\n') return 1;
    const bool ok = hex ? IsHexChar(c) : IsDecimalFieldChar(c);
    if (!ok) return 0;
    // Leaves the last byte of the buffer for the terminating zero.
    if (used >= static_cast<size_t>(kHostCommandMaxFieldChars)) return 0;
    field[used++] = c;
  }
}
