/*
 * Checks the shared block's layout and its two rings on plain memory, without processes or a
 * device. NewBlock supplies a set-up block; tests then move bytes with Ring_Write and Ring_Read,
 * or overwrite header words with Vcb_Put to reach states that normal use would take long to
 * produce or should not produce. Equal read and write indices mean an empty ring, which is why a
 * ring of 2048 bytes can show at most 2047. Several tests also look at the other ring, to catch
 * writes that stray.
 */
#include <gtest/gtest.h>

#include <vector>

#include "drivers/serialshim/vcom_block.h"
#include "drivers/serialshim/vcom_ring.h"

namespace {

// The block starts as 0xAA, not zeros, so a field that Vcb_Setup left unwritten would show up.
std::vector<uint8_t> NewBlock() {
  std::vector<uint8_t> block(kVcbSize, 0xAA);
  Vcb_Setup(block.data());
  return block;
}

// The i / 256 term breaks the 256-byte period of i * 7, so bytes one ring lap apart differ: byte 0
// is 0, byte 2048 is 8.
std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 256);
  return v;
}

// The slots are crossed: instance 1 reads ring 0 and writes ring 1, instance 2 the opposite. Slots
// 0 and 3 do not exist and give false.
TEST(VcomBlock, FirstSetUp) {
  std::vector<uint8_t> b = NewBlock();
  EXPECT_EQ(Vcb_Get(b.data(), kVcbInitialised), 1u);
  EXPECT_EQ(Vcb_Get(b.data(), kVcbInstanceCount), 0u);
  // Starts at a number no ring has, so the 0 below must come from the call.
  uint32_t ring = 9;
  ASSERT_TRUE(Vcb_Read_Ring(b.data(), 1, &ring));
  EXPECT_EQ(ring, 0u);
  ASSERT_TRUE(Vcb_Write_Ring(b.data(), 1, &ring));
  EXPECT_EQ(ring, 1u);
  ASSERT_TRUE(Vcb_Read_Ring(b.data(), 2, &ring));
  EXPECT_EQ(ring, 1u);
  ASSERT_TRUE(Vcb_Write_Ring(b.data(), 2, &ring));
  EXPECT_EQ(ring, 0u);
  EXPECT_FALSE(Vcb_Read_Ring(b.data(), 0, &ring));
  EXPECT_FALSE(Vcb_Read_Ring(b.data(), 3, &ring));
  for (uint32_t r = 0; r < 2; ++r) {
    size_t base = Vcb_Ring(r);
    EXPECT_EQ(Vcb_Get(b.data(), base + kVcbRingBegin), 0u);
    // The end is the last valid index, not the size.
    EXPECT_EQ(Vcb_Get(b.data(), base + kVcbRingEnd), 2047u);
    EXPECT_EQ(Ring_Available(b.data(), r), 0u);
    EXPECT_EQ(b[base + kVcbRingData + 100], 0);
  }
  uint32_t t[5];
  Vcb_Get_Timeouts(b.data(), t);
  EXPECT_EQ(t[0], 250u);
  EXPECT_EQ(t[1], 10u);
  EXPECT_EQ(t[2], 100u);
  EXPECT_EQ(t[3], 0u);
  EXPECT_EQ(t[4], 0u);
  EXPECT_EQ(Vcb_Get(b.data(), kVcbWaitMask), 0u);
  EXPECT_EQ(Vcb_Get(b.data(), kVcbEventBits), 0u);
}

// The offsets are pinned as literals because separately loaded driver instances share this block;
// moving a field fails here.
TEST(VcomBlock, FieldsAreLittleEndianWords) {
  std::vector<uint8_t> b = NewBlock();
  Vcb_Put(b.data(), kVcbWaitMask, 0x11223344u);
  EXPECT_EQ(b[kVcbWaitMask], 0x44);
  EXPECT_EQ(b[kVcbWaitMask + 3], 0x11);
  EXPECT_EQ(kVcbWaitMask, 4160u);
  EXPECT_EQ(Vcb_Ring(1), 2096u);
}

struct WrapCase {
  uint32_t start;        // read = write = start before the write
  size_t written;        // bytes written in one go
  uint32_t write_index;  // write index afterwards
  uint32_t readable;     // bytes the reader then sees: the newest ones
};

