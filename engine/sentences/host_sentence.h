// "$PNVQ" command sentences: checksum, field parsing and reply framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A parsed command: element 0 is the command number, 1..32 the fields in order.
struct HostCommand {
  double v[33];
};

inline constexpr int kHostCommandMaxFields = 32;
inline constexpr int kHostCommandMaxFieldChars = 32;

// 1 when the exclusive-or checksum between "$" and "*" matches, else 0.
int Host_Check_Sentence(const char* text, size_t length);

// 1 when text (of the given length) is a well-formed "$PNVQnnn" sentence; out is zeroed first.
int Host_Parse_Sentence(const char* text, size_t length, HostCommand* out);

// Exclusive-or of every byte of body.
uint8_t Host_Sentence_Checksum(const char* body, size_t length);

// "$<body>*HH\r\n".
std::string Host_Frame_Sentence(const std::string& body);
