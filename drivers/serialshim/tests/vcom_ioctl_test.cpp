/*
 * Feeds a table of pointer and length combinations to Vcom_Ioctl_Args_Ok, with no device or open
 * instance involved. Each row becomes a VcomIoctlArgs, and the verdict must match the row's last
 * column. Masks need 4 bytes and time-outs 20, in the direction the code uses.
 */
#include <gtest/gtest.h>

#include "drivers/serialshim/vcom_ioctl.h"

namespace {

// A false in, out or actual passes a null pointer, while the length beside it is passed unchanged.
struct ArgCase {
  const char* what;
  uint32_t code;
  bool in;
  uint32_t in_len;
  bool out;
  uint32_t out_len;
  bool actual;
  bool ok;
};

TEST(VcomIoctl, LengthAndPointerTests) {
  // The two get codes insist on the pointer for the returned size; wait on mask accepts its
  // absence. An unlisted code passes without buffers.
  const ArgCase cases[] = {
      {"get mask", kVcomIoctlGetWaitMask, false, 0, true, 4, true, true},
      {"get mask, short out", kVcomIoctlGetWaitMask, false, 0, true, 3, true, false},
      {"get mask, no out", kVcomIoctlGetWaitMask, false, 0, false, 4, true, false},
      {"get mask, no actual", kVcomIoctlGetWaitMask, false, 0, true, 4, false, false},
      {"set mask", kVcomIoctlSetWaitMask, true, 4, false, 0, false, true},
      {"set mask, short in", kVcomIoctlSetWaitMask, true, 2, false, 0, false, false},
      {"set mask, no in", kVcomIoctlSetWaitMask, false, 4, false, 0, false, false},
      {"wait on mask", kVcomIoctlWaitOnMask, false, 0, true, 4, true, true},
      {"wait on mask, no actual", kVcomIoctlWaitOnMask, false, 0, true, 4, false, true},
      {"wait on mask, short out", kVcomIoctlWaitOnMask, false, 0, true, 0, true, false},
      {"wait on mask, no out", kVcomIoctlWaitOnMask, false, 0, false, 4, true, false},
      {"set time-outs", kVcomIoctlSetTimeouts, true, 20, false, 0, false, true},
      {"set time-outs, short in", kVcomIoctlSetTimeouts, true, 19, false, 0, false, false},
      {"set time-outs, no in", kVcomIoctlSetTimeouts, false, 20, false, 0, false, false},
      {"get time-outs", kVcomIoctlGetTimeouts, false, 0, true, 20, true, true},
      {"get time-outs, short out", kVcomIoctlGetTimeouts, false, 0, true, 16, true, false},
      {"get time-outs, no actual", kVcomIoctlGetTimeouts, false, 0, true, 20, false, false},
      {"other code, no buffers", 0x001B0004u, false, 0, false, 0, false, true},
  };
  // Both buffers exceed the longest length in the table, 20.
  uint8_t in[32] = {};
  uint8_t out[32] = {};
  uint32_t actual = 0;
  for (const ArgCase& c : cases) {
    SCOPED_TRACE(c.what);
    VcomIoctlArgs a{c.in ? in : nullptr, c.in_len, c.out ? out : nullptr, c.out_len, c.actual ? &actual : nullptr};
    EXPECT_EQ(Vcom_Ioctl_Args_Ok(c.code, a), c.ok);
  }
}

}  // namespace
