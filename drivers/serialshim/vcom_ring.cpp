/*
 * Byte rings kept inside the shared block, with one unread run between the read and write index.
 * Reads, writes and queries first take a checked copy of the bounds and indices through Ring_Load,
 * work on that copy and store only the indices back.
 */
#include "drivers/serialshim/vcom_ring.h"

#include <cstring>

#include "drivers/serialshim/vcom_block.h"

namespace {

// The ring's bounds and indices, brought back into the data area should the shared
// block hold anything else.
struct RingIdx {
  size_t base;
  uint32_t begin;
  uint32_t end;
  uint32_t read;
  uint32_t write;
};

// The end is inclusive: it is the last usable byte, not one past it.
bool Ring_In(uint32_t i, const RingIdx& r) { return i >= r.begin && i <= r.end; }

RingIdx Ring_Load(const uint8_t* block, uint32_t ring) {
  RingIdx r;
  r.base = Vcb_Ring(ring);
  r.begin = Vcb_Get(block, r.base + kVcbRingBegin);
  r.end = Vcb_Get(block, r.base + kVcbRingEnd);
  // An end of 2048 or more would index past the data into the ring's own index words.
  if (r.begin > r.end || r.end >= kVcomRingBytes) {
    r.begin = 0;
    r.end = kVcomRingBytes - 1;
  }
  r.read = Vcb_Get(block, r.base + kVcbRingRead);
  r.write = Vcb_Get(block, r.base + kVcbRingWrite);
  // Both indices go back together, which makes the ring empty; moving just one would present stale
  // bytes as unread.
  if (!Ring_In(r.read, r) || !Ring_In(r.write, r)) r.read = r.write = r.begin;
  return r;
}

uint32_t Ring_Next(uint32_t i, const RingIdx& r) { return i == r.end ? r.begin : i + 1; }

}  // namespace

void Ring_Reset(uint8_t* block, uint32_t ring) {
  size_t base = Vcb_Ring(ring);
  std::memset(block + base + kVcbRingData, 0, kVcomRingBytes);
  Vcb_Put(block, base + kVcbRingBegin, 0);
  Vcb_Put(block, base + kVcbRingEnd, kVcomRingBytes - 1);
  Vcb_Put(block, base + kVcbRingRead, 0);
  Vcb_Put(block, base + kVcbRingWrite, 0);
}

void Ring_Empty(uint8_t* block, uint32_t ring) {
  size_t base = Vcb_Ring(ring);
  Vcb_Put(block, base + kVcbRingRead, 0);
  Vcb_Put(block, base + kVcbRingWrite, 0);
}

void Ring_Write(uint8_t* block, uint32_t ring, const uint8_t* data, size_t count) {
  RingIdx r = Ring_Load(block, ring);
  uint8_t* bytes = block + r.base + kVcbRingData;
  uint32_t w = r.write;
  for (size_t i = 0; i < count; ++i) {
    bytes[w] = data[i];
    w = Ring_Next(w, r);
  }
  // The read index is stored too, so that a correction made by Ring_Load reaches the block along
  // with the new write index.
  Vcb_Put(block, r.base + kVcbRingRead, r.read);
  Vcb_Put(block, r.base + kVcbRingWrite, w);
}

uint32_t Ring_Available(const uint8_t* block, uint32_t ring) {
  RingIdx r = Ring_Load(block, ring);
  uint32_t size = r.end - r.begin + 1;
  // Adding size first keeps the unsigned difference from going below zero: read 2046 and write 2
  // give (2 + 2048 - 2046) % 2048 = 4.
  return (r.write + size - r.read) % size;
}

size_t Ring_Read(uint8_t* block, uint32_t ring, uint8_t* out, size_t max) {
  RingIdx r = Ring_Load(block, ring);
  const uint8_t* bytes = block + r.base + kVcbRingData;
  size_t n = 0;
  uint32_t rd = r.read;
  // Stops at the write index loaded at the start; an empty ring returns 0.
  while (n < max && rd != r.write) {
    out[n++] = bytes[rd];
    rd = Ring_Next(rd, r);
  }
  Vcb_Put(block, r.base + kVcbRingRead, rd);
  return n;
}

uint32_t Ring_Read_Index(const uint8_t* block, uint32_t ring) { return Ring_Load(block, ring).read; }

uint32_t Ring_Write_Index(const uint8_t* block, uint32_t ring) { return Ring_Load(block, ring).write; }
