/*
 * Moves bytes through a circular buffer with two atomic positions. The put calls store data first
 * and then publish write with release order, so a reader that sees the new position through an
 * acquire load also sees the bytes. Equal positions mean empty, so one slot stays free and a ring
 * of size n holds n - 1 bytes.
 */
#include "engine/link/text_ring.h"

#include <cstring>

namespace {
uint8_t* Advance(const TextRing* ring, uint8_t* p) {
  ++p;
  return p >= ring->end ? ring->start : p;
}
}  // namespace

void Txt_Init_Ring(TextRing* ring, uint32_t size) {
  ring->end = ring->start + size;
  ring->read.store(ring->start, std::memory_order_relaxed);
  ring->write.store(ring->start, std::memory_order_release);
}

// Does not check for space: filling the last free slot would make write equal read and the ring
// look empty, so callers must stay within Txt_Get_Free.
void Txt_Put_Char(TextRing* ring, uint8_t byte) {
  uint8_t* w = ring->write.load(std::memory_order_relaxed);
  *w = byte;
  ring->write.store(Advance(ring, w), std::memory_order_release);
}

void Txt_Put_Str(TextRing* ring, const char* text) {
  while (*text != '\0') Txt_Put_Char(ring, static_cast<uint8_t>(*text++));
}

void Txt_Put_Block(TextRing* ring, const uint8_t* bytes, uint32_t n) {
  uint8_t* w = ring->write.load(std::memory_order_relaxed);
  while (n > 0) {
    uint32_t piece = static_cast<uint32_t>(ring->end - w);
    if (piece > n) piece = n;
    std::memcpy(w, bytes, piece);
    bytes += piece;
    n -= piece;
    w += piece;
    if (w >= ring->end) w = ring->start;
  }
  // Published once, so a reader sees none or all of the block.
  ring->write.store(w, std::memory_order_release);
}

int8_t Txt_Get_Char(TextRing* ring) {
  uint8_t* r = ring->read.load(std::memory_order_relaxed);
  const int8_t c = static_cast<int8_t>(*r);
  ring->read.store(Advance(ring, r), std::memory_order_release);
  return c;
}

int Txt_Is_Empty(const TextRing* ring) {
  return ring->read.load(std::memory_order_acquire) == ring->write.load(std::memory_order_acquire) ? 1 : 0;
}

uint32_t Txt_Get_Count(const TextRing* ring) {
  const intptr_t d = ring->write.load(std::memory_order_acquire) - ring->read.load(std::memory_order_acquire);
  return static_cast<uint32_t>(d < 0 ? d + (ring->end - ring->start) : d);
}

uint32_t Txt_Get_Free(const TextRing* ring) {
  const intptr_t d = ring->read.load(std::memory_order_acquire) - ring->write.load(std::memory_order_acquire);
  intptr_t f = d - 1;
  // Size 8, read at 0, write at 7: d is -7 and f is -8 + 8 = 0, a full ring.
  if (d <= 0) f += ring->end - ring->start;
  return static_cast<uint32_t>(f < 0 ? 0 : f);
}

void Txt_Discard(TextRing* ring) {
  ring->write.store(ring->read.load(std::memory_order_acquire), std::memory_order_release);
}

void Txt_Copy_Ring(TextRing* source, TextRing* destination) {
  uint8_t* w = source->write.load(std::memory_order_acquire);
  // r wraps to start and never equals end, so a w left at end would keep the loop from stopping.
  if (w >= source->end) w = source->start;
  uint8_t* r = source->read.load(std::memory_order_relaxed);
  while (r != w) {
    Txt_Put_Char(destination, *r);
    r = Advance(source, r);
  }
  source->read.store(r, std::memory_order_release);
}
