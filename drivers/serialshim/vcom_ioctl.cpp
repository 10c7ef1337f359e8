/*
 * Tests a control code's buffers before they are used, one case per code that needs them; pointers
 * and lengths are tested, never the contents.
 */
#include "drivers/serialshim/vcom_ioctl.h"

bool Vcom_Ioctl_Args_Ok(uint32_t code, const VcomIoctlArgs& a) {
  switch (code) {
    case kVcomIoctlGetWaitMask:
      return a.out != nullptr && a.out_len >= 4 && a.actual != nullptr;
    case kVcomIoctlSetWaitMask:
      return a.in != nullptr && a.in_len >= 4;
    case kVcomIoctlWaitOnMask:
      return a.out != nullptr && a.out_len >= 4;
    case kVcomIoctlSetTimeouts:
      return a.in != nullptr && a.in_len >= 20;
    case kVcomIoctlGetTimeouts:
      return a.out != nullptr && a.out_len >= 20 && a.actual != nullptr;
    // Codes not listed pass whatever their arguments.
    default:
      return true;
  }
}
