// CRC-16 of the storage card's autorun header and of install packages: initial value 0xFFFF,
// reflected polynomial 0xA001, no final XOR (CRC-16/MODBUS).
#pragma once

#include <cstddef>
#include <cstdint>

// Runs the CRC over `length` bytes from `crc`; length 0 returns crc unchanged.
uint16_t Crc16Update(const uint8_t* data, size_t length, uint16_t crc);
// Crc16Update(data, length, 0xFFFF).
uint16_t Crc16(const uint8_t* data, size_t length);
