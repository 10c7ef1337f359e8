/*
 * Sets up the shared block and gives checked access to its instance slots and time-out words.
 * Vcb_Setup has to run before the rings are used, because it writes their bounds and the slot
 * wiring that Vcb_Read_Ring and Vcb_Write_Ring look up.
 */
#include "drivers/serialshim/vcom_block.h"

#include <cstring>

#include "drivers/serialshim/vcom_ring.h"

namespace {

bool Vcb_Ring_Of(const uint8_t* block, uint32_t n, size_t field, uint32_t* ring) {
  // Tested before Vcb_Slot, whose n - 1 would wrap for 0. On failure *ring is left unset.
  if (n < 1 || n > kVcomInstanceMax) return false;
  uint32_t r = Vcb_Get(block, Vcb_Slot(n, field));
  if (r > 1) return false;
  *ring = r;
  return true;
}

}  // namespace

void Vcb_Setup(uint8_t* block) {
  std::memset(block, 0, kVcbSize);
  for (uint32_t n = 1; n <= kVcomInstanceMax; ++n) Vcb_Put(block, Vcb_Slot(n, kVcbSlotState), kVcomFree);
  Vcb_Put(block, Vcb_Slot(1, kVcbSlotReadRing), 0);
  Vcb_Put(block, Vcb_Slot(1, kVcbSlotWriteRing), 1);
  Vcb_Put(block, Vcb_Slot(2, kVcbSlotReadRing), 1);
  Vcb_Put(block, Vcb_Slot(2, kVcbSlotWriteRing), 0);
  // The cleared block has begin and end both 0, which Ring_Load would accept as a one-byte ring,
  // so the real bounds must be written after the memset.
  Ring_Reset(block, 0);
  Ring_Reset(block, 1);
  Vcb_Put(block, kVcbWaitMask, 0);
  Vcb_Put(block, kVcbEventBits, 0);
  const uint32_t timeouts[5] = {250, 10, 100, 0, 0};
  Vcb_Set_Timeouts(block, timeouts);
  Vcb_Put(block, kVcbInstanceCount, 0);
  // Written last, after the fields it vouches for.
  Vcb_Put(block, kVcbInitialised, 1);
}

uint32_t Vcb_Get_State(const uint8_t* block, uint32_t n) {
  if (n < 1 || n > kVcomInstanceMax) return kVcomFree;
  return Vcb_Get(block, Vcb_Slot(n, kVcbSlotState));
}

void Vcb_Set_State(uint8_t* block, uint32_t n, uint32_t state) {
  // A bad instance number is ignored silently; the state value itself is not checked.
  if (n < 1 || n > kVcomInstanceMax) return;
  Vcb_Put(block, Vcb_Slot(n, kVcbSlotState), state);
}

bool Vcb_Read_Ring(const uint8_t* block, uint32_t n, uint32_t* ring) {
  return Vcb_Ring_Of(block, n, kVcbSlotReadRing, ring);
}

bool Vcb_Write_Ring(const uint8_t* block, uint32_t n, uint32_t* ring) {
  return Vcb_Ring_Of(block, n, kVcbSlotWriteRing, ring);
}

void Vcb_Get_Timeouts(const uint8_t* block, uint32_t out[5]) {
  for (size_t i = 0; i < 5; ++i) out[i] = Vcb_Get(block, kVcbTimeouts + 4 * i);
}

void Vcb_Set_Timeouts(uint8_t* block, const uint32_t in[5]) {
  for (size_t i = 0; i < 5; ++i) Vcb_Put(block, kVcbTimeouts + 4 * i, in[i]);
}
