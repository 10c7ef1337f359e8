// Reader for SBAS message logs in the text form "week tow prn type : hex", one
// message a line: the hex string is the 226-bit message (8-bit preamble, 6-bit
// type, 212 data bits) padded with zeros to 29 bytes, without its 24-bit CRC.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

constexpr int kSbasLogMsgBytes = 29;

struct SbasLogEntry {
  uint16_t week;
  double tow;    // s
  uint8_t prn;   // sending GEO, 120-138
  uint8_t type;  // 0-63
  uint8_t msg[kSbasLogMsgBytes];
};

// Parses one line. Returns 1 for a message, 0 for a blank or '#' comment line,
// -1 for a malformed line (bad numbers, PRN outside 120-138, wrong hex length,
// unknown preamble, or a type column that differs from the message's type).
int SbasLog_Parse_Line(const std::string& line, SbasLogEntry* out);

// Parses a whole log held in memory, appending its messages to *out; malformed
// lines are skipped and counted in *malformed (may be null).
void SbasLog_Parse_Text(const std::string& text, std::vector<SbasLogEntry>* out, int* malformed);

// Reads a whole log; malformed lines are skipped and counted. Returns false when
// the file cannot be opened (err says why).
bool SbasLog_Read_File(const std::string& path, std::vector<SbasLogEntry>* out, int* malformed, std::string* err);

// The 212 data bits after the type field, packed from the most significant bit
// of out[0]; the low nibble of out[26] is 0.
void SbasLog_Extract_Data(const SbasLogEntry& e, uint8_t out[27]);

// The 250-bit message as sent (226 bits followed by the CRC-24Q), packed into 32
// bytes from the most significant bit, the last 6 bits 0.
void SbasLog_Build_Frame(const SbasLogEntry& e, uint8_t out[32]);
