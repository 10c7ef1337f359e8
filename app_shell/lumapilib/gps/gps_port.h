// The engine's application port "com1:": whole sentences in, "$PNVQ" commands out.
#pragma once

#include <cstddef>
#include <string>

#include "ce/types.h"

inline constexpr size_t kGpsSentenceBytes = 300;

struct GpsPortLink {
  char16_t text[50] = {};  // the version: at most 49 characters and a terminator
  ce::HANDLE port;
};
static_assert(sizeof(GpsPortLink::text) == 100);

// Opens and configures the port (4800 8N1, bounded time-outs); false when it is missing or held.
bool Gps_Port_Open(GpsPortLink& link);
void Gps_Port_Close(GpsPortLink& link);
// One sentence without its CR LF, zero-terminated; the CR's position + 1, or 0 when none came
// whole (six empty reads in a row, no LF after the CR, or a full buffer).
size_t Gps_Port_Read_Sentence(GpsPortLink& link, char* buffer, size_t size);
// Clears both queues and writes the whole buffer, zero bytes after the sentence included.
bool Gps_Port_Send(GpsPortLink& link, const char (&sentence)[kGpsSentenceBytes]);

// "$" + body + "*" + two upper-case hex digits of the XOR of body + CR LF, zero-padded.
void Gps_Frame_Sentence(const char* body, char (&out)[kGpsSentenceBytes]);
// The version in a sentence holding "$PNVQ705,": the text before '*' after its last '_'.
bool Gps_Parse_Version(const char* sentence, std::string* version);
