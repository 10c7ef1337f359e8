// Cuts what an application writes to the port into "$PNVQ" sentences. One read may hold several
// sentences or only part of one: each is cut at its line end (or right after its two checksum
// digits), and an unfinished one waits for the next read.
#pragma once

#include <cstddef>
#include <cstdint>

// Room for the longest command, an ephemeris of 24 hexadecimal words (184 bytes), with margin. A
// sentence that runs past it is dropped up to its end, so that a port fed bytes without a line
// end never holds more than this.
inline constexpr size_t kHostSentenceMax = 256;

struct HostSentenceSplit {
  char text[kHostSentenceMax];
  uint16_t length;   // bytes of the unfinished sentence in text
  uint16_t star;     // position of its '*' plus one; 0 while none came
  uint8_t overflow;  // the sentence ran past kHostSentenceMax: its bytes are skipped up to its end
  uint8_t pad[3];
};
static_assert(sizeof(HostSentenceSplit) == kHostSentenceMax + 8);

using HostSentenceFn = void (*)(const char* text, size_t length, void* user);

// An empty split, holding nothing.
void Host_Split_Reset(HostSentenceSplit* s);

// Takes n bytes as read from the port and calls take, in order, for every sentence they finish
// (without its line end). A '$' starts a new sentence and drops an unfinished one before it;
// empty lines are skipped.
void Host_Split_Bytes(HostSentenceSplit* s, const char* bytes, size_t n, HostSentenceFn take, void* user);
