/*
 * Turns a DCB into termios settings and carries them, along with modem, break and drain requests,
 * to a tty descriptor. TtyApplyDcb reads the tty's current settings, has TtyFillTermios rewrite
 * them with a rate from TtySpeedFor, and installs the result before it touches DTR and RTS. No
 * state is kept here: the caller owns the descriptor that TtyOpen returns and passes it to the
 * other functions. Opening and applying settings report failure, while setting a modem or break
 * line ignores it.
 */
#include "platform/src/serial/tty_line.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <utility>

namespace ce::serial {

bool TtyDrain(int fd, int limitMs) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
  for (;;) {
    int queued = 0;
    // Polls the queue size because tcdrain itself has no time limit. A tty that cannot report its
    // queue counts as drained, so the caller does not wait on it.
    if (::ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

std::optional<speed_t> TtySpeedFor(DWORD baud) {
  static constexpr std::pair<DWORD, speed_t> kSpeeds[] = {
      {50, B50},          {75, B75},         {110, B110},         {134, B134},         {150, B150},
      {200, B200},        {300, B300},       {600, B600},         {1200, B1200},       {1800, B1800},
      {2400, B2400},      {4800, B4800},     {9600, B9600},       {19200, B19200},     {38400, B38400},
      {57600, B57600},    {115200, B115200}, {230400, B230400},   {460800, B460800},   {500000, B500000},
      {576000, B576000},  {921600, B921600}, {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
      {2000000, B2000000}};
  // The rate must match exactly: 14400 is not in the table and gives nullopt, not the nearest
  // speed.
  for (const auto& [rate, speed] : kSpeeds) {
    if (rate == baud) return speed;
  }
  return std::nullopt;
}

bool TtyFillTermios(const DCB& dcb, termios& tio) {
  std::optional<speed_t> speed = TtySpeedFor(dcb.BaudRate);
  if (!speed) return false;
  cfmakeraw(&tio);
  tio.c_cflag |= CREAD | CLOCAL;
  // The switches below only set bits, so whatever the tty had before must be cleared first.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  switch (dcb.ByteSize) {
    case 5:
      tio.c_cflag |= CS5;
      break;
    case 6:
      tio.c_cflag |= CS6;
      break;
    case 7:
      tio.c_cflag |= CS7;
      break;
    case 8:
      tio.c_cflag |= CS8;
      break;
    default:
      return false;
  }
  switch (dcb.Parity) {
    case NOPARITY:
      break;
    case ODDPARITY:
      tio.c_cflag |= PARENB | PARODD;
      break;
    case EVENPARITY:
      tio.c_cflag |= PARENB;
      break;
    case MARKPARITY:
      // With CMSPAR the parity bit is constant, and PARODD then selects mark (1) rather than space
      // (0).
      tio.c_cflag |= PARENB | PARODD | CMSPAR;
      break;
    case SPACEPARITY:
      tio.c_cflag |= PARENB | CMSPAR;
      break;
    default:
      return false;
  }
  switch (dcb.StopBits) {
    case ONESTOPBIT:
      break;
    // termios has one flag for more than one stop bit, so 1.5 and 2 share it.
    case ONE5STOPBITS:
    case TWOSTOPBITS:
      tio.c_cflag |= CSTOPB;
      break;
    default:
      return false;
  }
  if (dcb.fParity && dcb.Parity != NOPARITY) tio.c_iflag |= INPCK;
  // CRTSCTS covers both directions, so either DCB setting turns on the whole RTS/CTS handshake.
  if (dcb.fOutxCtsFlow || dcb.fRtsControl == RTS_CONTROL_HANDSHAKE) tio.c_cflag |= CRTSCTS;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  if (dcb.fOutX) tio.c_iflag |= IXON;
  if (dcb.fInX) tio.c_iflag |= IXOFF;
  tio.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
  tio.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);
  // With both at zero a read returns at once with whatever has arrived, possibly nothing.
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, *speed);
  cfsetospeed(&tio, *speed);
  return true;
}

int TtyOpen(const std::string& path, std::string& error) {
  // O_NONBLOCK also keeps the open itself from waiting for a carrier.
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + std::strerror(errno);
    return -1;
  }
  if (!::isatty(fd)) {
    error = path + " is not a terminal";
    ::close(fd);
    return -1;
  }
  return fd;
}

namespace {

void SetModemBit(int fd, int bit, bool on) {
  int bits = bit;
  // Pseudo-terminals have no modem lines: ENOTTY / EINVAL are expected there.
  (void)::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}

}  // namespace

bool TtyApplyDcb(int fd, const DCB& dcb) {
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) return false;
  if (!TtyFillTermios(dcb, tio)) {
    // TtyFillTermios leaves errno alone, and callers are promised a reason on failure.
    errno = EINVAL;
    return false;
  }
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) return false;
  if (dcb.fDtrControl != DTR_CONTROL_HANDSHAKE) SetModemBit(fd, TIOCM_DTR, dcb.fDtrControl == DTR_CONTROL_ENABLE);
  // Under handshake the driver moves RTS itself, so the line is set by hand only for plain enable
  // or disable.
  if (dcb.fRtsControl == RTS_CONTROL_ENABLE || dcb.fRtsControl == RTS_CONTROL_DISABLE) {
    SetModemBit(fd, TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE);
  }
  return true;
}

void TtySetDtr(int fd, bool on) { SetModemBit(fd, TIOCM_DTR, on); }
void TtySetRts(int fd, bool on) { SetModemBit(fd, TIOCM_RTS, on); }
void TtySetBreak(int fd, bool on) { (void)::ioctl(fd, on ? TIOCSBRK : TIOCCBRK); }

DWORD TtyModemStatus(int fd) {
  int bits = 0;
  if (::ioctl(fd, TIOCMGET, &bits) != 0) return 0;
  DWORD status = 0;
  if (bits & TIOCM_CTS) status |= MS_CTS_ON;
  if (bits & TIOCM_DSR) status |= MS_DSR_ON;
  if (bits & TIOCM_RNG) status |= MS_RING_ON;
  if (bits & TIOCM_CAR) status |= MS_RLSD_ON;
  return status;
}

}  // namespace ce::serial
