// Byte ring over a caller-supplied buffer: link bytes and composed text.
#pragma once
#include <atomic>
#include <cstdint>

// The reader thread writes a port's input ring while the engine thread reads it,
// so both positions are atomic words.
struct TextRing {
  std::atomic<uint8_t*> write{nullptr};  // where the next byte is stored
  std::atomic<uint8_t*> read{nullptr};   // next unread byte
  uint8_t* start = nullptr;              // buffer start (set by the owner)
  uint8_t* end = nullptr;                // one past the last byte
};

void Txt_Init_Ring(TextRing* ring, uint32_t size);
void Txt_Put_Char(TextRing* ring, uint8_t byte);
void Txt_Put_Str(TextRing* ring, const char* text);
void Txt_Put_Block(TextRing* ring, const uint8_t* bytes, uint32_t n);
int8_t Txt_Get_Char(TextRing* ring);
int Txt_Is_Empty(const TextRing* ring);
uint32_t Txt_Get_Count(const TextRing* ring);
uint32_t Txt_Get_Free(const TextRing* ring);
void Txt_Discard(TextRing* ring);
void Txt_Copy_Ring(TextRing* source, TextRing* destination);

// Buffer size of a ring.
inline uint32_t Txt_Get_Size(const TextRing* ring) { return static_cast<uint32_t>(ring->end - ring->start); }
// True when p lies inside the ring's buffer.
inline bool Txt_Holds(const TextRing* ring, const uint8_t* p) { return p >= ring->start && p < ring->end; }
