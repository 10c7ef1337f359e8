// The rings of "vcom_cb": 2048 data bytes with begin, end, read and write indices.
// Empty when read == write; an index passing the end wraps to the begin. There is no full
// state: a writer 2048 bytes ahead of the reader overwrites unread data, and the reader then
// sees only what lies between its index and the new write index.
// Callers hold "vcom_mtx" around every call.
#pragma once

#include <cstddef>
#include <cstdint>

// Bounds 0..2047, both indices 0, data zeroed.
void Ring_Reset(uint8_t* block, uint32_t ring);

// Empties the ring (read = write = 0) without touching its data.
void Ring_Empty(uint8_t* block, uint32_t ring);

// Copies count bytes in at the write index, wrapping, without a fullness test.
void Ring_Write(uint8_t* block, uint32_t ring, const uint8_t* data, size_t count);

// Bytes between the read and the write index.
uint32_t Ring_Available(const uint8_t* block, uint32_t ring);

// Copies up to max unread bytes out and advances the read index; returns the count.
size_t Ring_Read(uint8_t* block, uint32_t ring, uint8_t* out, size_t max);

uint32_t Ring_Read_Index(const uint8_t* block, uint32_t ring);
uint32_t Ring_Write_Index(const uint8_t* block, uint32_t ring);
