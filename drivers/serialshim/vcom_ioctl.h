// Serial control codes the driver answers, and the length and pointer tests of the codes
// that read or write the caller's buffers.
#pragma once

#include <cstdint>

inline constexpr uint32_t kVcomIoctlGetWaitMask = 0x001B0024;  // IOCTL_SERIAL_GET_WAIT_MASK
inline constexpr uint32_t kVcomIoctlSetWaitMask = 0x001B0028;  // IOCTL_SERIAL_SET_WAIT_MASK
inline constexpr uint32_t kVcomIoctlWaitOnMask = 0x001B002C;   // IOCTL_SERIAL_WAIT_ON_MASK
inline constexpr uint32_t kVcomIoctlSetTimeouts = 0x001B003C;  // IOCTL_SERIAL_SET_TIMEOUTS
inline constexpr uint32_t kVcomIoctlGetTimeouts = 0x001B0040;  // IOCTL_SERIAL_GET_TIMEOUTS

inline constexpr uint32_t kVcomEvRxChar = 0x0001;  // comm event: a character received
inline constexpr uint32_t kVcomErrorInvalidParameter = 87;

// The caller's buffers as COM_IOControl receives them.
struct VcomIoctlArgs {
  const uint8_t* in;
  uint32_t in_len;
  uint8_t* out;
  uint32_t out_len;
  uint32_t* actual;
};

// True when the code may go ahead: codes without buffers always, the others when their
// buffers are given and long enough (4 bytes for the masks, 20 for the time-outs; the
// "get" codes also need the out-actual word). False means: last error 87, result FALSE.
bool Vcom_Ioctl_Args_Ok(uint32_t code, const VcomIoctlArgs& args);
