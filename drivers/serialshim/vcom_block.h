// Layout of the shared block "vcom_cb" that both loads of the driver map: instance slots,
// two 2048-byte rings, the client's comm-event words and its time-outs. Fields are 32-bit
// little-endian words at fixed offsets, read and written through Vcb_Get / Vcb_Put only.
#pragma once

#include <cstddef>
#include <cstdint>

// Block header.
inline constexpr size_t kVcbInitialised = 0;    // 0 until the first COM_Init set the block up
inline constexpr size_t kVcbInstanceCount = 4;  // instances handed out, 0..2
inline constexpr size_t kVcbInstanceSlots = 8;  // two slots of three words
inline constexpr size_t kVcbSlotSize = 12;
inline constexpr size_t kVcbSlotState = 0;      // VcomInstanceState
inline constexpr size_t kVcbSlotReadRing = 4;   // ring this instance reads
inline constexpr size_t kVcbSlotWriteRing = 8;  // ring this instance writes

// Rings: data, then begin, end, read and write indices.
inline constexpr uint32_t kVcomRingBytes = 2048;
inline constexpr size_t kVcbRings = 32;
inline constexpr size_t kVcbRingSize = kVcomRingBytes + 16;
inline constexpr size_t kVcbRingData = 0;
inline constexpr size_t kVcbRingBegin = kVcomRingBytes;
inline constexpr size_t kVcbRingEnd = kVcomRingBytes + 4;
inline constexpr size_t kVcbRingRead = kVcomRingBytes + 8;
inline constexpr size_t kVcbRingWrite = kVcomRingBytes + 12;

// Client comm events and time-outs.
inline constexpr size_t kVcbWaitMask = kVcbRings + 2 * kVcbRingSize;
inline constexpr size_t kVcbEventBits = kVcbWaitMask + 4;
inline constexpr size_t kVcbTimeouts = kVcbEventBits + 4;  // five words, see VcomTimeout
inline constexpr size_t kVcbSize = kVcbTimeouts + 5 * 4;
static_assert(kVcbSize == 4188, "vcom_cb layout");

inline constexpr uint32_t kVcomInstanceEngine = 1;  // Positor's own load
inline constexpr uint32_t kVcomInstanceClient = 2;  // the device manager's load, for applications
inline constexpr uint32_t kVcomInstanceMax = 2;

enum VcomInstanceState : uint32_t { kVcomFree = 0, kVcomInitialised = 1, kVcomOpen = 2 };

// Order of the five time-out words (milliseconds).
enum VcomTimeout : uint32_t {
  kVcomReadInterval = 0,
  kVcomReadTotalMultiplier = 1,
  kVcomReadTotalConstant = 2,
  kVcomWriteTotalMultiplier = 3,
  kVcomWriteTotalConstant = 4,
};

inline uint32_t Vcb_Get(const uint8_t* block, size_t off) {
  return static_cast<uint32_t>(block[off]) | static_cast<uint32_t>(block[off + 1]) << 8 |
         static_cast<uint32_t>(block[off + 2]) << 16 | static_cast<uint32_t>(block[off + 3]) << 24;
}

inline void Vcb_Put(uint8_t* block, size_t off, uint32_t value) {
  block[off] = static_cast<uint8_t>(value);
  block[off + 1] = static_cast<uint8_t>(value >> 8);
  block[off + 2] = static_cast<uint8_t>(value >> 16);
  block[off + 3] = static_cast<uint8_t>(value >> 24);
}

// Offset of a field of instance slot n (1 or 2).
inline size_t Vcb_Slot(uint32_t n, size_t field) { return kVcbInstanceSlots + (n - 1) * kVcbSlotSize + field; }

// Offset of ring r (0 or 1).
inline size_t Vcb_Ring(uint32_t r) { return kVcbRings + r * kVcbRingSize; }

// First set-up of the block: both slots free, instance 1 reads ring 0 and writes ring 1,
// instance 2 the other way round, rings empty and zeroed, no comm events, time-outs
// 250, 10, 100, 0, 0. Marks the block initialised.
void Vcb_Setup(uint8_t* block);

// Instance n's state; kVcomFree for a number outside 1..2.
uint32_t Vcb_Get_State(const uint8_t* block, uint32_t n);
void Vcb_Set_State(uint8_t* block, uint32_t n, uint32_t state);

// Ring that instance n reads / writes; false when n or the stored ring number is out of range.
bool Vcb_Read_Ring(const uint8_t* block, uint32_t n, uint32_t* ring);
bool Vcb_Write_Ring(const uint8_t* block, uint32_t n, uint32_t* ring);

void Vcb_Get_Timeouts(const uint8_t* block, uint32_t out[5]);
void Vcb_Set_Timeouts(uint8_t* block, const uint32_t in[5]);
