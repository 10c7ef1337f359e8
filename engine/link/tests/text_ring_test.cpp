/*
 * Checks the ring's capacity, its byte order across the wrap, and the copy and discard calls. Each
 * test sets start before Txt_Init_Ring, which derives the other three positions from it.
 */
#include "engine/link/text_ring.h"

#include <gtest/gtest.h>

TEST(TextRing, HoldsSizeMinusOneAndWraps) {
  uint8_t buf[8];
  TextRing r;
  r.start = buf;
  Txt_Init_Ring(&r, sizeof buf);
  EXPECT_EQ(Txt_Get_Free(&r), 7u);
  for (int i = 0; i < 7; ++i) Txt_Put_Char(&r, static_cast<uint8_t>('a' + i));
  EXPECT_EQ(Txt_Get_Free(&r), 0u);
  EXPECT_EQ(Txt_Get_Count(&r), 7u);
  EXPECT_EQ(Txt_Get_Char(&r), 'a');
  EXPECT_EQ(Txt_Get_Char(&r), 'b');
  const uint8_t more[] = {'x', 'y'};
  // The write position is index 7 of 8, so 'x' goes there and 'y' goes to index 0.
  Txt_Put_Block(&r, more, 2);  // wraps over the end
  EXPECT_EQ(Txt_Get_Count(&r), 7u);
  std::string s;
  while (!Txt_Is_Empty(&r)) s.push_back(static_cast<char>(Txt_Get_Char(&r)));
  EXPECT_EQ(s, "cdefgxy");
}

TEST(TextRing, CopyMovesUnreadBytesAndDiscardDrops) {
  uint8_t a[16], b[16];
  TextRing ra, rb;
  ra.start = a;
  rb.start = b;
  Txt_Init_Ring(&ra, 16);
  Txt_Init_Ring(&rb, 16);
  Txt_Put_Str(&ra, "hello");
  Txt_Copy_Ring(&ra, &rb);
  EXPECT_TRUE(Txt_Is_Empty(&ra));
  EXPECT_EQ(Txt_Get_Count(&rb), 5u);
  Txt_Discard(&rb);
  EXPECT_TRUE(Txt_Is_Empty(&rb));
}