// The write index ends at (start + written) % 2048 and the readable count is (write - read) %
// 2048. From 2000, 100 bytes end at 2100 - 2048 = 52, and 52 - 2000 + 2048 = 100 are readable. A
// write of exactly 2048 brings the indices together again, so all of it is lost to the reader.
TEST(VcomRing, WritesWrapAndOverwriteWithoutFullnessTest) {
  const WrapCase cases[] = {
      {0, 3000, 952, 952},                          // 3000 bytes into an empty ring: only the last 952 remain
      {0, 2047, 2047, 2047},                        // the most a ring can show
      {0, 2048, 0, 0},                              // a whole lap: the reader sees an empty ring
      {0, 4096 + 5, 5, 5},   {2000, 100, 52, 100},  // wraps at the end index
      {2047, 1, 0, 1},
  };
  for (const WrapCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "start " << c.start << " written " << c.written);
    std::vector<uint8_t> b = NewBlock();
    size_t base = Vcb_Ring(0);
    Vcb_Put(b.data(), base + kVcbRingRead, c.start);
    Vcb_Put(b.data(), base + kVcbRingWrite, c.start);
    std::vector<uint8_t> data = Pattern(c.written);
    Ring_Write(b.data(), 0, data.data(), data.size());
    EXPECT_EQ(Ring_Write_Index(b.data(), 0), c.write_index);
    EXPECT_EQ(Ring_Available(b.data(), 0), c.readable);
    // Holds more than a ring, so the count returned is limited by the ring and not by this buffer.
    std::vector<uint8_t> out(4096);
    size_t n = Ring_Read(b.data(), 0, out.data(), out.size());
    ASSERT_EQ(n, c.readable);
    if (c.start == 0) {
      // From a reader at 0, what is readable is the newest bytes, in order.
      std::vector<uint8_t> tail(data.end() - static_cast<long>(n), data.end());
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), tail);
    } else {
      // Rows that start elsewhere write less than a lap, so nothing is overwritten and all of it
      // must come back.
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(n)), data);
    }
    EXPECT_EQ(Ring_Available(b.data(), 0), 0u);
    EXPECT_EQ(Ring_Available(b.data(), 1), 0u);  // the other ring is untouched
  }
}

// The first read leaves 50 bytes, the second write adds 100, and a request for 300 then returns
// just those 150.
TEST(VcomRing, PartialReadsKeepOrder) {
  std::vector<uint8_t> b = NewBlock();
  std::vector<uint8_t> data = Pattern(300);
  Ring_Write(b.data(), 1, data.data(), 200);
  uint8_t out[300];
  ASSERT_EQ(Ring_Read(b.data(), 1, out, 150), 150u);
  Ring_Write(b.data(), 1, data.data() + 200, 100);
  ASSERT_EQ(Ring_Read(b.data(), 1, out + 150, 300), 150u);
  EXPECT_EQ(std::vector<uint8_t>(out, out + 300), data);
}

// Emptying only resets the indices; the third byte written is still in the data area.
TEST(VcomRing, EmptyingKeepsData) {
  std::vector<uint8_t> b = NewBlock();
  const uint8_t bytes[] = {1, 2, 3};
  Ring_Write(b.data(), 0, bytes, 3);
  Ring_Empty(b.data(), 0);
  EXPECT_EQ(Ring_Available(b.data(), 0), 0u);
  EXPECT_EQ(Ring_Write_Index(b.data(), 0), 0u);
  EXPECT_EQ(b[Vcb_Ring(0) + kVcbRingData + 2], 3);
}

// The header words live in shared memory, so the ring code does not rely on them: a write that
// took 5000 at face value would land beyond the ring's 2048 data bytes. After such values the ring
// reads as empty and still takes new bytes.
TEST(VcomRing, IndicesOutsideTheRingAreTakenAsEmpty) {
  std::vector<uint8_t> b = NewBlock();
  size_t base = Vcb_Ring(0);
  Vcb_Put(b.data(), base + kVcbRingRead, 5000);
  Vcb_Put(b.data(), base + kVcbRingWrite, 0xFFFFFFFFu);
  Vcb_Put(b.data(), base + kVcbRingEnd, 1u << 20);
  EXPECT_EQ(Ring_Available(b.data(), 0), 0u);
  uint8_t out[8];
  EXPECT_EQ(Ring_Read(b.data(), 0, out, sizeof out), 0u);
  const uint8_t bytes[] = {9, 8};
  Ring_Write(b.data(), 0, bytes, 2);
  EXPECT_EQ(Ring_Read(b.data(), 0, out, sizeof out), 2u);
  EXPECT_EQ(out[0], 9);
  EXPECT_EQ(Ring_Available(b.data(), 1), 0u);  // the neighbouring ring is untouched
}

// The ring number in a slot is checked as well as the slot itself, and each direction on its own:
// a bad read ring leaves the write ring usable.
TEST(VcomBlock, RingNumbersOutsideZeroOneMeanNoRing) {
  std::vector<uint8_t> b = NewBlock();
  Vcb_Put(b.data(), Vcb_Slot(2, kVcbSlotReadRing), 2);
  uint32_t ring = 0;
  EXPECT_FALSE(Vcb_Read_Ring(b.data(), 2, &ring));
  EXPECT_TRUE(Vcb_Write_Ring(b.data(), 2, &ring));
}

}  // namespace
